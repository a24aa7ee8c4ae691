// tests/platform/rtos/tx_byte_pool_test.cpp: byte pools (platform/rtos/tx_byte_pool.cpp): the
// firmware's stacks fit a 1 MB pool, exhaustion, first fit, merging on release, waiting for a
// release, and bad pointers and damaged pools refused without a crash.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "tests/platform/rtos/kernel_fixture.h"

using namespace rtos_test;

namespace {

constexpr ULONG kPoolBytes = 1024 * 1024;

class BytePoolTest : public CKernelTest {
protected:
    // The pool is created, and fnThen run, in the define function: before any thread runs.
    void StartWith(std::vector<CBody> aBodies, std::function<void()> fnThen = nullptr)
    {
        Start(std::move(aBodies), EMode::Manual, [this, fnThen] {
            EXPECT_EQ(TX_SUCCESS, tx_byte_pool_create(&m_pool, "pool", m_aMemory.data(), kPoolBytes));
            m_nInitialAvailable = m_pool.tx_byte_pool_available;
            m_nInitialFragments = m_pool.tx_byte_pool_fragments;
            if (fnThen)
                fnThen();
        });
    }
    void* Allocate(ULONG nBytes, UINT nExpected = TX_SUCCESS)
    {
        void* p = nullptr;
        OnCpu([&] { EXPECT_EQ(nExpected, tx_byte_allocate(&m_pool, &p, nBytes, TX_NO_WAIT)); });
        return p;
    }
    UINT Release(void* p)
    {
        UINT nStatus = 0;
        OnCpu([&] { nStatus = tx_byte_release(p); });
        return nStatus;
    }
    ULONG Available() const { return m_pool.tx_byte_pool_available; }

    std::vector<uint8_t> m_aMemory = std::vector<uint8_t>(kPoolBytes);
    TX_BYTE_POOL m_pool;
    ULONG m_nInitialAvailable = 0, m_nInitialFragments = 0;
};

bool IsAligned(const void* p) { return reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t) == 0; }

TEST_F(BytePoolTest, TheFirmwaresStacksFitAndTheRestComesOut)
{
    StartWith({});
    EXPECT_LE(m_nInitialAvailable, kPoolBytes);
    EXPECT_GE(m_nInitialAvailable, kPoolBytes - 128);   // the overhead is a few headers
    const ULONG aSizes[] = {20048, 20048, 20048, 20048, 20048, 20048, 20048, 20048, 20048, 20048,
                            2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048, 4096, 4096};
    std::vector<uint8_t*> aBlocks;
    for (ULONG nSize : aSizes) {
        uint8_t* p = static_cast<uint8_t*>(Allocate(nSize));
        ASSERT_NE(nullptr, p);
        EXPECT_TRUE(IsAligned(p));
        EXPECT_GE(p, m_aMemory.data());
        EXPECT_LE(p + nSize, m_aMemory.data() + kPoolBytes);
        std::memset(p, 0xA5, nSize);   // the blocks do not overlap the pool's own headers
        aBlocks.push_back(p);
    }
    // The rest comes out in one piece, and then nothing more.
    EXPECT_NE(nullptr, Allocate(Available()));
    EXPECT_EQ(0u, Available());
    EXPECT_EQ(nullptr, Allocate(1, TX_NO_MEMORY));
    for (uint8_t* p : aBlocks)
        EXPECT_EQ(TX_SUCCESS, Release(p));
}

TEST_F(BytePoolTest, FirstFitAndMergingOnRelease)
{
    StartWith({});
    void* pA = Allocate(1000);
    void* pB = Allocate(1000);
    void* pC = Allocate(1000);
    void* pRest = Allocate(Available());
    ASSERT_NE(nullptr, pRest);
    EXPECT_EQ(TX_SUCCESS, Release(pA));
    EXPECT_EQ(TX_SUCCESS, Release(pC));
    EXPECT_EQ(nullptr, Allocate(2500, TX_NO_MEMORY));   // two free holes, neither big enough
    void* pSmall = Allocate(500);
    EXPECT_EQ(pA, pSmall);                              // the first hole that fits
    EXPECT_EQ(TX_SUCCESS, Release(pSmall));
    EXPECT_EQ(TX_SUCCESS, Release(pB));                 // A, B and C merge into one
    EXPECT_EQ(pA, Allocate(2500));
    EXPECT_EQ(TX_SUCCESS, Release(pA));
    EXPECT_EQ(TX_SUCCESS, Release(pRest));
    EXPECT_EQ(m_nInitialAvailable, Available());
    EXPECT_EQ(m_nInitialFragments, m_pool.tx_byte_pool_fragments);
    EXPECT_NE(nullptr, Allocate(m_nInitialAvailable));  // whole again
}

TEST_F(BytePoolTest, BadPointersAndSizesAreRefused)
{
    StartWith({});
    uint8_t* p = static_cast<uint8_t*>(Allocate(64));
    int nOnStack = 0;
    EXPECT_EQ(TX_PTR_ERROR, Release(&nOnStack));   // not from a pool
    EXPECT_EQ(TX_PTR_ERROR, Release(nullptr));
    EXPECT_EQ(TX_PTR_ERROR, Release(p + 8));       // inside a block
    EXPECT_EQ(TX_SUCCESS, Release(p));
    EXPECT_EQ(TX_PTR_ERROR, Release(p));           // twice
    Allocate(0, TX_SIZE_ERROR);
    Allocate(kPoolBytes, TX_SIZE_ERROR);
    OnCpu([this] {
        void* pMemory = nullptr;
        TX_BYTE_POOL other;
        EXPECT_EQ(TX_PTR_ERROR, tx_byte_allocate(&m_pool, nullptr, 8, TX_NO_WAIT));
        EXPECT_EQ(TX_POOL_ERROR, tx_byte_pool_create(&m_pool, "again", m_aMemory.data(), kPoolBytes));
        EXPECT_EQ(TX_PTR_ERROR, tx_byte_pool_create(&other, "overlap", m_aMemory.data() + 4096, 4096));
        EXPECT_EQ(TX_PTR_ERROR, tx_byte_pool_create(&other, "null", nullptr, 4096));
        EXPECT_EQ(TX_SIZE_ERROR, tx_byte_pool_create(&other, "tiny", m_aMemory.data(), 50));
        EXPECT_EQ(TX_SUCCESS, tx_byte_allocate(&m_pool, &pMemory, 8, TX_NO_WAIT));
        EXPECT_EQ(TX_SUCCESS, tx_byte_pool_delete(&m_pool));
        EXPECT_EQ(TX_PTR_ERROR, tx_byte_release(pMemory));   // its pool is gone
        EXPECT_EQ(TX_POOL_ERROR, tx_byte_allocate(&m_pool, &pMemory, 8, TX_NO_WAIT));
    });
}

TEST_F(BytePoolTest, DamagedHeadersFailTheCallsWithoutACrash)
{
    StartWith({});
    void* p = Allocate(64);
    std::memset(m_aMemory.data(), 0xFF, 256);   // a runaway write over the first headers
    Allocate(64, TX_NO_MEMORY);
    EXPECT_EQ(TX_PTR_ERROR, Release(p));
}

TEST_F(BytePoolTest, AnAllocationMayWaitForARelease)
{
    auto waiter = [this](const char* pName, ULONG nWait) {
        return [this, pName, nWait] {
            void* p = nullptr;
            const UINT nStatus = tx_byte_allocate(&m_pool, &p, 4096, nWait);
            Log(std::string(pName) + std::to_string(nStatus) + "@" + std::to_string(tx_time_get()));
        };
    };
    void* pAll = nullptr;   // the whole pool, taken before the waiters run
    StartWith({{10, waiter("timed", 2)}, {11, waiter("first", TX_WAIT_FOREVER)}, {12, waiter("second", TX_WAIT_FOREVER)}},
              [&] { EXPECT_EQ(TX_SUCCESS, tx_byte_allocate(&m_pool, &pAll, m_pool.tx_byte_pool_available, TX_NO_WAIT)); });
    TxHostAdvance(3);
    EXPECT_EQ("timed" + std::to_string(TX_NO_MEMORY) + "@2", LogText());
    EXPECT_EQ(TX_SUCCESS, Release(pAll));
    TxHostWaitIdle();
    EXPECT_EQ("timed16@2 first0@3 second0@3", LogText());   // the freed pool serves both, in turn
}

TEST_F(BytePoolTest, DeleteWakesTheWaiters)
{
    StartWith({{10, [this] {
                   void* p = nullptr;
                   Log(std::to_string(tx_byte_allocate(&m_pool, &p, kPoolBytes / 2, TX_WAIT_FOREVER)));
               }}},
              [this] {
                  void* p = nullptr;
                  EXPECT_EQ(TX_SUCCESS, tx_byte_allocate(&m_pool, &p, kPoolBytes / 2 + 4096, TX_NO_WAIT));
              });
    TxHostWaitIdle();
    OnCpu([this] { EXPECT_EQ(TX_SUCCESS, tx_byte_pool_delete(&m_pool)); });
    TxHostWaitIdle();
    EXPECT_EQ(std::to_string(TX_DELETED), LogText());
}

}  // namespace
