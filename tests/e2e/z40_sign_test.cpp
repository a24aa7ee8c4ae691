// The running program spoken to in Z40 as the authoring software would, on each of its two Z40
// channels: serial port 1 through its pseudo-terminal, and TCP port 3001 (moved by the port
// offset). Link query, the status record, file uploads (plain, compressed, and one of many
// blocks), and the files put into and taken out of the playlist (a name that is not on the flash
// is refused). Then the main road: a message sent over TCP to a
// freshly booted sign is found on the sign's image (the PNG the program writes), LED for LED as
// the display engine shows it in process.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <thread>

#include <memory>
#include <string>
#include <vector>

#include "tests/display/png_leds.h"
#include "tests/display/sign_sim.h"
#include "tests/support/boot_screens.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_ports.h"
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

using testports::PortOffset;   // each test process its own ports (the tests run side by side)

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

constexpr int kSignRows = 64, kSignColumns = 256;   // the factory configuration
const std::string kRoadMessage = "<MS type=\"RGB32K\"><FR bg=\"31\" ht=\"10\"><WD h=\"16\" w=\"64\">HELLO</WD></FR></MS>\r\n";

class Z40MainRoad : public Z40Sign {};

}  // namespace

TEST_F(Z40MainRoad, AMessageSentOverTcpAppearsOnTheSign)
{
    // The LEDs must be exactly those of the same message on the in-process display of the
    // factory sign: a column dark, a row lost or a pixel's byte dropped shows.
    const std::vector<uint32_t> expected = CSignSim::MessageLeds(kRoadMessage);
    ASSERT_EQ(size_t(kSignRows * kSignColumns), expected.size()) << "the in-process display did not start";
    const std::string sPng = m_dir.File("sign.png");
    Boot(EChannel::Tcp, {"--png", sPng});
    ASSERT_TRUE(WaitForBootScreensToEnd(m_sim)) << m_sim.Output();
    CClient& client = *m_pClient;
    ASSERT_EQ(128, client.LongQuery());
    SPngLeds sign;
    EXPECT_FALSE(ReadPngLeds(sPng, &sign) && sign.m_aLeds == expected) << "not before it was sent";

    ASSERT_EQ(0, client.SendFile("ROAD.J4M", Bytes(kRoadMessage.begin(), kRoadMessage.end())));
    ASSERT_EQ(0, client.AddToPlaylist("ROAD.J4M", CClient::PlaylistFields()));
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    bool bShown = false;
    while (!bShown && std::chrono::steady_clock::now() < tEnd) {
        bShown = ReadPngLeds(sPng, &sign) && sign.m_aLeds == expected;
        if (!bShown)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(bShown) << "the sign's image (" << sign.m_nRows << " x " << sign.m_nColumns
                        << " LEDs) never showed the message\nexpected:\n" << LedArt(expected, kSignColumns)
                        << "shown:\n" << LedArt(sign.m_aLeds, sign.m_nColumns > 0 ? sign.m_nColumns : 1);
    EXPECT_EQ("ROAD.J4M", client.RunningMessageName());
}
