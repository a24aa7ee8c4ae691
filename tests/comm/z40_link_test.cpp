// tests/comm/z40_link_test.cpp: mirrors comm/Z40DataLinkLayer.cpp. A data link between a
// recording transport and a recording application layer, on a kernel in virtual time: a table of
// single frames (good ones, each kind of corruption, addresses, link-control answers), the same
// frames split and joined in every way, the inter-packet time-out, tag repeats (also all-signs
// frames resent after a corruption), groups, long replies and their cut, the restricted link and
// the session reset; and the test client's frame builder against hand-summed frames.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comm/Z40DataLinkLayer.h"
#include "platform/rtos/tx_host.h"
#include "tests/support/z40_client.h"

using z40client::Bytes;
using z40client::BuildFrame;
using z40client::Frame;

namespace {

// The transport below the link: keeps what the link sends.
class CRecordingTransport : public CProtocol {
public:
    // Appends rather than replaces, so a reply sent in several pieces still reads as one stream;
    // m_nCalls tells the pieces apart. The link sees 0 as a successful send.
    int SendData(uint8_t* pData, uint32_t nLength) override
    {
        m_sent.insert(m_sent.end(), pData, pData + nLength);
        ++m_nCalls;
        return 0;
    }
    // The transport is the bottom of the stack, so nothing is handed up through it and the call
    // reports failure. CRecordingApp refuses SendData for the mirrored reason.
    int ProcessData(uint8_t*, uint32_t) override { return -1; }
    Bytes m_sent;
    int m_nCalls = 0;
};

// The application layer above: keeps each payload and, when given one, answers with m_reply.
class CRecordingApp : public CProtocol {
public:
    // Copies the payload, so later tests can compare it after the link has reused or freed its
    // receive buffer. The reply goes out from inside this call, while the link is still processing
    // the request, so it is already in the transport's m_sent when Feed returns. An empty m_reply
    // means silence, which is why data frames in the tables expect no answer.
    int ProcessData(uint8_t* pData, uint32_t nLength) override
    {
        m_payloads.emplace_back(pData, pData + nLength);
        if (!m_reply.empty())
            (void)m_pLower->SendData(m_reply.data(), uint32_t(m_reply.size()));
        return int(nLength);
    }
    int SendData(uint8_t*, uint32_t) override { return -1; }
    std::vector<Bytes> m_payloads;
    Bytes m_reply;
};

// Runs fn in the host kernel's interrupt context. A lambda without captures converts to the plain
// function pointer the kernel takes, and fn itself travels through the void pointer; the const
// cast only serves that trip, as the lambda restores const. The callers capture locals by
// reference, so the work has to finish before this returns.
void OnCpu(const std::function<void()>& fn)
{
    TxHostCallInInterrupt([](void* p) { (*static_cast<const std::function<void()>*>(p))(); },
                          const_cast<std::function<void()>*>(&fn));
}

// Owns the link and its two recording neighbours. The kernel has to be running before Fresh, which
// already uses OnCpu, and the link has to be destroyed before the kernel stops.
class Z40LinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TxHostStart(TxHostOptions(), [](void*) {});
        Fresh();
    }
    void TearDown() override
    {
        OnCpu([&] { m_pLink.reset(); });   // its timer goes with it
        TxHostStop();
    }
    // A new link between a cleared transport and application layer (each row of a table).
    void Fresh()
    {
        // The old link goes before the new one is built, so two links never exist side by side. On
        // the first call the pointer is empty and this does nothing.
        OnCpu([&] { m_pLink.reset(); });
        m_pLink = std::make_unique<CZ40DataLinkLayer>();
        m_transport.m_sent.clear();
        m_transport.m_nCalls = 0;
        m_app.m_payloads.clear();
        m_app.m_reply.clear();
        // Configuring a link that requires a login sets the application's access to 0, and m_app
        // outlives the link, so access is opened again here.
        m_app.SetAccess(1);
        // SetLayers takes the layer above first and the layer below second. All three objects need
        // it: the link to pass payloads up and frames down, the application to find its m_pLower
        // for replies.
        m_transport.SetLayers(m_pLink.get(), nullptr);
        m_pLink->SetLayers(&m_app, &m_transport);
        m_app.SetLayers(nullptr, m_pLink.get());
        // These two flags do not belong to a link object, so a new link does not clear them. Left
        // at 1, they would make a later row that expects a rejected header fail.
        packet_received = 0;
        CZ40DataLinkLayer::m_bDataReceived = 0;
    }

    CZ40DataLinkLayer& Link() { return *m_pLink; }
    // Hands bytes to the link in one ProcessData call, on the CPU.
    void Feed(const Bytes& bytes)
    {
        // ProcessData takes a pointer to writable bytes, so the link gets a copy and the caller's
        // frame stays intact for being sent again.
        Bytes copy = bytes;
        OnCpu([&] { (void)Link().ProcessData(copy.data(), uint32_t(copy.size())); });
    }
    // The frames the link sent since the last call.
    std::vector<Frame> Replies(uint8_t nMultiplier = 1)
    {
        // The length byte of a long frame counts units of the multiplier, so the reader must be
        // given the same multiplier as the link, or it would look for the frame's end in the wrong
        // place.
        z40client::CFrameReader reader(nMultiplier);
        reader.Feed(m_transport.m_sent.data(), m_transport.m_sent.size());
        m_transport.m_sent.clear();
        std::vector<Frame> frames;
        Frame f;
        while (reader.Next(f))
            frames.push_back(f);
        // Checked on each call, so a reply with a bad checksum fails even a test that compares
        // only the frame types.
        EXPECT_EQ(0u, reader.BadFrames());
        return frames;
    }
    // Uses up the recorded bytes just as Replies does, so a second call sees only what was sent in
    // between. It reads with multiplier 1 and so suits short replies only.
    std::vector<uint8_t> ReplyTypes()
    {
        std::vector<uint8_t> types;
        for (const Frame& f : Replies())
            types.push_back(f.m_nType);
        return types;
    }

    CRecordingTransport m_transport;
    CRecordingApp m_app;
    std::unique_ptr<CZ40DataLinkLayer> m_pLink;
};

// Changing one bit shifts the byte sum by exactly one, so the checksum cannot match by chance:
// with kPayload, 0x17 at index 7 becomes 0x16 and the data sum ends at 0xFF instead of 0x00. The
// frame is taken by value and the original stays good; nAt must lie inside it.
Bytes Corrupt(Bytes frame, size_t nAt)
{
    frame[nAt] = uint8_t(frame[nAt] ^ 0x01);
    return frame;
}

// The tag fills the high four bits of the byte that also carries the frame type, so tags are
// multiples of 0x10: tag 0x30 with the link query's type 3 goes out as 0x33.
constexpr uint8_t kTag = 0x30;
constexpr ULONG kThreeSeconds = 3 * TX_TIMER_TICKS_PER_SECOND;   // the inter-packet time-out
const Bytes kPayload = {0x80, 0x17, 0x00};

// One row of the frame table. headerAccepted is separate from the outcome: a frame with a good
// header for this sign sets the flags even when its data or its type is then refused.
struct FrameCase {
    const char* name;
    Bytes input;
    std::vector<uint8_t> replyTypes;   // frame types the link answers with, in order
    std::vector<Bytes> upward;         // payloads handed to the application layer
    bool headerAccepted;               // packet_received and m_bDataReceived set
};

}  // namespace

TEST_F(Z40LinkTest, EachFrameIsAnsweredOrDeliveredAsItsKindAndIntegrityDemand)
{
    // Ten bytes: two start bytes, address at 2, length at 3, tag and type at 4, header checksum at
    // 5, data at 6 to 8, data checksum at 9. The corrupted rows pick their index from this layout.
    const Bytes good = BuildFrame(1, z40client::kShortData, kTag, kPayload);
    const Bytes jammed = {0x00, 0x55, 0x13, 0x55, 0x55};   // noise and false starts before a frame
    Bytes noisy = jammed;
    noisy.insert(noisy.end(), good.begin(), good.end());
    // A damaged header gets silence, while damaged data behind a good header gets kNak. Baud rates
    // come low byte first: 0x80, 0x25 is 0x2580, or 9600, and 0x00, 0x96 is 0x9600, or 38400. In
    // the noisy row the link must take a repeated 0x55 as a possible new start, or it would miss
    // the real one.
    const FrameCase kCases[] = {
        {"short data frame", good, {}, {kPayload}, true},
        {"empty data frame", BuildFrame(1, z40client::kShortData, kTag, {}), {}, {Bytes()}, true},
        {"noise and repeated 0x55 before the frame", noisy, {}, {kPayload}, true},
        {"bad header checksum", Corrupt(good, 5), {}, {}, false},
        {"header byte changed", Corrupt(good, 3), {}, {}, false},
        {"bad data checksum", Corrupt(good, good.size() - 1), {z40client::kNak}, {}, true},
        {"data byte changed", Corrupt(good, 7), {z40client::kNak}, {}, true},
        {"another sign's address", BuildFrame(2, z40client::kShortData, kTag, kPayload), {}, {}, false},
        {"all signs: executed silently", BuildFrame(0, z40client::kShortData, kTag, kPayload), {}, {kPayload}, true},
        {"a group not enabled", BuildFrame(241, z40client::kShortData, kTag, kPayload), {}, {}, false},
        {"host sends a sign's type", BuildFrame(1, z40client::kAck, kTag, {}), {z40client::kUnhandled}, {}, true},
        {"type 13", BuildFrame(1, 13, kTag, {}), {z40client::kUnhandled}, {}, true},
        {"group check without a group frame", BuildFrame(1, z40client::kGroupCheck, kTag, {}), {z40client::kNak}, {},
         true},
        {"baud rate 9600 refused", BuildFrame(1, z40client::kBaudRate, kTag, {0x80, 0x25, 0, 0}), {z40client::kNak},
         {}, true},
        {"baud rate 1200 refused", BuildFrame(1, z40client::kBaudRate, kTag, {0xB0, 0x04, 0, 0}), {z40client::kNak},
         {}, true},
        {"baud rate 38400 acknowledged", BuildFrame(1, z40client::kBaudRate, kTag, {0x00, 0x96, 0, 0}),
         {z40client::kAck}, {}, true},
        {"baud rate without its four bytes", BuildFrame(1, z40client::kBaudRate, kTag, {0x00, 0x96}),
         {z40client::kNak}, {}, true},
        {"enable group without its byte", BuildFrame(1, z40client::kEnableGroup, kTag, {}), {z40client::kNak}, {},
         true},
    };
    for (const FrameCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Nearly all rows share kTag, so on one link the second good frame would count as a repeat
        // and not be delivered.
        Fresh();
        Feed(c.input);
        EXPECT_EQ(c.replyTypes, ReplyTypes());
        EXPECT_EQ(c.upward, m_app.m_payloads);
        EXPECT_EQ(c.headerAccepted, packet_received == 1);
        EXPECT_EQ(c.headerAccepted, CZ40DataLinkLayer::m_bDataReceived == 1);
    }
}

// The answer echoes the request's tag next to its own type. The header checksum brings the sum to
// a zero low byte: 0x135 + 0xCB = 0x200.
TEST_F(Z40LinkTest, TheLinkQueryAnswerIsByteExact)
{
    Feed(BuildFrame(1, z40client::kLinkQuery, kTag, {}));
    // 55 AA 01 02 33 sum to 0x135: header checksum 0xCB; 02 FF sum to 0x101: data checksum 0xFF.
    const Bytes expected = {0x55, 0xAA, 0x01, 0x02, 0x33, 0xCB, 0x02, 0xFF, 0xFF};
    EXPECT_EQ(expected, m_transport.m_sent);
    EXPECT_EQ(1, m_transport.m_nCalls);   // the whole frame in one call
}

// The other tests build their input with BuildFrame, so it is held here against bytes summed by
// hand. In the long row three bytes at multiplier 2 need two units, so the length is 2 and one
// zero is added; 1 + 2 + 3 + 0 + 0xFA = 0x100. The query row drops the two bytes it was given.
TEST(Z40ClientCodec, RequestsAreBuiltByteExact)
{
    struct Case { const char* name; Bytes built; Bytes wire; };
    const Case kCases[] = {
        {"short data: header and data checksums", BuildFrame(1, z40client::kShortData, 0x30, {0x80, 0x17, 0x00}),
         {0x55, 0xAA, 0x01, 0x03, 0x30, 0xCD, 0x80, 0x17, 0x00, 0x69}},
        {"empty data frame still has its data checksum", BuildFrame(7, z40client::kShortData, 0x10, {}),
         {0x55, 0xAA, 0x07, 0x00, 0x10, 0xEA, 0x00}},
        {"long data: units of the multiplier, zero-padded", BuildFrame(1, z40client::kLongData, 0x40, {1, 2, 3}, 2),
         {0x55, 0xAA, 0x01, 0x02, 0x45, 0xB9, 0x01, 0x02, 0x03, 0x00, 0xFA}},
        {"a query has no data phase", BuildFrame(1, z40client::kLinkQuery, 0x20, {9, 9}),
         {0x55, 0xAA, 0x01, 0x00, 0x23, 0xDD}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.wire, c.built);
    }
}

TEST_F(Z40LinkTest, TheLongFrameQueryCarriesTheMultiplierAndLongFramesUseIt)
{
    // The first argument is the own address and the second the multiplier, which comes back as the
    // last byte of the query's answer.
    OnCpu([&] { Link().Configure(1, 4, false, false); });
    Feed(BuildFrame(1, z40client::kLongQuery, kTag, {}));
    const std::vector<Frame> replies = Replies();
    ASSERT_EQ(1u, replies.size());
    EXPECT_EQ(Bytes({0x02, 0xFF, 0x04}), replies[0].m_data);

    const Bytes payload = {1, 2, 3, 4, 5, 6, 7};   // two units of four, one zero of padding
    // The length byte says 2 units, that is 8 bytes, and nothing on the wire tells padding from
    // data, so the application receives the added zero too.
    Feed(BuildFrame(1, z40client::kLongData, 0x40, payload, 4));
    ASSERT_EQ(1u, m_app.m_payloads.size());
    EXPECT_EQ(Bytes({1, 2, 3, 4, 5, 6, 7, 0}), m_app.m_payloads[0]);
}

TEST_F(Z40LinkTest, SplitAndJoinedReadsGiveTheSameFrames)
{
    const Bytes first = BuildFrame(1, z40client::kShortData, 0x10, kPayload);
    const Bytes second = BuildFrame(1, z40client::kLinkQuery, 0x20, {});
    const Bytes third = BuildFrame(1, z40client::kShortData, 0x30, {9, 8, 7, 6, 5, 4, 3, 2, 1});
    Bytes stream = first;
    stream.insert(stream.end(), second.begin(), second.end());
    stream.insert(stream.end(), third.begin(), third.end());
    // The frames are 10, 6 and 16 bytes long, 32 in all. Single bytes put a break at every
    // position, 7 ends one byte into the first data phase, 13 joins a whole frame to half the next
    // header, and the full size brings three frames in one call. Their tags differ, so none counts
    // as a repeat.
    for (size_t nPiece : {size_t(1), size_t(2), size_t(5), size_t(7), size_t(13), stream.size()}) {
        SCOPED_TRACE("pieces of " + std::to_string(nPiece));
        Fresh();
        for (size_t i = 0; i < stream.size(); i += nPiece)
            Feed(Bytes(stream.begin() + long(i), stream.begin() + long(std::min(stream.size(), i + nPiece))));
        EXPECT_EQ(std::vector<Bytes>({kPayload, Bytes({9, 8, 7, 6, 5, 4, 3, 2, 1})}), m_app.m_payloads);
        EXPECT_EQ(std::vector<uint8_t>({z40client::kLinkQuery}), ReplyTypes());
    }
}

TEST_F(Z40LinkTest, ThreeSecondsOfSilenceDropAPartialFrame)
{
    const Bytes frame = BuildFrame(1, z40client::kShortData, 0x10, kPayload);
    // Seven bytes are the whole header and the first data byte, so the link waits in the data
    // phase. The tail, 17 00 69, holds no start byte: after the time-out it is skipped as noise.
    const Bytes head(frame.begin(), frame.begin() + 7);
    const Bytes tail(frame.begin() + 7, frame.end());
    struct Case { const char* name; ULONG silence; bool delivered; uint32_t timeouts; };
    const Case kCases[] = {
        {"a pause just short of the time-out", kThreeSeconds - 1, true, 0},
        {"the time-out", kThreeSeconds, false, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Fresh();
        Feed(head);
        TxHostAdvance(c.silence);
        Feed(tail);
        EXPECT_EQ(c.delivered ? 1u : 0u, m_app.m_payloads.size());
        // The boundary is one tick wide: at kThreeSeconds - 1 the frame survives, at kThreeSeconds
        // it is dropped and counted once.
        EXPECT_EQ(c.timeouts, Link().GetCounters().m_nTimeouts);
        EXPECT_TRUE(ReplyTypes().empty());   // a dropped frame gets no answer
        // The next whole frame is received either way.
        Feed(BuildFrame(1, z40client::kShortData, 0x20, {0x42}));
        ASSERT_FALSE(m_app.m_payloads.empty());
        EXPECT_EQ(Bytes({0x42}), m_app.m_payloads.back());
    }
}

TEST_F(Z40LinkTest, EveryByteRestartsTheThreeSeconds)
{
    // A frame that comes byte by byte (a serial line) takes longer than 3 s in all, each byte
    // within 3 s of the one before: it is received.
    const Bytes frame = BuildFrame(1, z40client::kShortData, 0x10, kPayload);
    // Ten bytes take just under 30 s of virtual time. A timer started once at the beginning of the
    // frame would run out during the second pause.
    for (uint8_t nByte : frame) {
        Feed(Bytes{nByte});
        TxHostAdvance(kThreeSeconds - 1);
    }
    EXPECT_EQ(std::vector<Bytes>({kPayload}), m_app.m_payloads);
    EXPECT_EQ(0u, Link().GetCounters().m_nTimeouts);
}

// ProcessChar takes -1 for a break. Unlike the time-out, which drops a partial frame silently, a
// break after one of three data bytes is answered with kNak at once and the link goes back to
// idle.
TEST_F(Z40LinkTest, ABreakInTheDataPhaseIsRefused)
{
    const Bytes frame = BuildFrame(1, z40client::kShortData, 0x10, kPayload);
    Feed(Bytes(frame.begin(), frame.begin() + 7));
    OnCpu([&] { EXPECT_EQ(0, Link().ProcessChar(-1)); });
    EXPECT_EQ(std::vector<uint8_t>({z40client::kNak}), ReplyTypes());
    EXPECT_EQ(uint32_t(CZ40DataLinkLayer::kIdle), Link().GetState());
}

TEST_F(Z40LinkTest, ARepeatedTagResendsTheStoredReplyWithoutRunningTheFrameAgain)
{
    m_app.m_reply = {0x80, 0x17, 0x00, 0, 0, 0, 0, 0};
    const Bytes frame = BuildFrame(1, z40client::kShortData, 0x50, kPayload);
    Feed(frame);
    // Kept before the buffer is cleared, so the repeat can be compared with the first answer. One
    // payload upward and one counted repeat show that the second answer came from the link and not
    // from the application.
    const Bytes firstReply = m_transport.m_sent;
    m_transport.m_sent.clear();
    Feed(frame);
    EXPECT_EQ(firstReply, m_transport.m_sent) << "the stored frame, byte for byte";
    EXPECT_EQ(1u, m_app.m_payloads.size());
    EXPECT_EQ(1u, Link().GetCounters().m_nRepeats);
    m_transport.m_sent.clear();

    // Link and long-frame queries with the same tag are answered normally.
    Feed(BuildFrame(1, z40client::kLinkQuery, 0x50, {}));
    Feed(BuildFrame(1, z40client::kLongQuery, 0x50, {}));
    EXPECT_EQ(std::vector<uint8_t>({z40client::kLinkQuery, z40client::kLongQuery}), ReplyTypes());
    // A new tag runs it again.
    Feed(BuildFrame(1, z40client::kShortData, 0x60, kPayload));
    EXPECT_EQ(2u, m_app.m_payloads.size());
}

TEST_F(Z40LinkTest, AQueryToAnyAddressBecomesTheOwnLastTag)
{
    // Link, long-frame and group queries set the own address's last tag, also when they came to
    // all signs or a group: the next data frame with that tag is a repeat.
    struct Case { const char* name; uint8_t type; uint8_t address; };
    const Case kCases[] = {
        {"link query to all signs", z40client::kLinkQuery, 0},
        {"long-frame query to a group", z40client::kLongQuery, 250},
        {"group query to all signs", z40client::kGroupQuery, 0},
        {"group query to the own address", z40client::kGroupQuery, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Fresh();
        // Group 250 has to be enabled first, or the query sent to it would be ignored and leave no
        // tag.
        OnCpu([&] { Link().EnableBroadcast(250); });
        Feed(BuildFrame(c.address, c.type, 0x30, {}));
        EXPECT_EQ(0x30, Link().GetLastTag());
        // This frame has not run before, yet it is held back because the query left the same tag.
        // The frame with tag 0x40 then shows that only the tag stood in its way.
        Feed(BuildFrame(1, z40client::kShortData, 0x30, kPayload));
        EXPECT_TRUE(m_app.m_payloads.empty());
        Feed(BuildFrame(1, z40client::kShortData, 0x40, kPayload));
        EXPECT_EQ(1u, m_app.m_payloads.size());
    }
}

// A frame's tag may count as used only once its data checksum has passed. Were it stored with the
// header, the host's resend after a corruption would look like a repeat and the command would be
// lost.
TEST_F(Z40LinkTest, AFrameRefusedForItsDataChecksumRunsWhenResentWithItsTag)
{
    struct Case { const char* name; uint8_t address; };
    const Case kCases[] = {{"own address", 1}, {"all signs", 0}, {"a group", 250}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Fresh();
        OnCpu([&] { Link().EnableBroadcast(250); });
        const Bytes frame = BuildFrame(c.address, z40client::kShortData, 0x70, kPayload);
        Feed(Corrupt(frame, 7));
        Feed(frame);
        EXPECT_EQ(1u, m_app.m_payloads.size());
        // Resent once more after it ran: a repeat, not run again.
        Feed(frame);
        EXPECT_EQ(1u, m_app.m_payloads.size());
    }
}

// Groups are kept as a bit mask in which bit n stands for address 241 + n: 245 is bit 4, or
// 0x0010, and 255 is bit 14, or 0x4000.
TEST_F(Z40LinkTest, GroupsAreEnabledQueriedCheckedAndDisabled)
{
    Feed(BuildFrame(245, z40client::kShortData, 0x10, {0x01}));
    EXPECT_TRUE(m_app.m_payloads.empty()) << "group 245 is not enabled yet";

    Feed(BuildFrame(1, z40client::kEnableGroup, 0x20, {245}));
    Feed(BuildFrame(1, z40client::kEnableGroup, 0x30, {17}));   // not a group: acknowledged, no change
    Feed(BuildFrame(1, z40client::kGroupQuery, 0x40, {}));
    std::vector<Frame> replies = Replies();
    ASSERT_EQ(3u, replies.size());
    EXPECT_EQ(z40client::kAck, replies[0].m_nType);
    EXPECT_EQ(z40client::kAck, replies[1].m_nType);
    EXPECT_EQ(Bytes({0x10, 0x00}), replies[2].m_data);   // bit 4: group 245, low byte first

    // Tag 0x10 was already sent to group 245 at the start, but that frame was not accepted and so
    // left no tag behind; this one runs.
    Feed(BuildFrame(245, z40client::kShortData, 0x10, {0x02}));
    EXPECT_EQ(std::vector<Bytes>({Bytes({0x02})}), m_app.m_payloads);
    EXPECT_TRUE(Replies().empty()) << "a group frame is executed silently";
    Feed(BuildFrame(1, z40client::kGroupCheck, 0x50, {}));
    EXPECT_EQ(std::vector<uint8_t>({z40client::kAck}), ReplyTypes());

    // With a single data byte, index 7 is the data checksum. The group frame itself draws no
    // answer even when damaged; the host learns of it from the group check that follows, hence one
    // kNak in all.
    Feed(Corrupt(BuildFrame(245, z40client::kShortData, 0x20, {0x03}), 7));
    Feed(BuildFrame(1, z40client::kGroupCheck, 0x60, {}));
    EXPECT_EQ(std::vector<uint8_t>({z40client::kNak}), ReplyTypes());

    Feed(BuildFrame(1, z40client::kDisableGroup, 0x70, {245}));
    EXPECT_EQ(0, Link().GetEnabledBroadcastAddresses());
    OnCpu([&] { Link().EnableBroadcast(255); });
    EXPECT_EQ(0x4000, Link().GetEnabledBroadcastAddresses());
}

TEST_F(Z40LinkTest, LongRepliesArePaddedToWholeUnitsAndCutAtTheFrameLimit)
{
    struct Case { const char* name; uint8_t multiplier; uint32_t length; uint8_t type; uint8_t lengthByte; uint32_t dataBytes; };
    // Lengths are rounded up to units: 300 bytes at 128 make 3 units, 384 bytes, 84 of them zeros.
    // The length byte holds at most 255 units, so 600 bytes at multiplier 2, which would need 300
    // units, are cut to 510. SendData returns 0 even for a cut reply.
    const Case kCases[] = {
        {"short reply", 128, 255, z40client::kAck, 255, 255},
        {"300 bytes with multiplier 128", 128, 300, z40client::kLongReply, 3, 384},
        {"exactly whole units", 100, 300, z40client::kLongReply, 3, 300},
        {"the largest long frame", 255, 255 * 255, z40client::kLongReply, 255, 255 * 255},
        {"past the largest: cut", 255, 255 * 255 + 100, z40client::kLongReply, 255, 255 * 255},
        {"past 255 units of a small multiplier: cut", 2, 600, z40client::kLongReply, 255, 510},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Fresh();
        OnCpu([&] { Link().Configure(1, c.multiplier, false, false); });
        Feed(BuildFrame(1, z40client::kShortData, 0x10, kPayload));   // a request to answer
        Bytes payload(c.length);
        for (size_t i = 0; i < payload.size(); ++i)
            payload[i] = uint8_t(1 + i % 250);
        OnCpu([&] { EXPECT_EQ(0, Link().SendData(payload.data(), uint32_t(payload.size()))); });
        const std::vector<Frame> replies = Replies(c.multiplier);
        ASSERT_EQ(1u, replies.size());
        EXPECT_EQ(c.type, replies[0].m_nType);
        EXPECT_EQ(0x10, replies[0].m_nTag);
        EXPECT_EQ(c.lengthByte, replies[0].m_nLength);
        ASSERT_EQ(c.dataBytes, replies[0].m_data.size());
        // Splits the reply into payload and padding. For a cut reply all the data is payload and
        // the padding compared below is empty. The payload's values run from 1 to 250, so a zero
        // can only be padding.
        const uint32_t nKept = std::min(c.length, c.dataBytes);
        EXPECT_EQ(Bytes(payload.begin(), payload.begin() + nKept),
                  Bytes(replies[0].m_data.begin(), replies[0].m_data.begin() + nKept));
        EXPECT_EQ(Bytes(c.dataBytes - nKept, 0), Bytes(replies[0].m_data.begin() + nKept, replies[0].m_data.end()));
    }
}

TEST_F(Z40LinkTest, RepliesGoOnlyToTheOwnAddress)
{
    // With a reply set, the application does try to answer the frame to all signs, so the empty
    // transport shows that the link holds the answer back.
    m_app.m_reply = {0x01};
    Feed(BuildFrame(0, z40client::kShortData, 0x10, kPayload));
    Feed(BuildFrame(0, z40client::kLinkQuery, 0x20, {}));
    EXPECT_EQ(1u, m_app.m_payloads.size());
    EXPECT_TRUE(m_transport.m_sent.empty());
    // The last frame went to all signs, so a direct send is refused as well, and the caller gets
    // -1.
    OnCpu([&] { EXPECT_EQ(-1, Link().SendPacket(nullptr, 0, z40client::kAck)); });
}

TEST_F(Z40LinkTest, AnInvalidOwnAddressAcceptsNoFrameAtAll)
{
    for (uint8_t nAddress : {uint8_t(0), uint8_t(241), uint8_t(255)}) {
        SCOPED_TRACE(int(nAddress));
        Fresh();
        // Address 0 means all signs and 241 and 255 are groups, so none can be a sign's own. Such
        // a link turns away even frames to all signs and to a group it has enabled, already at the
        // header: packet_received stays 0.
        OnCpu([&] { Link().Configure(nAddress, 1, false, false); Link().EnableBroadcast(250); });
        for (uint8_t nTo : {uint8_t(0), nAddress, uint8_t(250)})
            Feed(BuildFrame(nTo, z40client::kShortData, 0x10, kPayload));
        EXPECT_TRUE(m_app.m_payloads.empty());
        EXPECT_EQ(0, packet_received);
    }
}

TEST_F(Z40LinkTest, ALinkThatRequiresALoginPassesOnlyDataAndQueries)
{
    // The last argument demands the login. Fresh had set the application's access to 1, so the 0
    // below comes from this call. Data frames still pass upward, since a login request itself
    // arrives in one.
    OnCpu([&] { Link().Configure(1, 1, false, true); });
    EXPECT_EQ(0, Link().GetAccess());
    EXPECT_EQ(0, m_app.GetAccess()) << "the application layer waits for its login";
    struct Case { const char* name; Bytes input; std::vector<uint8_t> replies; size_t upward; };
    // The rows share one link, so their tags differ to avoid repeats. The refused rows would
    // succeed on an open link: 241 is a valid group and 38400 a rate it acknowledges.
    const Case kCases[] = {
        {"data frame", BuildFrame(1, z40client::kShortData, 0x10, kPayload), {}, 1},
        {"long data frame", BuildFrame(1, z40client::kLongData, 0x20, kPayload), {}, 1},
        {"link query", BuildFrame(1, z40client::kLinkQuery, 0x30, {}), {z40client::kLinkQuery}, 0},
        {"long-frame query", BuildFrame(1, z40client::kLongQuery, 0x40, {}), {z40client::kLongQuery}, 0},
        {"enable group", BuildFrame(1, z40client::kEnableGroup, 0x50, {241}), {z40client::kNak}, 0},
        {"group query", BuildFrame(1, z40client::kGroupQuery, 0x60, {}), {z40client::kNak}, 0},
        {"baud rate", BuildFrame(1, z40client::kBaudRate, 0x70, {0x00, 0x96, 0, 0}), {z40client::kNak}, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        m_app.m_payloads.clear();
        Feed(c.input);
        EXPECT_EQ(c.replies, ReplyTypes());
        EXPECT_EQ(c.upward, m_app.m_payloads.size());
    }
    EXPECT_EQ(0, Link().GetEnabledBroadcastAddresses());
    OnCpu([&] { Link().ResetSession(); });
    EXPECT_EQ(0, Link().GetAccess()) << "a new session does not open the restricted link";
}

TEST_F(Z40LinkTest, ANewSessionForgetsTheTagAndTheStoredReply)
{
    m_app.m_reply = {0x80, 0x17, 0x00};
    const Bytes frame = BuildFrame(1, z40client::kShortData, 0x50, kPayload);
    Feed(frame);
    (void)Replies();
    // If the tag and reply survived, the next peer's first frame with tag 0x50 would get the
    // previous peer's answer and not be run.
    OnCpu([&] { Link().ResetSession(); });
    EXPECT_EQ(z40::kNoTag, Link().GetLastTag());
    Feed(frame);   // the same tag from the next peer is a new frame
    EXPECT_EQ(2u, m_app.m_payloads.size());
}

TEST_F(Z40LinkTest, NoiseNeverWedgesTheLink)
{
    // Noise can open a frame header that announces a long data phase; the inter-packet time-out
    // ends it, and the next frame is received. Deterministic noise, every start byte included.
    OnCpu([&] { Link().Configure(1, 255, false, false); Link().EnableBroadcast(241); });
    // The fixed seed makes a failure repeatable. The unsigned arithmetic wraps at 32 bits by
    // definition, and the byte is taken from the top because the low bits of such a generator
    // repeat quickly.
    uint32_t nSeed = 7;
    for (int nRound = 0; nRound < 8; ++nRound) {
        SCOPED_TRACE(nRound);
        Bytes noise(8192);
        for (uint8_t& b : noise) {
            nSeed = nSeed * 1664525u + 1013904223u;
            b = uint8_t(nSeed >> 24);
            // The low six bits pass through all 64 values in turn, so one byte in 64 is forced to
            // a start byte, 128 in each round.
            if ((nSeed & 0x3F) == 0)
                b = z40::kStart1;
        }
        Feed(noise);
        TxHostAdvance(kThreeSeconds);
        // The noise may by chance have formed a valid frame, so earlier payloads are dropped
        // before the check.
        m_app.m_payloads.clear();
        // The tag runs from 0x00 to 0x70 with the rounds, so this frame is not taken for a repeat
        // of the one before.
        Feed(BuildFrame(1, z40client::kShortData, uint8_t(nRound << 4), {0x5A}));
        EXPECT_EQ(std::vector<Bytes>({Bytes({0x5A})}), m_app.m_payloads);
    }
}
