// The running program spoken to in Z40 as the authoring software would, on each of its two Z40
// channels: serial port 1 through its pseudo-terminal, and TCP port 3001 (moved by the port
// offset). Link query, the status record, file uploads (plain, compressed, and one of many
// blocks), and the files put into and taken out of the playlist (a name that is not on the flash
// is refused). Then the main road: a message sent over TCP to a
// freshly booted sign is found on the sign's image (the PNG the program writes).
#include <gtest/gtest.h>

#include <png.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <thread>

#include <memory>
#include <string>
#include <vector>

#include "platform/host/frame_png.h"
#include "tests/support/sim_process.h"
#include "tests/support/z40_client.h"

using z40client::Bytes;
using z40client::CClient;
using z40client::CFdChannel;

namespace {

const std::string kSim = J4SIM_PATH;
const std::string kBootLine = "Executing QN40110.EXE............\r\n";
constexpr uint16_t kZ40Port = 3001;
constexpr int kLinkTries = 10;        // the ports are bound by the comm thread after the boot line
constexpr int kLinkTryMillis = 500;

enum class EChannel { Serial, Tcp };

// Each test process its own ports (the tests run side by side).
int PortOffset() { return 20000 + int(getpid() % 20000); }

// j4sim on a fresh flash, and a client on one of its Z40 channels.
class Z40Sign : public ::testing::Test {
protected:
    void Boot(EChannel eChannel, const std::vector<std::string>& aExtra = {})
    {
        const bool bSerial = eChannel == EChannel::Serial;
        std::vector<std::string> aArgs = {"--flash", m_dir.File("f.img"), "--uart1",
                                          bSerial ? "pty:" + m_dir.File("port1") : "none", "--uart2", "none",
                                          "--port-offset", std::to_string(PortOffset())};
        aArgs.insert(aArgs.end(), aExtra.begin(), aExtra.end());
        ASSERT_TRUE(m_sim.Start(kSim, aArgs));
        int nFd = -1;
        if (bSerial)
            nFd = z40client::OpenSerial(m_dir.File("port1"));
        ASSERT_TRUE(m_sim.WaitForOutput(kBootLine)) << m_sim.Output();
        if (!bSerial)
            nFd = z40client::ConnectTcp(uint16_t(kZ40Port + PortOffset()));
        ASSERT_GE(nFd, 0);
        m_pChannel = std::make_unique<CFdChannel>(nFd);
        m_pClient = std::make_unique<CClient>(*m_pChannel);
        m_pClient->SetTimeout(kLinkTryMillis);
        bool bLinked = false;
        for (int i = 0; i < kLinkTries && !bLinked; ++i)
            bLinked = m_pClient->LinkQuery();
        ASSERT_TRUE(bLinked);
        m_pClient->SetTimeout(5000);
    }
    // A file of the flash as the program left it, after it is stopped.
    std::string FlashFile(const std::string& sName)
    {
        m_sim.Kill();
        std::string sOut;
        (void)RunProgram(kSim, {"flash", m_dir.File("f.img"), "cat", sName}, sOut);
        return sOut;
    }

    CTempDir m_dir;
    CSimProcess m_sim;
    std::unique_ptr<CFdChannel> m_pChannel;
    std::unique_ptr<CClient> m_pClient;
};

class Z40SignE2e : public Z40Sign, public ::testing::WithParamInterface<EChannel> {
protected:
    void SetUp() override { Boot(GetParam()); }
};

std::string ChannelName(const ::testing::TestParamInfo<EChannel>& info)
{
    return info.param == EChannel::Serial ? "Serial" : "Tcp";
}

}  // namespace

TEST_P(Z40SignE2e, TheSignAnswersTheLinkQueriesAndTheStatusRequest)
{
    // The factory configuration: no long frames on the serial link, units of 128 on TCP.
    EXPECT_EQ(GetParam() == EChannel::Serial ? 1 : 128, m_pClient->LongQuery());
    Bytes record;
    ASSERT_TRUE(m_pClient->Status(record));
    EXPECT_EQ(2, record[0]);
    EXPECT_EQ(3, record[21]);
    EXPECT_EQ(16, record[22]);
}

TEST_P(Z40SignE2e, AnUploadedMessageGoesIntoThePlaylist)
{
    CClient& client = *m_pClient;
    (void)client.LongQuery();
    CClient::PlaylistFields fields;
    EXPECT_EQ(1, client.AddToPlaylist("NOSUCH.J4M", fields)) << "a file that is not on the flash";

    const std::string sText = "<MS><FR ht=\"10\"><WD h=\"16\" w=\"64\">HELLO</WD></FR></MS>\r\n";
    ASSERT_EQ(0, client.SendFile("HELLO.J4M", Bytes(sText.begin(), sText.end())));
    uint32_t nId = 0;
    EXPECT_EQ(0, client.AddToPlaylist("HELLO.J4M", fields, &nId));
    EXPECT_NE(0u, nId);
    EXPECT_EQ(0, client.RemoveFromPlaylist("HELLO.J4M", nId));
    EXPECT_EQ(1, client.RemoveFromPlaylist("HELLO.J4M", nId)) << "the entry is gone";
    EXPECT_EQ(0, client.AddToPlaylist("HELLO.J4M", fields));
    // The same message compressed: stored as it came (flagged compressed), and playable.
    ASSERT_EQ(0, client.SendFile("PACKED.J4M", Bytes(sText.begin(), sText.end()), 0, true));
    EXPECT_EQ(0, client.AddToPlaylist("PACKED.J4M", fields));
    // A file of many blocks (long frames over TCP, short ones on the serial link) arrives whole.
    std::string sBig(64 * 1024 + 7, '\0');
    for (size_t i = 0; i < sBig.size(); ++i)
        sBig[i] = char(i * 7 + i / 251);
    ASSERT_EQ(0, client.SendFile("BIG.BIN", Bytes(sBig.begin(), sBig.end())));
    EXPECT_EQ(sText, FlashFile("HELLO.J4M"));
    EXPECT_TRUE(FlashFile("BIG.BIN") == sBig) << "BIG.BIN differs from what was sent";
}

INSTANTIATE_TEST_SUITE_P(Channels, Z40SignE2e, ::testing::Values(EChannel::Serial, EChannel::Tcp), ChannelName);

namespace {

// The sign as the program's PNG shows it: one colour per LED, read at the middle of its dot.
struct CSignImage {
    int m_nRows = 0, m_nColumns = 0;
    std::vector<uint32_t> m_aLeds;   // 0xRRGGBB, row by row
    uint32_t At(int nRow, int nColumn) const { return m_aLeds[size_t(nRow * m_nColumns + nColumn)]; }
};

bool ReadSign(const std::string& sPath, CSignImage& sign)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, sPath.c_str()) == 0)
        return false;
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> aRgb(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, aRgb.data(), 0, nullptr) == 0)
        return false;
    sign.m_nRows = int(image.height) / kFramePngCell;
    sign.m_nColumns = int(image.width) / kFramePngCell;
    sign.m_aLeds.clear();
    const int nMiddle = kFramePngCell / 2;
    for (int y = 0; y < sign.m_nRows; ++y) {
        for (int x = 0; x < sign.m_nColumns; ++x) {
            const png_byte* p = &aRgb[(size_t(y * kFramePngCell + nMiddle) * image.width + size_t(x * kFramePngCell + nMiddle)) * 3];
            sign.m_aLeds.push_back(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
        }
    }
    return true;
}

constexpr int kWindowColumns = 64;
const std::string kRoadMessage = "<MS type=\"RGB32K\"><FR bg=\"31\" ht=\"10\"><WD h=\"16\" w=\"64\">HELLO</WD></FR></MS>\r\n";

// The message is on the sign: one colour (its background) lights a good part of the LEDs right of
// the text window, and another (its text) lights LEDs of the window's columns and none right of
// them. (Rows are not compared: the font decides how far the text reaches down.)
bool ShowsTheMessage(const CSignImage& sign)
{
    constexpr int kBackgroundShare = 4;   // at least a quarter of the LEDs outside the window
    if (sign.m_nColumns <= kWindowColumns)
        return false;
    std::map<uint32_t, int> outside, inside;
    for (int y = 0; y < sign.m_nRows; ++y) {
        for (int x = 0; x < sign.m_nColumns; ++x) {
            ++(x < kWindowColumns ? inside : outside)[sign.At(y, x)];
        }
    }
    uint32_t nBackground = 0;
    int nMost = 0;
    for (const auto& [nColour, nCount] : outside) {
        if (nColour != 0 && nCount > nMost) {
            nBackground = nColour;
            nMost = nCount;
        }
    }
    const int nOutside = sign.m_nRows * (sign.m_nColumns - kWindowColumns);
    if (nBackground == 0 || nMost * kBackgroundShare < nOutside)
        return false;
    for (const auto& [nColour, nCount] : inside) {
        if (nColour != 0 && nColour != nBackground && outside.count(nColour) == 0)
            return true;   // the text
    }
    return false;
}

class Z40MainRoad : public Z40Sign {};

}  // namespace

TEST_F(Z40MainRoad, AMessageSentOverTcpAppearsOnTheSign)
{
    const std::string sPng = m_dir.File("sign.png");
    Boot(EChannel::Tcp, {"--png", sPng});
    CClient& client = *m_pClient;
    ASSERT_EQ(128, client.LongQuery());
    CSignImage sign;
    EXPECT_FALSE(ReadSign(sPng, sign) && ShowsTheMessage(sign)) << "not before it was sent";

    ASSERT_EQ(0, client.SendFile("ROAD.J4M", Bytes(kRoadMessage.begin(), kRoadMessage.end())));
    ASSERT_EQ(0, client.AddToPlaylist("ROAD.J4M", CClient::PlaylistFields()));
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    bool bShown = false;
    while (!bShown && std::chrono::steady_clock::now() < tEnd) {
        bShown = ReadSign(sPng, sign) && ShowsTheMessage(sign);
        if (!bShown)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(bShown) << "the sign's image (" << sign.m_nRows << " x " << sign.m_nColumns
                        << " LEDs) never showed the message";
    EXPECT_EQ("ROAD.J4M", client.RunningMessageName());
}
