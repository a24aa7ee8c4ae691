// tests/display/blit_test.cpp: mirrors display/render_blit.cpp and the pixel routines of
// display/Render.cpp: depth conversions, the transparent key, clipping at every edge, fills,
// inversion, masks and shifts.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "tests/display/render_fixture.h"

namespace {

// Its three bytes are equal, so a pixel of one, two or three bytes reads back as 0x5A, 0x5A5A or
// 0x5A5A5A once masked.
constexpr uint32_t kSentinel = 0x5A5A5A;   // a destination pixel that no conversion produces here

// Cuts a value to what a pixel of nBytes can hold; a size of zero is treated like one byte.
uint32_t Masked(uint32_t v, unsigned nBytes)
{
    return nBytes >= 3 ? v & 0xFFFFFF : nBytes == 2 ? v & 0xFFFF : v & 0xFF;
}

class BlitTest : public ::testing::Test {
protected:
    CTestDisplay m_Display;
    // Takes the address of m_Display. Members are built in declaration order and destroyed in
    // reverse, so the display has to stay declared before the renderer.
    CRender m_Render{&m_Display};
};

TEST_F(BlitTest, BitBltItConvertsEachDepthPair)
{
    // Where drawn is false the pair has no conversion: the call still returns 1 and the
    // destination keeps its old pixels, so the return value does not tell whether anything was
    // copied.
    struct Case { uint8_t dst; uint8_t src; uint32_t pixel; bool drawn; uint32_t expected; };
    // From 8 to 6 bits the high nibble counts: 0xF0 gives 15 << 2 = 0x3C. From 15 to 8 bits the
    // two upper fields keep their top four bits: 0x5294 holds 20 in each, and 20 >> 1 = 0xA gives
    // 0xAA. From 8 to 15 bits the nibbles move to bits 11 and 6, so 0x0F becomes 0x03C0. From 15
    // to 6 bits, bit 15 becomes the lowest bit: 0x7C00 gives 0x3E and 0xFC00 gives 0x3F.
    const Case kCases[] = {
        {1, 1, 0x01, true, 0x01}, {3, 2, 0x02, true, 0x02}, {2, 3, 0x07, true, 0x07},
        {1, 8, 0x05, false, 0}, {3, 15, 0x1234, false, 0}, {4, 8, 0x05, false, 0}, {5, 1, 0x01, false, 0},
        {6, 1, 0x01, true, 0x3F}, {6, 3, 0x06, true, 0x00}, {6, 8, 0xF0, true, 0x3C},
        {6, 15, 0xFC00, true, 0x3F}, {6, 15, 0x7C00, true, 0x3E}, {6, 6, 0x2A, true, 0x2A},
        {6, 0, 0x17, true, 0x17}, {6, 7, 0x81, true, 0x81},
        {6, 24, 0x123456, true, 0x56},   // a one-byte destination keeps the first stored byte
        {8, 1, 0x03, true, 0xFF}, {8, 2, 0x02, true, 0x0F}, {8, 3, 0x04, true, 0x00},
        {8, 6, 0x3C, true, 0xF0}, {8, 8, 0xA5, true, 0xA5}, {8, 15, 0x7FFF, true, 0xFF},
        {8, 15, 0x5294, true, 0xAA}, {8, 24, 0x123456, false, 0}, {8, 0, 0x11, false, 0},
        {15, 1, 0x01, true, 0xFC00}, {15, 3, 0x07, true, 0xFFFF}, {15, 2, 0x06, true, 0x03FF},
        {15, 6, 0x3F, true, 0xFC00}, {15, 6, 0x2A, true, 0x5400}, {15, 8, 0xF0, true, 0x7800},
        {15, 8, 0x0F, true, 0x03C0}, {15, 15, 0x1234, true, 0x1234}, {15, 24, 0x123456, false, 0},
        {24, 24, 0xABCDEF, true, 0xABCDEF}, {24, 15, 0x1234, false, 0}, {24, 8, 0x12, false, 0},
        {0, 8, 0x12, false, 0}, {7, 8, 0x12, false, 0}, {16, 15, 0x12, false, 0}, {32, 24, 0x12, false, 0},
    };
    for (const Case& c : kCases) {
        char szTrace[48];
        std::snprintf(szTrace, sizeof szTrace, "%u <- %u, 0x%X", c.dst, c.src, c.pixel);
        SCOPED_TRACE(szTrace);
        CTestImage dst(c.dst, 3, 2), src(c.src, 3, 2);
        dst.Fill(kSentinel);
        src.Fill(c.pixel);
        EXPECT_EQ(1, m_Render.BitBltIt(dst, 0, 0, 3, 2, src, 0, 0, 0, kTransparentKey));
        const uint32_t nExpected = c.drawn ? c.expected : Masked(kSentinel, dst.Bytes());
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(nExpected, dst.Get(x, y)) << x << "," << y;
    }
}

TEST_F(BlitTest, TransparentModeSkipsTheKeyedPixels)
{
    struct Case { const char* name; uint8_t dst; uint8_t src; uint32_t pixel; uint16_t key; bool skipped; uint32_t drawn; };
    // At 24 bits the low 16 bits decide, so 0xFF0421 is skipped while 0x042100, whose low half is
    // 0x2100, is drawn. Destinations of 8 and 6 bits skip the byte 0x85. A byte copied to 15 bits
    // is compared with the key as passed: 0x85 is skipped for the key 0x0085 and otherwise
    // converted, 8 << 11 plus 5 << 6 making 0x4140.
    const Case kCases[] = {
        {"15: the transparent raw pixel", 15, 15, 0x0421, kTransparentKey, true, 0},
        {"15: the key value itself is a colour", 15, 15, 0x2104, kTransparentKey, false, 0x2104},
        {"24: transparent raw", 24, 24, 0x000421, kTransparentKey, true, 0},
        {"24: any pixel with low 16 bits 0x0421", 24, 24, 0xFF0421, kTransparentKey, true, 0},
        {"24: other bytes", 24, 24, 0x042100, kTransparentKey, false, 0x042100},
        {"8 from 1-bit 0x85", 8, 1, 0x85, kTransparentKey, true, 0},
        {"8 from 8-bit 0x85", 8, 8, 0x85, kTransparentKey, true, 0},
        {"8 from 8-bit 0x84", 8, 8, 0x84, kTransparentKey, false, 0x84},
        {"6 from 6-bit 0x85", 6, 6, 0x85, kTransparentKey, true, 0},
        {"15 from a byte: 0x85 is no key", 15, 8, 0x85, kTransparentKey, false, 0x4140},
        {"15 from a byte equal to the key", 15, 8, 0x85, 0x0085, true, 0},
        {"8 from 15: the transparent raw pixel", 8, 15, 0x0421, kTransparentKey, true, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CTestImage dst(c.dst, 2, 1), src(c.src, 2, 1);
        // The value fits in one byte, so a skipped pixel reads back as 0x5A at each depth and
        // needs no masking.
        dst.Fill(0x5A);
        src.Fill(c.pixel);
        (void)m_Render.BitBltIt(dst, 0, 0, 2, 1, src, 0, 0, color::kTransparent, c.key);
        // Looking at the second pixel shows that the row goes on after a skipped or drawn first
        // one.
        EXPECT_EQ(c.skipped ? 0x5Au : c.drawn, dst.Get(1, 0));
    }
    // Opaque copies carry the transparent raw pixel like any other.
    CTestImage dst(15, 1, 1), src(15, 1, 1);
    src.Set(0, 0, 0x0421);
    (void)m_Render.BitBltIt(dst, 0, 0, 1, 1, src, 0, 0, 0, kTransparentKey);
    EXPECT_EQ(0x0421u, dst.Get(0, 0));
}

// A rectangle copied from a 10 x 6 source of distinct pixels into an 8 x 5 destination:
// the destination pixels written, as a rectangle, and the source offset they come from.
struct ClipCase {
    const char* name;
    // The destination origin, the size and the source origin, as passed to BitBltIt. The size is
    // kept signed here and converted at the call.
    int x, y, w, h, sx, sy;
    int left, top, right, bottom;   // written destination pixels [left, right) x [top, bottom)
    int dx, dy;                     // source pixel = destination pixel + (dx, dy)
};

// Cutting an edge has to move the other image by the same amount. With x = -3 and width 10, three
// columns are lost: destination columns 0 to 6 remain and column 0 takes source column 3. With x =
// 1 and source x = -2, writing starts at column 3 with source column 0, hence dx = -3. Rows that
// draw nothing have an empty rectangle of zeros.
const ClipCase kBitBltClips[] = {
    {"inside", 2, 1, 3, 2, 4, 3, 2, 1, 5, 3, 2, 2},
    {"negative x shortens the width", -3, 0, 10, 2, 0, 0, 0, 0, 7, 2, 3, 0},
    {"negative y shortens the height", 0, -2, 2, 4, 0, 1, 0, 0, 2, 2, 0, 3},
    {"right edge", 6, 0, 5, 1, 0, 0, 6, 0, 8, 1, -6, 0},
    {"bottom edge", 0, 4, 1, 3, 0, 0, 0, 4, 1, 5, 0, -4},
    {"source right edge", 0, 0, 5, 1, 8, 0, 0, 0, 2, 1, 8, 0},
    {"source bottom edge", 0, 0, 1, 3, 0, 5, 0, 0, 1, 1, 0, 5},
    {"negative source x moves the destination", 1, 0, 4, 1, -2, 0, 3, 0, 5, 1, -3, 0},
    {"negative source y", 0, 1, 1, 3, 0, -1, 0, 2, 1, 4, 0, -2},
    {"origin right of the destination", 8, 0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0},
    {"origin below the destination", 0, 5, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0},
    {"source origin beyond the source", 0, 0, 2, 2, 10, 0, 0, 0, 0, 0, 0, 0},
    {"far left", -20, 0, 10, 2, 0, 0, 0, 0, 0, 0, 0, 0},
    {"no width", 1, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0},
};

TEST_F(BlitTest, BitBltItClipsAtEveryEdge)
{
    for (const ClipCase& c : kBitBltClips) {
        SCOPED_TRACE(c.name);
        CTestImage dst(8, 8, 5), src(8, 10, 6);
        // The values run from 1 to 1 + 9 + 80 = 90. They fit in a byte, differ from one another
        // because a row is shorter than 16, and are never 0, which stands for an unwritten pixel.
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 10; ++x)
                src.Set(x, y, uint32_t(1 + x + 16 * y));
        EXPECT_EQ(1, m_Render.BitBltIt(dst, c.x, c.y, unsigned(c.w), unsigned(c.h), src, c.sx, c.sy, 0, kTransparentKey));
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 8; ++x) {
                const bool bWritten = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                EXPECT_EQ(bWritten ? uint32_t(1 + (x + c.dx) + 16 * (y + c.dy)) : 0u, dst.Get(x, y)) << x << "," << y;
            }
        }
    }
}

TEST_F(BlitTest, CopiesWithinOneImageOverlapSafely)
{
    // The order of copying matters because source and destination share pixels. Moving down, rows
    // abc, efg and ijk must land one row lower; copied from the top without care, abc would
    // overwrite efg before it was read and then repeat. Moving right has the same problem within a
    // row, where a would spread over the whole block.
    struct Case { const char* name; int x, y, sx, sy; const char* expected; };
    // A 4 x 4 image whose pixel at (x, y) is 'a' + 4y + x; the 3 x 3 block at (sx, sy) moves.
    const Case kCases[] = {
        {"down", 0, 1, 0, 0, "abcdabchefglijkp"},
        {"up", 0, 0, 0, 1, "efgdijkhmnolmnop"},
        {"right", 1, 0, 0, 0, "aabceefgiijkmnop"},
        {"left", 0, 0, 1, 0, "bcddfghhjkllmnop"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CTestImage image(15, 4, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                image.Set(x, y, uint32_t('a' + 4 * y + x));
        (void)m_Render.BitBltIt(image, c.x, c.y, 3, 3, image, c.sx, c.sy, 0, kTransparentKey);
        std::string pixels;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                pixels += char(image.Get(x, y));
        EXPECT_EQ(c.expected, pixels);
    }
}

TEST_F(BlitTest, PatBltItConvertsColoursToEachDepth)
{
    // The expected bytes are given in the order they are stored, lowest first, so the length of
    // the list is also the pixel size.
    struct Case { uint8_t depth; uint32_t color; std::vector<uint8_t> bytes; };
    // The top hexadecimal digit of a colour selects how the rest is read. With 3 the low six bits
    // count: 63 at 24 bits gives 63 << 2 = 0xFC in the last byte. With 4 there is one bit per
    // channel: 5 at 15 bits sets the first and third, giving 0xFC1F, stored as 1F FC. Fills and
    // copies convert separately: the six-bit value 0x3F fills a 15-bit image with 0x7C00, but
    // BitBltIt copies it as 0xFC00.
    const Case kCases[] = {
        {24, color::kFullOn, {0xFF, 0xFF, 0xFF}}, {24, color::kTransparent, {0x21, 0x04, 0x00}},
        {24, color::kOff, {0, 0, 0}}, {24, 0x30000000u | 63, {0x00, 0x00, 0xFC}},
        {24, 0x200000F0u, {0x00, 0x00, 0xF0}}, {24, 0x10007C00u, {0x00, 0x7C, 0x00}},   // RGB32K: unchanged
        {24, 0x40000006u, {0xFF, 0xFF, 0x00}}, {24, 0x00ABCDEFu, {0xEF, 0xCD, 0xAB}},
        {15, 0x40000005u, {0x1F, 0xFC}}, {15, 0x200000F0u, {0x00, 0x78}}, {15, color::kFullOn, {0xFF, 0xFF}},
        {15, color::kTransparent, {0x21, 0x04}}, {15, 0x3000003Fu, {0x00, 0x7C}}, {15, 0x10012345u, {0x45, 0x23}},
        {15, 0x00012345u, {0x45, 0x23}}, {15, 0x60000001u, {0x00, 0xFC}},
        {8, 0x40000005u, {0xF0}}, {8, 0x40000003u, {0xFF}}, {8, 0x10007FFFu, {0xFF}}, {8, 0x3000003Cu, {0xF0}},
        {8, 0x200000ABu, {0xAB}}, {8, color::kTransparent, {0x85}}, {8, color::kFullOn, {0xFF}},
        {6, 0x40000005u, {0x3F}}, {6, 0x10007C00u, {0x3E}}, {6, 0x200000F0u, {0x3C}}, {6, 0x3000002Au, {0x2A}},
        {6, color::kFullOn, {0x3F}}, {6, color::kTransparent, {0x85}},
        {3, color::kFullOn, {0x07}}, {3, 0x40000005u, {0x05}}, {1, color::kTransparent, {0x85}},
        {2, 0x200000ABu, {0xAB}},
    };
    for (const Case& c : kCases) {
        char szTrace[40];
        std::snprintf(szTrace, sizeof szTrace, "depth %u, 0x%08X", c.depth, c.color);
        SCOPED_TRACE(szTrace);
        CTestImage image(c.depth, 3, 2);
        EXPECT_EQ(1, m_Render.PatBltIt(image, 1, 1, 1, 1, c.color));
        std::vector<uint8_t> expected(image.Pixels().size(), 0);
        // Pixel (1, 1) of a 3-pixel row is number 4, and rows follow each other without padding,
        // so at 24 bits it starts at byte 12. Comparing the whole buffer also catches a write
        // outside that pixel.
        const size_t nAt = (1 * 3 + 1) * c.bytes.size();
        std::copy(c.bytes.begin(), c.bytes.end(), expected.begin() + long(nAt));
        EXPECT_EQ(expected, image.Pixels());
    }
}

TEST_F(BlitTest, PatBltItClipsAtEveryEdge)
{
    struct Case { const char* name; int x, y, w, h; int left, top, right, bottom; };
    // The width is passed as unsigned, so the row with x = -3 and width 2 matters: subtracting 3
    // from 2 would wrap to a huge width, while the expected result is that nothing is drawn.
    const Case kCases[] = {
        {"inside", 1, 1, 2, 2, 1, 1, 3, 3},
        {"negative x, width 10", -3, 0, 10, 1, 0, 0, 7, 1},
        {"negative x wider than the width", -3, 0, 2, 1, 0, 0, 0, 0},
        {"negative y", 0, -1, 1, 3, 0, 0, 1, 2},
        {"right edge", 7, 0, 5, 1, 7, 0, 8, 1},
        {"bottom edge", 0, 4, 1, 9, 0, 4, 1, 5},
        {"beyond the right", 8, 0, 1, 1, 0, 0, 0, 0},
        {"beyond the bottom", 0, 5, 1, 1, 0, 0, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CTestImage image(8, 8, 5);
        (void)m_Render.PatBltIt(image, c.x, c.y, unsigned(c.w), unsigned(c.h), color::kFullOn);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(x >= c.left && x < c.right && y >= c.top && y < c.bottom ? 0xFFu : 0u, image.Get(x, y))
                    << x << "," << y;
    }
}

TEST_F(BlitTest, InvertComplementsEveryByteAndTwiceRestores)
{
    for (uint8_t nDepth : {uint8_t(1), uint8_t(8), uint8_t(15), uint8_t(24)}) {
        SCOPED_TRACE(int(nDepth));
        CTestImage image(nDepth, 4, 3);
        // Each pixel gets a different multiple of 0x10203, so a byte taken from a neighbouring
        // pixel would show.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                image.Set(x, y, uint32_t(0x10203 * (x + 4 * y)));
        const std::vector<uint8_t> before = image.Pixels();
        (void)m_Render.PatBltIt(image, 1, 1, 2, 1, color::kInvert);
        for (size_t i = 0; i < before.size(); ++i) {
            const size_t nPixel = i / image.Bytes();
            // The rectangle at (1, 1), two pixels wide, in a 4-pixel row covers pixels 1 * 4 + 1 =
            // 5 and 6. Inside it whole bytes are complemented, also at 1 bit, where a pixel still
            // occupies a byte.
            const bool bInside = nPixel == 5 || nPixel == 6;
            EXPECT_EQ(bInside ? uint8_t(~before[i]) : before[i], image.Pixels()[i]) << i;
        }
        (void)m_Render.PatBltIt(image, 1, 1, 2, 1, color::kInvert);
        EXPECT_EQ(before, image.Pixels());
    }
}

TEST_F(BlitTest, NoImageDrawsNothing)
{
    // Depth 0 stands for an image without a drawable format, though its buffer has one byte per
    // pixel, 8 in all. The source is filled with a non-zero value so that a stray copy would be
    // seen there.
    CTestImage none(0, 4, 2), src(8, 4, 2);
    src.Fill(0x12);
    EXPECT_EQ(1, m_Render.BitBltIt(none, 0, 0, 4, 2, src, 0, 0, 0, kTransparentKey));
    EXPECT_EQ(1, m_Render.PatBltIt(none, 0, 0, 4, 2, color::kFullOn));
    EXPECT_EQ(1, m_Render.MaskBltIt(none, 0, 0, 4, 2, src, 0, 0, src, 0, 0, 0));
    EXPECT_EQ(1, m_Render.ShiftBltIt(none, 0, 0, 4, 2, 1, kShiftLeft));
    EXPECT_EQ(std::vector<uint8_t>(8, 0), none.Pixels());
    // Null images are accepted as well and give the same result of 1, so callers cannot use it to
    // detect that nothing was drawn.
    EXPECT_EQ(1, m_Render.BitBltIt(nullptr, 0, 0, 4, 2, nullptr, 0, 0, 0, kTransparentKey));
    EXPECT_EQ(1, m_Render.PatBltIt(nullptr, 0, 0, 4, 2, color::kFullOn));
}

// A mask image: one 16-bit word per row, stored first byte high.
class CMask {
public:
    // The width field is stored as given and is not a pixel count: the tests pass 1 for an 8-pixel
    // pattern and 2 for a 16-pixel one, while a row takes two bytes in both cases. m_Image points
    // into m_Bytes, so the vector must not be resized later, and a copied CMask would still point
    // at the bytes of the first.
    CMask(uint16_t nWidthField, std::vector<uint16_t> words) : m_Bytes(words.size() * 2)
    {
        for (size_t i = 0; i < words.size(); ++i) {
            m_Bytes[2 * i] = uint8_t(words[i] >> 8);
            m_Bytes[2 * i + 1] = uint8_t(words[i]);
        }
        m_Image.m_nBitsPerPixel = 16;
        m_Image.m_nWidth = nWidthField;
        m_Image.m_nHeight = uint16_t(words.size());
        m_Image.m_pPixels = m_Bytes.data();
    }
    // Lets a test pass the mask directly where a CImage pointer is expected; the pointer is valid
    // as long as this object lives.
    operator CImage*() { return &m_Image; }

private:
    std::vector<uint8_t> m_Bytes;
    CImage m_Image;
};

// The rows of the destination as '#' (copied from the source) and '.' (left).
std::vector<std::string> CopiedArt(const CTestImage& dst, int nWidth, int nHeight)
{
    std::vector<std::string> rows;
    for (int y = 0; y < nHeight; ++y) {
        std::string row;
        // This relies on a destination that starts as zeros and a source without zero pixels,
        // since a copied zero would look like an untouched one.
        for (int x = 0; x < nWidth; ++x)
            row += dst.Get(x, y) == 0 ? '.' : '#';
        rows.push_back(row);
    }
    return rows;
}

TEST_F(BlitTest, MaskBltItCopiesThroughTheTiledPattern)
{
    struct Case {
        const char* name;
        uint8_t depth;
        uint16_t widthField;
        std::vector<uint16_t> words;
        int x, y, w, h, sy;
        int srcWidth, srcHeight;
        // The length of the first string sets how many columns are compared, so rows written with
        // 10 characters leave columns 10 to 17 unchecked.
        std::vector<std::string> expected;   // 18 x 3 destination
    };
    // Bit 0 belongs to column 0, and the pattern is tiled by the column of the image, not of the
    // rectangle: with x = 2 the word 0x0004 still selects column 2. A 16-pixel pattern of 0x8001
    // selects columns 0 and 15, then 16 where it starts again. Rows take the words in turn, so
    // with two words the third row uses the first again. The source is not tiled: copying ends at
    // its last row and column.
    const std::vector<Case> kCases = {
        {"8-pixel pattern, 8 bits", 8, 1, {0x00A5}, 0, 0, 18, 1, 0, 18, 3,
         {"#.#..#.##.#..#.##.", "..................", ".................."}},
        {"8-pixel pattern, 15 bits", 15, 1, {0x00A5}, 0, 0, 18, 1, 0, 18, 3,
         {"#.#..#.##.#..#.##.", "..................", ".................."}},
        {"8-pixel pattern, 24 bits: the same byte order", 24, 1, {0x00A5}, 0, 0, 18, 1, 0, 18, 3,
         {"#.#..#.##.#..#.##.", "..................", ".................."}},
        {"16-pixel pattern by image column", 8, 2, {0x8001}, 0, 0, 18, 1, 0, 18, 3,
         {"#..............##.", "..................", ".................."}},
        {"rows repeat the pattern", 8, 1, {0x0004, 0x0008}, 2, 0, 4, 3, 0, 18, 3,
         {"..#.......", "...#......", "..#......."}},
        {"source rows stop at its height", 8, 1, {0x00FF}, 0, 0, 4, 3, 1, 18, 3,
         {"####......", "####......", ".........."}},
        {"a narrower source: its own columns only", 8, 1, {0x00FF}, 0, 0, 18, 2, 0, 5, 3,
         {"#####.....", "#####.....", ".........."}},
        {"negative x shortens the width", 8, 1, {0x00FF}, -3, 0, 5, 1, 0, 18, 3,
         {"##........", "..........", ".........."}},
        {"negative y moves the source rows", 8, 1, {0x00FF}, 0, -1, 2, 3, 0, 18, 3,
         {"##........", "##........", ".........."}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CTestImage dst(c.depth, 18, 3), src(c.depth, uint16_t(c.srcWidth), uint16_t(c.srcHeight));
        // Each byte of this value is non-zero, so a copied pixel is visible to CopiedArt at 8, 15
        // and 24 bits alike.
        src.Fill(0x010101);
        CMask mask(c.widthField, c.words);
        EXPECT_EQ(1, m_Render.MaskBltIt(dst, c.x, c.y, unsigned(c.w), unsigned(c.h), src, 0, c.sy, mask, 0, 0, 0));
        const int nWidth = int(c.expected[0].size());
        EXPECT_EQ(c.expected, CopiedArt(dst, nWidth, 3));
    }
}

TEST_F(BlitTest, MaskBltItReadsTheSourceRowAtTheSourceOrigin)
{
    // The source is taller than the destination, and a pixel's high digit names its row and the
    // low digit its column. With source row 2 as the origin, destination (1, 0) must read 0x21 and
    // (3, 1) must read 0x33.
    CTestImage dst(8, 4, 2), src(8, 4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            src.Set(x, y, uint32_t(0x10 * y + x));
    CMask mask(1, {0x00FF});
    (void)m_Render.MaskBltIt(dst, 0, 0, 4, 2, src, 0, 2, mask, 0, 0, 0);
    EXPECT_EQ(0x21u, dst.Get(1, 0));
    EXPECT_EQ(0x33u, dst.Get(3, 1));
}

TEST_F(BlitTest, ShiftBltItMovesAndClearsToTransparent)
{
    // Shifting left by 3 moves d to j to the front and clears the three columns that become free.
    // An amount of the full width or more clears the rectangle and stops at its edges, even for
    // 40. A direction that is neither left nor right, here 4, changes nothing and clears nothing
    // either.
    struct Case { const char* name; uint8_t depth; unsigned amount; unsigned char direction; std::vector<std::string> expected; };
    // A 10 x 3 rectangle at (1, 1) of a 12 x 5 image of the letters a.. by column, rows by digit;
    // 't' marks the transparent raw pixel.
    const std::vector<Case> kCases = {
        {"left by 3", 8, 3, kShiftLeft, {"............", ".defghijttt.", ".defghijttt.", ".defghijttt.", "............"}},
        {"left by 0", 8, 0, kShiftLeft, {"............", ".abcdefghij.", ".abcdefghij.", ".abcdefghij.", "............"}},
        {"left by the width", 8, 10, kShiftLeft, {"............", ".tttttttttt.", ".tttttttttt.", ".tttttttttt.", "............"}},
        {"right by 2, 15 bits", 15, 2, kShiftRight, {"............", ".ttabcdefgh.", ".ttabcdefgh.", ".ttabcdefgh.", "............"}},
        {"right by more than the width", 24, 40, kShiftRight, {"............", ".tttttttttt.", ".tttttttttt.", ".tttttttttt.", "............"}},
        {"other direction", 8, 3, 4, {"............", ".abcdefghij.", ".abcdefghij.", ".abcdefghij.", "............"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CTestImage image(c.depth, 12, 5);
        // The one-pixel border keeps its zeros, so a shift that leaves the rectangle shows up as
        // something other than a dot.
        for (int y = 1; y < 4; ++y)
            for (int x = 1; x < 11; ++x)
                image.Set(x, y, uint32_t('a' + x - 1));
        EXPECT_EQ(1, m_Render.ShiftBltIt(image, 1, 1, 10, 3, c.amount, c.direction));
        // The cleared pixel depends on the depth: one byte 0x85 at 8 bits, and 0x0421 at 15 and 24
        // bits. Neither value can be mistaken for the letters a to j.
        const uint32_t nTransparent = c.depth == 8 ? 0x85 : 0x0421;
        std::vector<std::string> rows;
        for (int y = 0; y < 5; ++y) {
            std::string row;
            for (int x = 0; x < 12; ++x) {
                const uint32_t v = image.Get(x, y);
                row += v == 0 ? '.' : v == nTransparent ? 't' : char(v);
            }
            rows.push_back(row);
        }
        EXPECT_EQ(c.expected, rows);
    }
}

TEST_F(BlitTest, ShiftBltItMovesRowsByOneAndClearsTheAmount)
{
    // Vertically the amount sets how many rows are cleared, not how far they move. Rows 1 to 4
    // hold b, c, d, e; up with amount 2 moves them by one to c, d, e, and then the last two rows
    // are cleared, leaving c, d, t, t. An amount of 9 clears the four rows and must leave a and f
    // alone.
    struct Case { const char* name; unsigned amount; unsigned char direction; std::string expected; };
    // Column 1 of a 3 x 6 image, rows 0..5 holding a..f; the rectangle covers rows 1 to 4.
    const Case kCases[] = {
        {"up by 1", 1, kShiftUp, "acdetf"},
        {"up, amount 2: still one row, two cleared", 2, kShiftUp, "acdttf"},
        {"down by 1", 1, kShiftDown, "atbcdf"},
        {"down, amount beyond the height stays inside", 9, kShiftDown, "attttf"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CTestImage image(8, 3, 6);
        for (int y = 0; y < 6; ++y)
            image.Set(1, y, uint32_t('a' + y));
        (void)m_Render.ShiftBltIt(image, 1, 1, 1, 4, c.amount, c.direction);
        std::string column;
        // At 8 bits the transparent pixel is 0x85, shown as t; the other values are the letters
        // stored above.
        for (int y = 0; y < 6; ++y)
            column += image.Get(1, y) == 0x85 ? 't' : char(image.Get(1, y));
        EXPECT_EQ(c.expected, column);
    }
}

TEST_F(BlitTest, RowsAndColumnsOfTheTestPatterns)
{
    // The four methods share one signature, so a pointer to member lets a single loop run them.
    struct Case { const char* name; void (CRender::*pfn)(CImage*, unsigned long); std::vector<std::string> expected; };
    // Rows and columns are counted from 0, so the even patterns include the first one and the odd
    // patterns leave it blank.
    const std::vector<Case> kCases = {
        {"odd rows", &CRender::SetOddRows, {"....", "####", "....", "####", "...."}},
        {"even rows", &CRender::SetEvenRows, {"####", "....", "####", "....", "####"}},
        {"odd columns", &CRender::SetOddColumns, {".#.#", ".#.#", ".#.#", ".#.#", ".#.#"}},
        {"even columns", &CRender::SetEvenColumns, {"#.#.", "#.#.", "#.#.", "#.#.", "#.#."}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CTestImage image(15, 4, 5);
        (m_Render.*c.pfn)(image, color::kFullOn);
        // At 15 bits kFullOn is stored as 0xFFFF, which is therefore the pixel value Art has to
        // look for.
        EXPECT_EQ(c.expected, image.Art(0xFFFF));
    }
}

}  // namespace
