// bench/z40_upload_bench.cpp: the Z40 file upload's throughput against its channel. A 1 MB message
// is sent to the running program (j4sim, real time, fresh flash) with the test client over TCP
// port 3001 (loopback) and over serial port 1's pseudo-terminal; in the same run the raw rate of
// each kind of channel is measured by pushing 1 MB through a loopback TCP connection and through a
// pseudo-terminal pair inside this process. Counters: upload and raw bytes per second, and their
// ratio. Over TCP once with the largest blocks a frame carries, once with blocks whose frames fit
// the sign's receive window. Run by hand (not by the tests):
//   ninja -C build z40_upload_bench && ./build/bench/z40_upload_bench
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/sim_process.h"
#include "tests/support/z40_client.h"

namespace {

using z40client::Bytes;
using Clock = std::chrono::steady_clock;

constexpr size_t kUploadBytes = 1024 * 1024;
constexpr uint16_t kZ40Port = 3001;
constexpr int kPortOffset = 27000;
constexpr size_t kChunkBytes = 4096;
const std::string kBootLine = "Executing QN40110.EXE............\r\n";

Bytes Message(void)
{
    Bytes data(kUploadBytes);
    uint32_t n = 12345;
    for (uint8_t& b : data) {   // not compressible into nothing, nor random noise
        n = n * 1103515245u + 12345u;
        b = uint8_t('A' + (n >> 16) % 26);
    }
    return data;
}

double Seconds(Clock::time_point tStart) { return std::chrono::duration<double>(Clock::now() - tStart).count(); }

// Pushes nBytes from nWrite to nRead (a reader thread drains it); returns bytes per second.
double RawRate(int nWrite, int nRead, size_t nBytes)
{
    const Bytes data(kChunkBytes, 'x');
    const auto tStart = Clock::now();
    std::thread reader([&] {
        uint8_t aBuffer[kChunkBytes];
        for (size_t nGot = 0; nGot < nBytes;) {
            const ssize_t n = read(nRead, aBuffer, sizeof aBuffer);
            if (n <= 0)
                break;
            nGot += size_t(n);
        }
    });
    for (size_t nSent = 0; nSent < nBytes;) {
        const ssize_t n = write(nWrite, data.data(), std::min(kChunkBytes, nBytes - nSent));
        if (n <= 0)
            break;
        nSent += size_t(n);
    }
    reader.join();
    return double(nBytes) / Seconds(tStart);
}

double RawTcpRate(void)
{
    const int nListen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t nLen = sizeof addr;
    if (bind(nListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(nListen, 1) != 0 ||
        getsockname(nListen, reinterpret_cast<sockaddr*>(&addr), &nLen) != 0)
        return 0;
    const int nClient = z40client::ConnectTcp(ntohs(addr.sin_port));
    const int nServer = accept(nListen, nullptr, nullptr);
    const double dRate = RawRate(nClient, nServer, kUploadBytes);
    close(nClient);
    close(nServer);
    close(nListen);
    return dRate;
}

double RawPtyRate(void)
{
    int nMaster = -1, nSlave = -1;
    if (openpty(&nMaster, &nSlave, nullptr, nullptr, nullptr) != 0)
        return 0;
    termios tio{};
    (void)tcgetattr(nSlave, &tio);
    cfmakeraw(&tio);
    (void)tcsetattr(nSlave, TCSANOW, &tio);
    const double dRate = RawRate(nMaster, nSlave, kUploadBytes);
    close(nMaster);
    close(nSlave);
    return dRate;
}

// Uploads the message to a fresh j4sim over one channel; the rate is 0 when the upload failed.
void Upload(benchmark::State& state, bool bSerial, uint16_t nBlockSize)
{
    const Bytes message = Message();
    for (auto _ : state) {
        CTempDir dir;
        CSimProcess sim;
        if (!sim.Start(J4SIM_PATH, {"--flash", dir.File("f.img"), "--uart1", bSerial ? "pty:" + dir.File("p1") : "none",
                                    "--uart2", "none", "--port-offset", std::to_string(kPortOffset)})) {
            state.SkipWithError("j4sim did not start");
            return;
        }
        const int nFd = bSerial ? z40client::OpenSerial(dir.File("p1")) : -1;
        if (!sim.WaitForOutput(kBootLine)) {
            state.SkipWithError("j4sim did not boot");
            return;
        }
        z40client::CFdChannel channel(bSerial ? nFd : z40client::ConnectTcp(kZ40Port + kPortOffset));
        z40client::CClient client(channel);
        client.SetTimeout(500);
        bool bLinked = false;
        for (int i = 0; i < 10 && !bLinked; ++i)
            bLinked = client.LinkQuery();
        client.SetTimeout(10000);
        (void)client.LongQuery();
        const auto tStart = Clock::now();
        const int nCode = client.SendFile("BENCH.J4M", message, 0, false, nBlockSize);
        const double dSeconds = Seconds(tStart);
        if (!bLinked || nCode != 0) {
            state.SkipWithError(("upload refused, code " + std::to_string(nCode)).c_str());
            return;
        }
        const double dUpload = double(kUploadBytes) / dSeconds;
        const double dRaw = bSerial ? RawPtyRate() : RawTcpRate();
        state.SetIterationTime(dSeconds);
        state.counters["upload_B_per_s"] = dUpload;
        state.counters["raw_B_per_s"] = dRaw;
        state.counters["ratio"] = dRaw > 0 ? dUpload / dRaw : 0;
        state.counters["wire_bytes"] = double(client.BytesSent() + client.BytesReceived());
        state.counters["block_bytes"] = nBlockSize != 0 ? nBlockSize : client.MaxBlockSize();
    }
}

// The argument is the block size; 0: the largest one frame carries.
void BM_Z40UploadTcp(benchmark::State& state) { Upload(state, false, uint16_t(state.range(0))); }
void BM_Z40UploadPty(benchmark::State& state) { Upload(state, true, 0); }

}  // namespace

// 8000-byte blocks keep each frame within the sign's TCP receive window (8191 bytes).
BENCHMARK(BM_Z40UploadTcp)->Arg(0)->Arg(8000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Z40UploadPty)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
