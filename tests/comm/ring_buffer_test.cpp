// tests/comm/ring_buffer_test.cpp: mirrors comm/SerialDriver.cpp: the byte ring (full, empty,
// wrap, the 16-bit limit) and the driver's ring calls (ReadChar's "more" answer, the free space,
// FlushBuffers).
#include <gtest/gtest.h>

#include "comm/J4SerialDriver.h"
#include "comm/SerialDriver.h"
#include "tests/core/store_fixture.h"

// Checks the byte ring on its own and then through the serial driver built on it. The direct tests
// push Put and Get to the full and empty limits, where they answer 0 and leave the content alone.
// The driver test feeds bytes in through RxIsr and takes them back through ReadChar, watching the
// free space.
TEST(RingBuffer, AFullRingDropsAndStaysUnchangedAnEmptyOneYieldsNothing)
{
    CRingBuffer ring(3);
    uint8_t c = 0;
    EXPECT_EQ(0, ring.Get(&c));
    for (uint8_t b : {1, 2, 3})
        EXPECT_EQ(1, ring.Put(b));
    EXPECT_EQ(0, ring.Put(4));
    EXPECT_EQ(3, ring.Count());
    EXPECT_EQ(0, ring.WriteIndex());   // wrapped after the last slot
    for (uint8_t b : {1, 2, 3}) {
        ASSERT_EQ(1, ring.Get(&c));
        EXPECT_EQ(b, c);
    }
    EXPECT_EQ(0, ring.Get(&c));
    EXPECT_EQ(0, ring.ReadIndex());
}

TEST(RingBuffer, ASizeAboveSixteenBitsIsCutSoTheCountCannotWrap)
{
    CRingBuffer ring(70000);
    ASSERT_EQ(kRingMaxBytes, ring.Size());
    for (uint32_t i = 0; i < kRingMaxBytes; ++i)
        ASSERT_EQ(1, ring.Put(uint8_t(i)));
    EXPECT_EQ(0, ring.Put(0xAA));   // full: the unread bytes are kept
    EXPECT_EQ(kRingMaxBytes, ring.Count());
    uint8_t c = 0;
    ASSERT_EQ(1, ring.Get(&c));
    EXPECT_EQ(0, c);
    EXPECT_EQ(1, ring.Put(0xBB));
    // Filling every slot wrapped the write index to 0, so the one byte put after the Get lands in
    // slot 0 and leaves the index at 1.
    EXPECT_EQ(1, ring.WriteIndex());
}

class SerialDriverRingTest : public CStoreTest {};

TEST_F(SerialDriverRingTest, ReadCharSaysWhetherMoreWaitsAndFlushEmptiesBothRings)
{
    CJ4SerialDriver driver;
    ASSERT_EQ(1, driver.Initialize(0, 19200, 8, 0x1121, 16));
    EXPECT_EQ(16u, driver.GetRxSize());
    driver.RxIsr('a');
    driver.RxIsr('b');
    EXPECT_EQ(14u, driver.GetRxFree());
    struct Step { int result; int c; };
    // Reading 'b' and reading an empty ring both answer 0; only the -1 in c tells that no byte was
    // there.
    for (const Step& step : {Step{1, 'a'}, Step{0, 'b'}, Step{0, -1}}) {
        int c = 0;
        EXPECT_EQ(step.result, driver.ReadChar(&c));
        EXPECT_EQ(step.c, c);
    }
    driver.RxIsr('x');
    driver.FlushBuffers();
    EXPECT_EQ(16u, driver.GetRxFree());
    int c = 0;
    EXPECT_EQ(0, driver.ReadChar(&c));
    EXPECT_EQ(-1, c);
}
