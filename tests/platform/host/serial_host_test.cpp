// tests/platform/host/serial_host_test.cpp: mirrors platform/host/serial_host.cpp: what the host
// end of a UART carries both ways for descriptors, a pseudo-terminal and a TCP port, the carrier
// that follows a TCP client, the busy line for a second client, and the texts it refuses.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/board/uart16550.h"
#include "platform/board/uart16550_regs.h"
#include "platform/board/uic.h"
#include "platform/board/uic_regs.h"
#include "platform/host/serial_host.h"
#include "platform/rtos/tx_host.h"
#include "tests/platform/net/loopback_client.h"

using namespace uart16550;

namespace {

// Runs fn in interrupt context on the simulated CPU. The kernel's hook takes a plain function and
// a void pointer, so the address of fn travels as the context; the const_cast is undone by the
// cast inside. Callers such as Read pass lambdas that refer to their locals, so they depend on fn
// having finished when OnCpu returns.
void OnCpu(const std::function<void()>& fn)
{
    TxHostCallInInterrupt([](void* p) { (*static_cast<const std::function<void()>*>(p))(); },
                          const_cast<std::function<void()>*>(&fn));
}

// The UART is touched on the CPU only, where the host end's deliveries also run.
class SerialHostTest : public ::testing::Test {
protected:
    // The kernel is started with an empty set-up function, since these tests need its CPU but no
    // threads.
    void SetUp() override { TxHostStart(TxHostOptions(), [](void*) {}); }
    void TearDown() override
    {
        // The end closes while the kernel still runs, because its deliveries go through that CPU.
        m_end.Close();
        TxHostStop();
    }
    uint8_t Read(uint32_t nOffset)
    {
        uint8_t nValue = 0;
        OnCpu([&] { nValue = m_uart.Read8(nOffset); });
        return nValue;
    }
    // What the UART received, read from its registers, waiting up to nMillis for nBytes.
    std::string Received(size_t nBytes, int nMillis = 5000)
    {
        // The text collects in m_sReceived across calls, so nBytes counts from the start of the
        // test and not from this call. On a timeout the shorter text is returned and the caller's
        // comparison fails.
        const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMillis);
        while (m_sReceived.size() < nBytes && std::chrono::steady_clock::now() < tEnd) {
            // The data register is read only when LSR reports a byte, so no stale value gets into
            // the text.
            if (Read(kLsr) & kLsrDataReady)
                m_sReceived += char(Read(kRbrThr));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return m_sReceived;
    }
    void Send(const std::string& s)
    {
        // The whole string is written in one visit to the CPU, with no check for room in the
        // transmitter between bytes, so it suits short texts.
        OnCpu([&] {
            for (char c : s)
                m_uart.Write8(kRbrThr, uint8_t(c));
        });
    }
    bool CarrierBecomes(bool bOn)
    {
        // Up to 5000 tries with a 1 ms sleep, so about five seconds at least before giving up.
        for (int i = 0; i < 5000; ++i) {
            if (((Read(kMsr) & kMsrDcd) != 0) == bOn)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // The order of these members matters: the UART is built on m_uic and the host end on m_uart,
    // and they are destroyed in reverse.
    CUic m_uic;
    CUart16550 m_uart{m_uic, uic::kSrcUart0};
    CHostSerialEnd m_end{m_uart};
    std::string m_sReceived;
};

// Expects a non-blocking descriptor, since a blocking read would defeat the limit on tries. End of
// file and errors are retried like "nothing yet". The result can be longer than nBytes, because
// each read takes up to 64 bytes.
std::string ReadSome(int nFd, size_t nBytes)
{
    std::string s;
    for (int i = 0; i < 5000 && s.size() < nBytes; ++i) {
        char aBuffer[64];
        const ssize_t n = read(nFd, aBuffer, sizeof aBuffer);
        if (n > 0)
            s.append(aBuffer, size_t(n));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return s;
}

}  // namespace

TEST_F(SerialHostTest, DescriptorsCarryBothWaysWithTheCarrierUp)
{
    int aPair[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, aPair));
    std::string sError;
    ASSERT_EQ(1, m_end.Open("fd:" + std::to_string(aPair[0]), "127.0.0.1", sError)) << sError;
    // m_end was built knowing m_uart; this call gives m_uart its way back to m_end, which Send
    // needs.
    m_uart.SetLink(&m_end);
    EXPECT_TRUE(CarrierBecomes(true));
    ASSERT_EQ(3, write(aPair[1], "abc", 3));
    EXPECT_EQ("abc", Received(3));
    Send("reply");
    (void)fcntl(aPair[1], F_SETFL, O_NONBLOCK);
    EXPECT_EQ("reply", ReadSome(aPair[1], 5));
    m_end.Close();
    // The test closes aPair[0] itself, after m_end has let go of it, so it treats the descriptor
    // it passed in as still its own.
    close(aPair[0]);
    close(aPair[1]);
}

TEST_F(SerialHostTest, APseudoTerminalIsRawAndItsLinkNamesIt)
{
    // The process id keeps test runs that share a temporary directory from using the same link.
    const std::string sLink = ::testing::TempDir() + "serial_host_pty_" + std::to_string(getpid());
    std::string sError;
    ASSERT_EQ(1, m_end.Open("pty:" + sLink, "127.0.0.1", sError)) << sError;
    m_uart.SetLink(&m_end);
    // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal, and
    // O_NONBLOCK is what ReadSome needs.
    const int nFd = open(sLink.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(nFd, 0);
    // Carriage returns and newlines are the bytes a terminal in its usual mode would rewrite, for
    // example by adding a carriage return before a newline. All 6 must arrive unchanged.
    Send("\r\nout\n");
    EXPECT_EQ("\r\nout\n", ReadSome(nFd, 6));   // no line discipline changes a byte
    ASSERT_EQ(4, write(nFd, "in\r\n", 4));
    EXPECT_EQ("in\r\n", Received(4));
    close(nFd);
    m_end.Close();
    (void)unlink(sLink.c_str());
}

TEST_F(SerialHostTest, ATcpPortServesOneClientAndItsCarrier)
{
    const int nPort = nettest::TestPortOffset() + 1234;
    std::string sError;
    ASSERT_EQ(1, m_end.Open("tcp:" + std::to_string(nPort), "127.0.0.1", sError)) << sError;
    m_uart.SetLink(&m_end);
    // A listening port without a client shows no carrier.
    EXPECT_TRUE(CarrierBecomes(false));
    {
        nettest::CTcpClient client, busy;
        ASSERT_TRUE(client.Connect(nPort));
        EXPECT_TRUE(CarrierBecomes(true));
        // The second connection is accepted at TCP level and then closed by the host end, so
        // Connect succeeds and WaitClosed is where the refusal shows.
        ASSERT_TRUE(busy.Connect(nPort));
        EXPECT_TRUE(busy.WaitClosed());   // the line is taken
        client.Send("hi");
        EXPECT_EQ("hi", Received(2));
        Send("yo");
        EXPECT_EQ("yo", client.Receive(2));
    }
    // Both clients went out of scope above, which ends the connection. Waiting for the carrier to
    // drop also makes sure the line is free before the next client tries it.
    EXPECT_TRUE(CarrierBecomes(false));
    nettest::CTcpClient next;
    ASSERT_TRUE(next.Connect(nPort));
    EXPECT_TRUE(CarrierBecomes(true));
    m_end.Close();
}

TEST_F(SerialHostTest, TextsItDoesNotKnowAreRefusedWithAReason)
{
    // In order: an unknown kind, port 0, a port that is no number, no descriptor, nothing after
    // the comma, and a link in a directory that does not exist.
    for (const char* pSpec : {"serial", "tcp:0", "tcp:x", "fd:", "fd:1,", "pty:/no/such/dir/link"}) {
        SCOPED_TRACE(pSpec);
        // A fresh end for each text, so that one refusal cannot influence the next.
        CHostSerialEnd end(m_uart);
        std::string sError;
        EXPECT_EQ(0, end.Open(pSpec, "127.0.0.1", sError));
        EXPECT_FALSE(sError.empty());
    }
}
