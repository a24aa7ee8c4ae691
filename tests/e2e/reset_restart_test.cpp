// A peer's reset restarts the running sign, as the board does, and never ends the program: the
// J4 reset-display command over TCP is answered, the connection drops, the start-up transcript
// comes again, and the sign answers Z40 on the same port with the files it held before.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/sign_process.h"

using z40client::Bytes;
using z40client::Frame;

namespace {

// J4 command 11 "reset display" as a peer sends it to address 1, accepted without a login on a
// factory sign: header 55 AA 01 04 00 FC, data 80 0B 00 00, data checksum 75.
const Bytes kResetFrame = {0x55, 0xAA, 0x01, 0x04, 0x00, 0xFC, 0x80, 0x0B, 0x00, 0x00, 0x75};
constexpr uint8_t kResetDisplay = 0x0B;
constexpr int kRestartMillis = 15000;
// What the program says at the restart, then the start-up transcript of a factory sign again.
const std::string kRestartTranscript = "j4sim: restart requested (reason 0), restarting\n"
                                       "New Flash Detected. MAC(02:7B:4F:05:00:01)\n" + kSignBootLine;
const std::string kKept = "<MS><FR><WD h=\"64\" w=\"256\">KEPT</WD></FR></MS>\r\n";

}  // namespace

TEST(ResetRestart, TheResetCommandRestartsTheProgramOnTheSameFlash)
{
    CSignProcess sign;
    ASSERT_TRUE(sign.Start()) << sign.Process().Output();
    std::unique_ptr<CZ40TcpLink> pLink = sign.Link();
    ASSERT_NE(nullptr, pLink) << "the sign's Z40 port never answered";
    ASSERT_EQ(0, pLink->m_client.SendFile("KEPT.J4M", Bytes(kKept.begin(), kKept.end())));

    ASSERT_TRUE(pLink->m_client.SendRaw(kResetFrame));
    Frame reply;
    ASSERT_TRUE(pLink->m_client.ReadFrame(reply)) << "the reset is answered before the restart";
    ASSERT_GE(reply.m_data.size(), 3u);
    EXPECT_EQ((Bytes{z40client::kJ4, kResetDisplay, 0x00}), Bytes(reply.m_data.begin(), reply.m_data.begin() + 3));
    uint8_t byByte = 0;
    EXPECT_EQ(-1, pLink->m_channel.Read(&byByte, 1, kRestartMillis)) << "the restart closes the connection";

    ASSERT_TRUE(sign.Process().WaitForOutput(kRestartTranscript, kRestartMillis)) << sign.Process().Output();
    pLink = sign.Link();
    ASSERT_NE(nullptr, pLink) << "after the restart the sign's Z40 port never answered\n" << sign.Process().Output();
    EXPECT_EQ(0, pLink->m_client.AddToPlaylist("KEPT.J4M", z40client::CClient::PlaylistFields()))
        << "the file sent before the restart is still on the flash";
}
