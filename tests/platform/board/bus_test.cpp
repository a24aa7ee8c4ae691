// tests/platform/board/bus_test.cpp: mirrors platform/board/bus.cpp: routing by address range,
// refused overlaps, big-endian memory regions, unmapped accesses, DCR space, host translation.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/board/bus.h"

namespace {

// Far from every board device, so these tests never meet the board's own map.
constexpr uint32_t kBaseA = 0x10000000;
// The second window starts 0x1000 above the first and both are 0x100 long, so they never touch.
constexpr uint32_t kBaseB = 0x10001000;
constexpr uint32_t kWindow = 0x100;
constexpr uint32_t kRegionBase = 0x20000000;
constexpr uint32_t kDcrFirst = 0x300;

// Records every access it gets, as "R8 @4" / "W32 @8=0x..."; reads answer a fixed pattern.
class CRecordingDevice : public CBusDevice {
public:
    std::vector<std::string> m_aLog;
    // The answer carries the offset, so a read at 4 gives A4 and a wrong offset shows in the value
    // as well as in the log.
    uint8_t Read8(uint32_t nOffset) override { Log("R8", nOffset); return uint8_t(0xA0 + nOffset); }
    void Write8(uint32_t nOffset, uint8_t nValue) override { Log("W8", nOffset, nValue); }
    uint32_t Read32(uint32_t nOffset) override { Log("R32", nOffset); return 0xC0DE0000u + nOffset; }
    void Write32(uint32_t nOffset, uint32_t nValue) override { Log("W32", nOffset, nValue); }

private:
    // Reads pass no value and are logged with 0, which is why the expected entries for them end in
    // "=0x0".
    void Log(const char* pWhat, uint32_t nOffset, uint32_t nValue = 0)
    {
        char aText[48];
        std::snprintf(aText, sizeof aText, "%s @%u=0x%X", pWhat, unsigned(nOffset), unsigned(nValue));
        m_aLog.push_back(aText);
    }
};

// A device with only byte registers: the bus composes its wider accesses.
class CByteDevice : public CBusDevice {
public:
    uint8_t m_aBytes[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    // There is no bounds check: the device has to be attached with exactly the size of its array,
    // so that the bus keeps offsets below 8.
    uint8_t Read8(uint32_t nOffset) override { return m_aBytes[nOffset]; }
    void Write8(uint32_t nOffset, uint8_t nValue) override { m_aBytes[nOffset] = nValue; }
};

// Memory regions stay registered until removed; each test removes its own.
class CRegion {
public:
    // A constructor cannot use the fatal assertions, so the result is kept in m_nAdded for the
    // test to check. The bus works on the vector's own storage, so the vector must not be resized
    // while registered.
    explicit CRegion(uint32_t nBase, uint32_t nSize) : m_aMemory(nSize, 0)
    {
        m_nAdded = BusAddMemory(nBase, m_aMemory.data(), nSize);
    }
    // The destructor body runs before the members are destroyed, so the bus lets go of the memory
    // while it still exists.
    ~CRegion() { BusRemoveMemory(m_aMemory.data()); }
    std::vector<uint8_t> m_aMemory;
    int m_nAdded = 0;
};

}  // namespace

TEST(Bus, RoutesEachAccessToItsDeviceWithTheOffset)
{
    CRecordingDevice a, b;
    ASSERT_EQ(1, BusAttach(kBaseA, kWindow, &a));
    ASSERT_EQ(1, BusAttach(kBaseB, kWindow, &b));

    EXPECT_EQ(0xA4, reg8(kBaseA + 4));
    EXPECT_EQ(0xC0DE0008u, reg32(kBaseB + 8));
    reg32(kBaseA + 0x10, 0x12345678);
    reg8(kBaseB + kWindow - 1, 0x5A);   // the last byte of the window is still the device's

    // The extra parentheses keep the commas in the braces from being read as separators of macro
    // arguments.
    EXPECT_EQ((std::vector<std::string>{"R8 @4=0x0", "W32 @16=0x12345678"}), a.m_aLog);
    EXPECT_EQ((std::vector<std::string>{"R32 @8=0x0", "W8 @255=0x5A"}), b.m_aLog);
}

TEST(Bus, DefaultWideAccessesComposeBigEndianFromBytes)
{
    CByteDevice dev;
    ASSERT_EQ(1, BusAttach(kBaseA, sizeof dev.m_aBytes, &dev));
    EXPECT_EQ(0x11223344u, reg32(kBaseA));
    // An odd offset is allowed: bytes 5 and 6 are 66 and 77, and the lower address gives the upper
    // half.
    EXPECT_EQ(0x6677u, reg16(kBaseA + 5));
    reg32(kBaseA + 4, 0xDEADBEEF);
    EXPECT_EQ((std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0xDE, 0xAD, 0xBE, 0xEF}),
              std::vector<uint8_t>(dev.m_aBytes, dev.m_aBytes + 8));
    reg16(kBaseA, 0xCAFE);
    EXPECT_EQ(0xCA, dev.m_aBytes[0]);
    EXPECT_EQ(0xFE, dev.m_aBytes[1]);
}

TEST(Bus, RefusesEmptyWrappingAndOverlappingRanges)
{
    CRecordingDevice existing, other;
    ASSERT_EQ(1, BusAttach(kBaseA, kWindow, &existing));
    CRegion region(kRegionBase, kWindow);
    ASSERT_EQ(1, region.m_nAdded);

    struct Case { const char* name; uint32_t base; uint32_t size; int expected; };
    // 0xFFFFFF00 + 0x200 runs past 32 bits and is refused, while + 0x100 ends exactly at the top
    // and is accepted, although its end wraps to 0 in 32 bits. The neighbours show that ranges may
    // touch: the window's last byte is at +0xFF, so +0x100 is free.
    const Case kCases[] = {
        {"empty", kBaseB, 0, 0},
        {"wraps past the top", 0xFFFFFF00u, 0x200, 0},
        {"ends at the top", 0xFFFFFF00u, 0x100, 1},
        {"same range", kBaseA, kWindow, 0},
        {"covers the start", kBaseA - 0x10, 0x20, 0},
        {"covers the end", kBaseA + kWindow - 1, 0x10, 0},
        {"inside", kBaseA + 0x10, 0x10, 0},
        {"encloses", kBaseA - 0x10, kWindow + 0x20, 0},
        {"just below", kBaseA - 0x10, 0x10, 1},
        {"just above", kBaseA + kWindow, 0x10, 1},
        {"over a memory region", kRegionBase + 0x80, 0x100, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, BusAttach(c.base, c.size, &other));
        // Detached after every row, so an accepted range cannot get in the way of the rows that
        // follow.
        BusDetach(&other);
    }
    // Memory regions meet the same rules against devices and each other.
    std::vector<uint8_t> aSpare(0x40);
    EXPECT_EQ(0, BusAddMemory(kBaseA + 0x20, aSpare.data(), 0x40));
    EXPECT_EQ(0, BusAddMemory(kRegionBase + 0x20, aSpare.data(), 0x40));
    EXPECT_EQ(0, BusAddMemory(kBaseB, aSpare.data(), 0));
    EXPECT_EQ(0, BusAttach(kBaseB, kWindow, nullptr));
}

TEST(Bus, MemoryRegionsAreBigEndianWhateverTheHost)
{
    CRegion region(kRegionBase, 16);
    ASSERT_EQ(1, region.m_nAdded);
    reg32(kRegionBase, 0x01020304);
    reg16(kRegionBase + 4, 0xA1B2);
    reg8(kRegionBase + 6, 0x7F);
    EXPECT_EQ((std::vector<uint8_t>{0x01, 0x02, 0x03, 0x04, 0xA1, 0xB2, 0x7F, 0x00}),
              std::vector<uint8_t>(region.m_aMemory.begin(), region.m_aMemory.begin() + 8));
    EXPECT_EQ(0x0102u, reg16(kRegionBase));
    // Bytes 2 to 5 are 03 04 A1 B2, taken from two earlier writes of different width.
    EXPECT_EQ(0x0304A1B2u, reg32(kRegionBase + 2));   // unaligned is fine in memory
    EXPECT_EQ(0x03, reg8(kRegionBase + 2));
    // Written through the host's memory and read through the bus: both see the same storage, and
    // the lower address is the top byte.
    region.m_aMemory[12] = 0xFE;
    EXPECT_EQ(0xFE000000u, reg32(kRegionBase + 12));
}

TEST(Bus, UnmappedAccessesReadAllOnesAndAreCounted)
{
    CRegion region(kRegionBase, 16);
    ASSERT_EQ(1, region.m_nAdded);
    CRecordingDevice dev;
    ASSERT_EQ(1, BusAttach(kBaseA, 8, &dev));

    // The counter is not reset between tests, so only the difference from here is compared.
    const uint32_t nBefore = BusUnmappedAccesses();
    EXPECT_EQ(0xFF, reg8(kBaseB));
    EXPECT_EQ(0xFFFF, reg16(kBaseB));
    EXPECT_EQ(0xFFFFFFFFu, reg32(kBaseB));
    // Bytes 14 to 17 of a 16-byte region: an access that fits only in part counts as unmapped as a
    // whole.
    EXPECT_EQ(0xFFFFFFFFu, reg32(kRegionBase + 14));   // runs past the region's end
    EXPECT_EQ(0xFFFFFFFFu, reg32(kBaseA + 6));         // runs past the device's window
    reg32(kRegionBase + 13, 0);                        // dropped, the region is untouched
    reg8(kBaseB, 0);
    // Five reads and two writes, each counted once whatever its width.
    EXPECT_EQ(nBefore + 7, BusUnmappedAccesses());
    EXPECT_EQ(std::vector<uint8_t>(16, 0), region.m_aMemory);
    // The read at offset 6 must not reach the device even for the two bytes that lie inside its
    // window.
    EXPECT_TRUE(dev.m_aLog.empty());
}

TEST(Bus, DcrSpaceRoutesByNumberAndRefusesOverlaps)
{
    CRecordingDevice a, b;
    ASSERT_EQ(1, BusAttachDcr(kDcrFirst, 4, &a));
    // The first device holds 0x300 to 0x303, so a range starting at 0x303 overlaps it by one
    // number, while 0x304 is free for the second.
    EXPECT_EQ(0, BusAttachDcr(kDcrFirst + 3, 2, &b));
    EXPECT_EQ(0, BusAttachDcr(kDcrFirst + 8, 0, &b));
    ASSERT_EQ(1, BusAttachDcr(kDcrFirst + 4, 2, &b));
    // The DCR space is its own: the same numbers as bus addresses are free.
    EXPECT_EQ(1, BusAttach(kDcrFirst, 4, &b));

    EXPECT_EQ(0xC0DE0002u, BusReadDcr(kDcrFirst + 2));
    BusWriteDcr(kDcrFirst + 5, 0x55);
    EXPECT_EQ((std::vector<std::string>{"R32 @2=0x0"}), a.m_aLog);
    // Number 0x305 is offset 1 of a device attached at 0x304.
    EXPECT_EQ((std::vector<std::string>{"W32 @1=0x55"}), b.m_aLog);

    const uint32_t nBefore = BusUnmappedAccesses();
    // The second device ends at 0x305, so this is the first number past it.
    EXPECT_EQ(0xFFFFFFFFu, BusReadDcr(kDcrFirst + 6));
    BusWriteDcr(kDcrFirst + 6, 1);
    EXPECT_EQ(nBefore + 2, BusUnmappedAccesses());
}

TEST(Bus, DetachedOrDestroyedDevicesLeaveTheMap)
{
    const uint32_t nBefore = BusUnmappedAccesses();
    {
        // The device is never detached by hand: leaving the block destroys it, and that must
        // remove it from both the bus and the DCR map, or the reads below would go through a
        // dangling pointer.
        CRecordingDevice dev;
        ASSERT_EQ(1, BusAttach(kBaseA, kWindow, &dev));
        ASSERT_EQ(1, BusAttachDcr(kDcrFirst, 1, &dev));
    }
    EXPECT_EQ(0xFFFFFFFFu, reg32(kBaseA));
    EXPECT_EQ(0xFFFFFFFFu, BusReadDcr(kDcrFirst));
    EXPECT_EQ(nBefore + 2, BusUnmappedAccesses());

    CRecordingDevice again;
    // Attaching the same range twice with a detach between them shows that both destruction and
    // detaching free it.
    EXPECT_EQ(1, BusAttach(kBaseA, kWindow, &again));
    BusDetach(&again);
    EXPECT_EQ(1, BusAttach(kBaseA, kWindow, &again));
}

TEST(Bus, TranslatesBetweenBusAndHostAddressesInsideOneRegion)
{
    CRegion first(kRegionBase, 0x100);
    // Adjacent on the bus but held in separate vectors, so a range crossing the border has no
    // single host pointer.
    CRegion second(kRegionBase + 0x100, 0x100);
    ASSERT_EQ(1, first.m_nAdded);
    ASSERT_EQ(1, second.m_nAdded);

    EXPECT_EQ(&first.m_aMemory[0x10], BusToHost(kRegionBase + 0x10, 0x20));
    EXPECT_EQ(&second.m_aMemory[0], BusToHost(kRegionBase + 0x100, 0x100));
    // 0xF0 + 0x20 = 0x110 runs past the first region's 0x100 bytes, so the answer is null although
    // every byte is mapped.
    EXPECT_EQ(nullptr, BusToHost(kRegionBase + 0xF0, 0x20));   // spans two regions
    EXPECT_EQ(nullptr, BusToHost(kRegionBase + 0x200, 1));
    // A length of 0 still gives the address, here that of the region's last byte.
    EXPECT_EQ(&first.m_aMemory[0xFF], BusToHost(kRegionBase + 0xFF, 0));

    uint32_t nAddr = 0;
    ASSERT_EQ(1, HostToBus(&second.m_aMemory[0x42], nAddr));
    // The second region starts at 0x100, so its byte 0x42 is at 0x142 from the common base.
    EXPECT_EQ(kRegionBase + 0x142, nAddr);
    uint8_t nOutside = 0;
    EXPECT_EQ(0, HostToBus(&nOutside, nAddr));

    // The destructor of first removes the same memory again at the end of the test, so a repeated
    // removal has to be accepted.
    BusRemoveMemory(first.m_aMemory.data());
    EXPECT_EQ(nullptr, BusToHost(kRegionBase + 0x10, 1));
}
