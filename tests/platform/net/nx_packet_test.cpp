// tests/platform/net/nx_packet_test.cpp: mirrors platform/net/nx_packet.cpp: a pool carved from
// caller memory, prepend room, chains that appends make and releases undo, and the errors of an
// empty pool and a packet released twice.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/net/nx_api.h"

namespace {

// Exercises the packet pool without any threads: each test gets a new pool over the fixture's own
// memory and allocates, appends and releases with NX_NO_WAIT, so that an empty pool answers at
// once instead of suspending the caller. Tests that empty the pool or build a chain compare its
// available count with its total to show that the releases gave everything back.
constexpr ULONG kPayload = 256;

class NxPacketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        nx_system_initialize();
        ASSERT_EQ(NX_SUCCESS, nx_packet_pool_create(&m_pool, "test pool", kPayload, m_aMemory, sizeof m_aMemory));
    }
    static std::string Bytes(NX_PACKET* p)
    {
        // The first packet's nx_packet_length covers its whole chain, so one buffer takes it all;
        // cutting to nCopied makes a short copy show as a shorter string.
        std::string s(p->nx_packet_length, '\0');
        ULONG nCopied = 0;
        EXPECT_EQ(NX_SUCCESS, nx_packet_data_retrieve(p, &s[0], &nCopied));
        s.resize(nCopied);
        return s;
    }

    alignas(16) uint8_t m_aMemory[8 * 512];
    NX_PACKET_POOL m_pool;
};

}  // namespace

TEST_F(NxPacketTest, PrependRoomByPacketType)
{
    struct Case { const char* name; ULONG type; UINT status; };
    const Case kCases[] = {
        {"received data", NX_RECEIVE_PACKET, NX_SUCCESS},
        {"UDP headers", NX_UDP_PACKET, NX_SUCCESS},
        {"TCP headers", NX_TCP_PACKET, NX_SUCCESS},
        {"more room than the payload", kPayload + 1, NX_OPTION_ERROR},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        NX_PACKET* p = nullptr;
        ASSERT_EQ(c.status, nx_packet_allocate(&m_pool, &p, c.type, NX_NO_WAIT));
        // The refused case has no packet, so there are no pointers to check and nothing to
        // release.
        if (c.status != NX_SUCCESS)
            continue;
        // The type's value is itself the number of bytes kept free for headers, and they come out
        // of the 256-byte payload.
        EXPECT_EQ(ptrdiff_t(c.type), p->nx_packet_prepend_ptr - p->nx_packet_data_start);
        EXPECT_EQ(p->nx_packet_prepend_ptr, p->nx_packet_append_ptr);
        EXPECT_EQ(0u, p->nx_packet_length);
        EXPECT_EQ(ptrdiff_t(kPayload), p->nx_packet_data_end - p->nx_packet_data_start);
        EXPECT_EQ(NX_SUCCESS, nx_packet_release(p));
    }
}

TEST_F(NxPacketTest, AnEmptyPoolAnswersNoPacketAndARelease)
{
    const ULONG nTotal = m_pool.nx_packet_pool_total;
    ASSERT_GT(nTotal, 1u);
    // The 4096 bytes of pool memory hold at most 16 payloads of 256, so 64 slots are enough.
    NX_PACKET* aPackets[64] = {};
    for (ULONG i = 0; i < nTotal; ++i)
        ASSERT_EQ(NX_SUCCESS, nx_packet_allocate(&m_pool, &aPackets[i], NX_TCP_PACKET, NX_NO_WAIT));
    NX_PACKET* pExtra = nullptr;
    EXPECT_EQ(NX_NO_PACKET, nx_packet_allocate(&m_pool, &pExtra, NX_TCP_PACKET, NX_NO_WAIT));
    EXPECT_EQ(1u, m_pool.nx_packet_pool_empty_requests);
    EXPECT_EQ(NX_SUCCESS, nx_packet_release(aPackets[0]));
    EXPECT_EQ(NX_SUCCESS, nx_packet_allocate(&m_pool, &pExtra, NX_TCP_PACKET, NX_NO_WAIT));
    EXPECT_EQ(NX_SUCCESS, nx_packet_release(pExtra));
    // Packet 0 was already released above to make room for pExtra, so the loop starts at 1;
    // releasing it again would be an error.
    for (ULONG i = 1; i < nTotal; ++i)
        EXPECT_EQ(NX_SUCCESS, nx_packet_release(aPackets[i]));
    EXPECT_EQ(nTotal, m_pool.nx_packet_pool_available);
}

TEST_F(NxPacketTest, AppendChainsAndReleaseTakesTheWholeChainBack)
{
    const ULONG nTotal = m_pool.nx_packet_pool_total;
    std::string sData;
    // This makes 522 bytes. 256 is not a multiple of 26, so full pieces swapped or repeated in the
    // chain would change the text.
    for (ULONG i = 0; i < 2 * kPayload + 10; ++i)
        sData += char('a' + i % 26);
    NX_PACKET* p = nullptr;
    ASSERT_EQ(NX_SUCCESS, nx_packet_allocate(&m_pool, &p, NX_TCP_PACKET, NX_NO_WAIT));
    ASSERT_EQ(NX_SUCCESS, nx_packet_data_append(p, sData.data(), ULONG(sData.size()), &m_pool, NX_NO_WAIT));
    EXPECT_EQ(sData.size(), p->nx_packet_length);
    int nPackets = 0;
    for (NX_PACKET* q = p; q != nullptr; q = q->nx_packet_next)
        ++nPackets;
    EXPECT_EQ(3, nPackets);   // 200 bytes after the TCP room, then 256 and 66
    EXPECT_EQ(sData, Bytes(p));
    EXPECT_EQ(nTotal - 3, m_pool.nx_packet_pool_available);
    // Releasing the head is enough: the two packets behind it go back as well, from nTotal - 3 to
    // nTotal.
    EXPECT_EQ(NX_SUCCESS, nx_packet_release(p));
    EXPECT_EQ(nTotal, m_pool.nx_packet_pool_available);
    EXPECT_EQ(NX_INVALID_PACKET, nx_packet_release(p));   // released twice
}

TEST_F(NxPacketTest, AnAppendThePoolCannotHoldLeavesThePacketAsItWas)
{
    NX_PACKET* p = nullptr;
    ASSERT_EQ(NX_SUCCESS, nx_packet_allocate(&m_pool, &p, NX_RECEIVE_PACKET, NX_NO_WAIT));
    ASSERT_EQ(NX_SUCCESS, nx_packet_data_append(p, "abc", 3, &m_pool, NX_NO_WAIT));
    // This is as much as all payloads together, and p already occupies one packet, so the append
    // must run out whatever the pool's size.
    const std::string sHuge(m_pool.nx_packet_pool_total * kPayload, 'x');
    EXPECT_EQ(NX_NO_PACKET, nx_packet_data_append(p, sHuge.data(), ULONG(sHuge.size()), &m_pool, NX_NO_WAIT));
    EXPECT_EQ("abc", Bytes(p));
    EXPECT_EQ(nullptr, p->nx_packet_next);
    EXPECT_EQ(NX_SUCCESS, nx_packet_release(p));
}
