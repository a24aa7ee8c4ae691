// Tests of the driver's frame-memory layouts, each checked byte by byte on small images and then
// read back as the simulated FPGA's logic reads it, and of the driver's gamma and refresh tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "display/DisplayDriver.h"
#include "display/MemoryMap.h"
#include "platform/board/fpga_maps.h"

namespace {

// Copies small, numbered or random images into a staging buffer with MemoryMapCopy and compares
// the bytes with hand-written layouts, with FpgaRebuildImage's reading of them, or with both. The
// buffer is prefilled where a test must show which bytes were written or left alone. The size that
// MemoryMapCopy reports is checked too, and geometries that are empty or too big must leave the
// buffer untouched. The last tests check the driver's largest-layout, gamma and refresh
// calculations, which need no configured driver.
constexpr size_t kStaging = 96 * 1024;

// Pixel value row * w + column + 1, so every pixel is distinct and none is zero.
std::vector<uint8_t> Numbered(int h, int w, int nBytesPerPixel = 1)
{
    // Numbering goes by byte, not by pixel: a 1x2 image of two-byte pixels holds 1, 2, 3, 4.
    // Values wrap after 255, so they are distinct and nonzero only in images of up to 255 bytes.
    // The layout cases stay below that, which lets a 0 in an expected layout mean padding.
    std::vector<uint8_t> image(size_t(h * w * nBytesPerPixel));
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t(i + 1);
    return image;
}

struct SLayoutCase {
    const char* m_szName;
    uint8_t m_nMap;
    int m_nHeight;
    int m_nWidth;
    uint8_t m_nBytesPerPixel;
    // The exact bytes from the start of staging, padding included; the length must equal the
    // reported m_nCount, and an empty list means that nothing is laid out.
    std::vector<uint8_t> m_Expected;
};

TEST(DriverMemoryMap, SmallImagesGiveTheirFrameMemoryBytes)
{
    // In map 1, row 0 goes to byte 0, row 8 to byte 1 and row 1 to byte 2, which gives 1, 9, 2,
    // 10. When a band has no partner or ends early, zeros take the missing rows' places: six rows
    // in map 2 give 1, 5, 2, 6, 3, 0, 4, 0.
    const SLayoutCase cases[] = {
        {"plain", 0, 2, 3, 1, {1, 2, 3, 4, 5, 6}},
        {"plain two bytes per pixel", 14, 1, 2, 2, {1, 2, 3, 4}},
        {"map 1 two bands of 8 rows", 1, 16, 1, 1,
         {1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 8, 16}},
        {"map 1 one band raised to two", 1, 8, 1, 1,
         {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0}},
        {"map 2 partial last band", 2, 6, 1, 1, {1, 5, 2, 6, 3, 0, 4, 0}},
        {"map 3 one band raised to two", 3, 16, 1, 1,
         {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0,
          9, 0, 10, 0, 11, 0, 12, 0, 13, 0, 14, 0, 15, 0, 16, 0}},
        {"map 5 even then odd bands", 5, 14, 1, 1,
         {1, 8, 2, 9, 3, 10, 4, 11, 5, 12, 6, 13, 7, 14}},
        {"map 11 eight rows", 11, 8, 2, 1,
         {1, 0, 3, 0, 5, 0, 7, 0, 9, 0, 11, 0, 13, 0, 15, 0,
          2, 0, 4, 0, 6, 0, 8, 0, 10, 0, 12, 0, 14, 0, 16, 0}},
        {"map 11 seven rows", 11, 7, 1, 1, {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 0, 0}},
        {"map 12 two column bands", 12, 32, 1, 1,
         {1, 2, 17, 18, 3, 4, 19, 20, 5, 6, 21, 22, 7, 8, 23, 24,
          9, 10, 25, 26, 11, 12, 27, 28, 13, 14, 29, 30, 15, 16, 31, 32}},
        {"map 11 other height is map 12", 11, 16, 1, 1,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"map 6 copies nothing", 6, 4, 4, 1, {}},
    };
    for (const SLayoutCase& c : cases) {
        SCOPED_TRACE(c.m_szName);
        const std::vector<uint8_t> image = Numbered(c.m_nHeight, c.m_nWidth, c.m_nBytesPerPixel);
        // The filler 0xEE occurs in no expected layout, so a byte that still holds it was not
        // written.
        std::vector<uint8_t> frame(kStaging, 0xEE);
        SMemoryMapSize size;
        ASSERT_EQ(1, MemoryMapCopy(c.m_nMap, image.data(), c.m_nHeight, c.m_nWidth,
                                   c.m_nBytesPerPixel, frame.data(), frame.size(), &size));
        EXPECT_EQ(c.m_Expected.size(), size.m_nCount);
        EXPECT_EQ(c.m_Expected, std::vector<uint8_t>(frame.begin(), frame.begin() + long(size.m_nCount)));
        // m_nExtent is the offset just past the last byte the layout may touch, so the filler must
        // survive there.
        EXPECT_EQ(0xEE, frame[size.m_nExtent]) << "written past the layout";

        std::vector<uint8_t> rebuilt(image.size(), 0);
        ASSERT_EQ(1, FpgaRebuildImage(c.m_nMap, frame.data(), frame.size(), c.m_nHeight,
                                      c.m_nWidth, c.m_nBytesPerPixel, rebuilt.data()));
        // Map 6 copies nothing, so there is no image to get back, yet the rebuild call must still
        // succeed.
        if (c.m_nMap < 6 || c.m_nMap > 9) {
            EXPECT_EQ(image, rebuilt);
        }
    }
}

// Map 13 interleaves a pair of 8-row bands in groups of 8 columns: row r, column 8g + i of the
// even band at 128g + 16r + 2i, of the odd band one byte later; it does not move the write position.
TEST(DriverMemoryMap, Map13InterleavesBandPairsByColumnGroup)
{
    constexpr int h = 16, w = 16;
    const std::vector<uint8_t> image = Numbered(h, w);
    std::vector<uint8_t> frame(kStaging, 0xEE);
    SMemoryMapSize size;
    ASSERT_EQ(1, MemoryMapCopy(13, image.data(), h, w, 1, frame.data(), frame.size(), &size));
    EXPECT_EQ(uint32_t(16 * w), size.m_nCount);
    EXPECT_EQ(0u, size.m_nAdvance);
    EXPECT_EQ(image[0], frame[0]);
    EXPECT_EQ(image[8 * w], frame[1]);                          // row 8: the odd band's row 0
    // Row 3, column 5 lies in the even band's first group, at 48 + 10 = 58.
    EXPECT_EQ(image[3 * w + 5], frame[16 * 3 + 2 * 5]);
    // Row 15 is the odd band's row 7, and column 10 is column 2 of group 1, so the offset is 128 +
    // 112 + 4 + 1 = 245.
    EXPECT_EQ(image[(8 + 7) * w + 8 + 2], frame[128 + 16 * 7 + 2 * 2 + 1]);

    // An odd band count pairs the last band with zeros and counts the whole area.
    std::fill(frame.begin(), frame.end(), 0xEE);
    // Eight rows make a single band. Because the frame was refilled with 0xEE, the 0 at byte 1
    // must have been written as the missing band's padding.
    ASSERT_EQ(1, MemoryMapCopy(13, image.data(), 8, w, 1, frame.data(), frame.size(), &size));
    EXPECT_EQ(uint32_t(16 * w), size.m_nCount);
    EXPECT_EQ(0, frame[1]);
}

struct SRoundTrip {
    uint8_t m_nMap;
    int m_nHeight;
    int m_nWidth;
    uint8_t m_nBytesPerPixel;
};

TEST(DriverMemoryMap, EveryLayoutRebuildsTheImage)
{
    // Next to full-size signs stand heights that leave a band incomplete or unpaired, such as 10
    // rows in map 2 and 24 rows in maps 1 and 13.
    const SRoundTrip cases[] = {
        {0, 64, 256, 1}, {0, 5, 3, 3}, {1, 64, 256, 1}, {1, 24, 16, 1}, {2, 64, 256, 1},
        {2, 10, 8, 1},   {3, 64, 256, 1}, {4, 48, 96, 1}, {5, 28, 64, 1}, {10, 64, 256, 1},
        {11, 8, 256, 1}, {12, 64, 256, 1}, {12, 40, 8, 1}, {13, 64, 256, 1}, {13, 24, 16, 1},
        {14, 64, 256, 1}, {15, 16, 16, 2},
    };
    // The fixed seed gives the same images on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (const SRoundTrip& c : cases) {
        SCOPED_TRACE(::testing::Message() << "map " << int(c.m_nMap) << " " << c.m_nHeight << "x"
                                          << c.m_nWidth);
        std::vector<uint8_t> image(size_t(c.m_nHeight * c.m_nWidth * c.m_nBytesPerPixel));
        for (uint8_t& b : image)
            b = uint8_t(random());
        std::vector<uint8_t> frame(kStaging, 0);
        SMemoryMapSize size;
        ASSERT_EQ(1, MemoryMapCopy(c.m_nMap, image.data(), c.m_nHeight, c.m_nWidth,
                                   c.m_nBytesPerPixel, frame.data(), frame.size(), &size));
        std::vector<uint8_t> rebuilt(image.size(), 0);
        ASSERT_EQ(1, FpgaRebuildImage(c.m_nMap, frame.data(), frame.size(), c.m_nHeight,
                                      c.m_nWidth, c.m_nBytesPerPixel, rebuilt.data()));
        EXPECT_EQ(image, rebuilt);
    }
}

TEST(DriverMemoryMap, RefusesWhatDoesNotFitTheStagingRegion)
{
    // At two bytes a pixel this image takes 131072 bytes, more than the 98304 of staging. The two
    // calls after the first fail for zero rows and zero columns instead.
    const std::vector<uint8_t> image(256 * 256 * 2, 1);
    std::vector<uint8_t> frame(kStaging, 0xEE);
    SMemoryMapSize size;
    EXPECT_EQ(0, MemoryMapCopy(0, image.data(), 256, 256, 2, frame.data(), frame.size(), &size));
    EXPECT_EQ(0, MemoryMapCopy(1, image.data(), 0, 256, 1, frame.data(), frame.size(), &size));
    EXPECT_EQ(0, MemoryMapCopy(1, image.data(), 16, 0, 1, frame.data(), frame.size(), &size));
    EXPECT_EQ(std::vector<uint8_t>(kStaging, 0xEE), frame);
}

TEST(DriverMemoryMap, TheLargestLayoutDecidesWhatFits)
{
    // The result is the biggest need among the layouts, not that of one map. For 20x3, three bands
    // form two pairs: the first takes 16 * 3 = 48 bytes, and the second still needs a whole
    // 128-byte group, 176 in total. At three bytes a pixel the plain copy's 49152 exceeds map 5's
    // 17920. A result of 0 marks a refused geometry.
    const struct {
        int m_nRows;
        int m_nColumns;
        uint8_t m_nBytesPerPixel;
        uint32_t m_nLargest;
    } cases[] = {
        {64, 256, 1, 70 * 256},        // map 5: nine bands of 7 rows made ten
        {64, 256, 3, 64 * 256 * 3},    // the plain copy carries whole pixels
        {8, 256, 1, 2 * 8 * 256},      // one band made two (maps 1, 13), 16-row bands (map 12)
        {20, 3, 1, 48 + 128},          // map 13: the second pair's area at 48, its group 128 long
        {0, 256, 1, 0},
        {4097, 1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.m_nRows << "x" << c.m_nColumns << "x" << int(c.m_nBytesPerPixel));
        EXPECT_EQ(c.m_nLargest, CDisplayDriver::LargestLayoutBytes(c.m_nRows, c.m_nColumns, c.m_nBytesPerPixel));
    }
}

TEST(DriverTables, GammaCodes)
{
    // Codes do not rise with gamma: 225 gives 15 but 230 gives 4. The values 280 and 0 get 14, the
    // same code as 220.
    const struct {
        uint16_t m_nGamma;
        uint16_t m_nCode;
    } cases[] = {{210, 0}, {215, 1}, {220, 14}, {225, 15}, {230, 4}, {250, 8}, {275, 13},
                 {280, 14}, {0, 14}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_nGamma);
        EXPECT_EQ(c.m_nCode, CDisplayDriver::GammaCode(c.m_nGamma));
    }
}

TEST(DriverTables, RefreshRates)
{
    // Codes are matched singly, not by range: 40 and 50 give 30 Hz, but 45 between them gives 120,
    // as does 0.
    const struct {
        uint8_t m_nCode;
        int m_nHz;
    } cases[] = {{30, 30}, {40, 30}, {50, 30}, {45, 120}, {60, 60}, {110, 60}, {120, 120}, {0, 120}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.m_nCode));
        EXPECT_EQ(c.m_nHz, CDisplayDriver::RefreshRateOfCode(c.m_nCode));
    }
}

}  // namespace
