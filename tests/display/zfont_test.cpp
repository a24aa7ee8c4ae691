// display/ZFont.cpp and display/ZelphFontBase.cpp: metrics and pixels of hand-built font images,
// the checks that refuse short or lying images, loading from flash, and every built-in font.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "display/BuiltinFonts.h"
#include "display/ZFont.h"
#include "tests/core/store_fixture.h"
#include "tests/support/log_reader.h"

namespace {

// A font image: glyphs as lists of column bytes (bytes per column for the height, joined).
std::vector<uint8_t> MakeFont(uint8_t nHeight, uint8_t nLineSpacing, uint8_t nCharSpacing,
                              const std::map<int, std::vector<uint8_t>>& glyphs, const std::string& sDescription = "")
{
    std::vector<uint8_t> image(fontfile::kGlyphDataOffset, 0);
    image[1] = 'Z';
    image[2] = 'F';
    image[3] = '3';
    image[4] = '1';
    std::copy(sDescription.begin(), sDescription.end(), image.begin() + fontfile::kDescriptionOffset);
    image[fontfile::kFontHeaderOffset + fontfile::kHeightOffset] = nHeight;
    image[fontfile::kFontHeaderOffset + fontfile::kLineSpacingOffset] = nLineSpacing;
    image[fontfile::kFontHeaderOffset + fontfile::kCharacterSpacingOffset] = nCharSpacing;
    for (const auto& glyph : glyphs) {
        image[fontfile::kFontHeaderOffset + fontfile::kSizesOffset + glyph.first] = uint8_t(glyph.second.size());
        image.insert(image.end(), glyph.second.begin(), glyph.second.end());
    }
    return image;
}

// 'A' is 3 columns of a 7-row font; 'B' 2 columns, '0' 4, 0xE9 1.
const std::vector<uint8_t> kSmallFont = MakeFont(7, 2, 1, {{'A', {0x7E, 0x09, 0x7E}}, {'B', {0x7F, 0x36}},
                                                           {'0', {0x3E, 0x41, 0x41, 0x3E}}, {0xE9, {0x01}}});

TEST(FontMetrics, BytesPerColumnFollowTheHeight)
{
    struct Case { uint8_t height; uint8_t bytes; };
    const Case kCases[] = {{7, 1}, {8, 1}, {9, 2}, {15, 2}, {16, 2}, {23, 3}, {31, 4}, {255, 32}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(int(c.height));
        const std::vector<uint8_t> image = MakeFont(c.height, 0, 0, {});
        CZelphFont font;
        ASSERT_EQ(1, font.LoadInternalFont(image.data(), uint32_t(image.size()), "T"));
        EXPECT_EQ(c.height, font.GetFontHeight());
        EXPECT_EQ(c.bytes, font.GetBytesHigh());
    }
}

TEST(FontMetrics, GlyphWidthsOffsetsAndPixels)
{
    CZelphFont font;
    ASSERT_EQ(1, font.LoadInternalFont(kSmallFont.data(), uint32_t(kSmallFont.size()), "SMALL"));
    EXPECT_TRUE(font.IsBuiltIn());
    EXPECT_EQ(2, font.GetLineSpacing());
    EXPECT_EQ(1, font.GetCharacterSpacing());
    EXPECT_EQ(4, font.GetFontWidth('0'));
    EXPECT_EQ(3, font.GetFontWidth('A'));
    EXPECT_EQ(0, font.GetFontWidth('C'));
    EXPECT_EQ(0, font.GetOffset('0'));
    EXPECT_EQ(4, font.GetOffset('A'));
    EXPECT_EQ(7, font.GetOffset('B'));
    EXPECT_EQ(font.GetFont('A') + 3, font.GetFont('B'));
    EXPECT_EQ(1, font.GetFontWidth(static_cast<unsigned char>('\xe9')));

    struct Case { unsigned char c; unsigned char x, y; int pixel; };
    const Case kCases[] = {
        {'B', 0, 0, 1},    // bit 0 of the first byte is the top left pixel
        {'A', 0, 0, 0}, {'A', 0, 1, 1}, {'A', 1, 0, 1}, {'A', 1, 3, 1}, {'A', 1, 1, 0},
        {'A', 3, 1, 0},    // at the width
        {'A', 0, 7, 0},    // at the height
        {'B', 1, 1, 1}, {'B', 1, 0, 0},
        {'C', 0, 0, 0},    // no glyph
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(1, char(c.c)) + " " + std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(c.pixel, font.GetPixel(c.c, c.x, c.y));
    }
    EXPECT_EQ(4, font.GetMaxGlyphWidth(ZFONT_ALL));
    EXPECT_EQ(4, font.GetMaxGlyphWidth(ZFONT_DIGITS));
    EXPECT_EQ(3, font.GetMaxGlyphWidth(ZFONT_NON_DIGITS));
}

TEST(FontMetrics, SizesNotAMultipleOfTheColumnLeaveARemainder)
{
    // A glyph of size 10 in a 15-row font is 5 columns wide; size 11 too (one byte unused).
    const std::vector<uint8_t> image = MakeFont(15, 1, 1, {{'a', std::vector<uint8_t>(10, 0xFF)},
                                                           {'b', std::vector<uint8_t>(11, 0xFF)}});
    CZelphFont font;
    ASSERT_EQ(1, font.LoadInternalFont(image.data(), uint32_t(image.size()), "T"));
    EXPECT_EQ(5, font.GetFontWidth('a'));
    EXPECT_EQ(5, font.GetFontWidth('b'));
    EXPECT_EQ(1, font.GetPixel('a', 4, 14));
    EXPECT_EQ(0, font.GetPixel('a', 5, 0));
}

TEST(FontChecks, ShortOrLyingImagesAreRefused)
{
    std::vector<uint8_t> noHeight = kSmallFont;
    noHeight[fontfile::kFontHeaderOffset + fontfile::kHeightOffset] = 0;
    std::vector<uint8_t> lying = kSmallFont;
    lying[fontfile::kFontHeaderOffset + fontfile::kSizesOffset + 'Z'] = 200;   // no data for it
    struct Case { const char* name; std::vector<uint8_t> image; int result; };
    const Case kCases[] = {
        {"whole", kSmallFont, kFontImageOk},
        {"headers only", MakeFont(7, 1, 1, {}), kFontImageOk},
        {"trailing bytes", [] { auto v = kSmallFont; v.resize(v.size() + 100); return v; }(), kFontImageOk},
        {"a glyph cut short", std::vector<uint8_t>(kSmallFont.begin(), kSmallFont.end() - 1), kFontImageTruncated},
        {"sizes beyond the data", lying, kFontImageTruncated},
        {"height 0", noHeight, kFontImageNoHeight},
        {"no font header", std::vector<uint8_t>(kSmallFont.begin(), kSmallFont.begin() + 431), kFontImageShort},
        {"empty", {}, kFontImageShort},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, CZelphFont::CheckFontImage(c.image.data(), uint32_t(c.image.size())));
        CZelphFont font;
        EXPECT_EQ(c.result == kFontImageOk ? 1 : 0,
                  font.LoadInternalFont(c.image.data(), uint32_t(c.image.size()), "T"));
        EXPECT_EQ(c.result == kFontImageOk, font.IsLoaded());
    }
}

class FontFileTest : public CStoreTest {
protected:
    static void PutFont(const char* pName, const std::vector<uint8_t>& image)
    {
        PutFile(pName, std::string(image.begin(), image.end()));
    }
};

TEST_F(FontFileTest, LoadsAFlashFontIntoItsOwnCopy)
{
    PutFont("SMALL.FNT", MakeFont(7, 2, 1, {{'A', {0x7E, 0x09, 0x7E}}}, std::string(64, 'd')));
    CZelphFont font;
    ASSERT_EQ(1, font.LoadFont("SMALL.FNT", "SMALL.FNT"));
    EXPECT_FALSE(font.IsBuiltIn());
    ASSERT_EQ(0, MonTfsUnlink("SMALL.FNT"));   // the font keeps its own copy
    EXPECT_EQ(3, font.GetFontWidth('A'));
    EXPECT_EQ(1, font.GetPixel('A', 1, 0));
    EXPECT_STREQ("SMALL.FNT", font.GetFontName());
    EXPECT_STREQ("", font.GetFontFileName());
    EXPECT_EQ(0, font.IsGraphicFont());
    EXPECT_EQ(std::string(64, 'd'), font.GetFontDesc());   // the description ends with the header
}

TEST_F(FontFileTest, MissingOrDamagedFilesLeaveTheFontAsItWas)
{
    std::vector<uint8_t> truncated = kSmallFont;
    truncated.resize(truncated.size() - 2);
    PutFont("CUT.FNT", truncated);
    CZelphFont font;
    ASSERT_EQ(1, font.LoadInternalFont(kSmallFont.data(), uint32_t(kSmallFont.size()), "SMALL"));
    EXPECT_EQ(0, font.LoadFont("NONE.FNT", "NONE.FNT"));
    EXPECT_EQ(0, font.LoadFont("CUT.FNT", "CUT.FNT"));
    EXPECT_STREQ("SMALL", font.GetFontName());
    EXPECT_EQ(4, font.GetFontWidth('0'));
    EXPECT_EQ(1, CountLogEntries(logcode::kUnreadableFile, "FONT FILE ERROR-3 CUT.FNT"));
    const std::string sLongName(150, 'N');
    PutFont("OK.FNT", kSmallFont);
    ASSERT_EQ(1, font.LoadFont("OK.FNT", sLongName.c_str()));
    EXPECT_EQ(std::string(110, 'N'), font.GetFontName());
}

// ---- The built-in fonts ----
TEST(BuiltinFonts, EachHasTheHeightSpacingCodesAndWidthPromised)
{
    struct Case { const char* name; uint8_t height; uint8_t spacing; int codes; int first; int last; uint8_t widest; };
    const Case kCases[kBuiltinFontCount] = {
        {"07X04_1.FNT", 7, 1, 149, 32, 248, 5},   {"07X06_2.FNT", 7, 1, 149, 32, 248, 7},
        {"FW07X5_1.FNT", 7, 1, 149, 32, 248, 5},  {"07GRAPH.FNT", 7, 0, 94, 32, 125, 32},
        {"08X06_2.FNT", 8, 1, 149, 32, 248, 7},   {"08X04_1.FNT", 8, 1, 149, 32, 248, 6},
        {"FW08X5_1.FNT", 8, 1, 149, 32, 248, 5},  {"15X08_2.FNT", 15, 1, 149, 32, 248, 13},
        {"15GRAPH.FNT", 15, 0, 94, 32, 125, 32},  {"16X08_2.FNT", 16, 1, 149, 32, 248, 12},
        {"FUJ23X15.FNT", 23, 2, 149, 32, 248, 22}, {"FUJ31X13.FNT", 31, 2, 149, 32, 248, 28},
        {"FW15X9_2.FNT", 15, 1, 149, 32, 248, 9},
    };
    for (int i = 0; i < kBuiltinFontCount; ++i) {
        const Case& c = kCases[i];
        const CBuiltinFontImage& image = g_aBuiltinFontImages[i];
        SCOPED_TRACE(c.name);
        ASSERT_STREQ(c.name, image.m_pName);
        CZelphFont font;
        ASSERT_EQ(1, font.LoadInternalFont(image.m_pImage, image.m_nSize, image.m_pName));
        EXPECT_EQ(c.height, font.GetFontHeight());
        EXPECT_EQ(c.spacing, font.GetCharacterSpacing());
        EXPECT_EQ(c.spacing, font.GetLineSpacing());
        EXPECT_EQ(c.widest, font.GetMaxGlyphWidth(ZFONT_ALL));
        int nCodes = 0, nFirst = 256, nLast = -1;
        for (int nCode = 0; nCode < 256; ++nCode) {
            if (font.GetFontSize(static_cast<unsigned char>(nCode)) == 0)
                continue;
            ++nCodes;
            nFirst = std::min(nFirst, nCode);
            nLast = std::max(nLast, nCode);
            // Every size is whole columns.
            EXPECT_EQ(0, font.GetFontSize(static_cast<unsigned char>(nCode)) % font.GetBytesHigh()) << nCode;
        }
        EXPECT_EQ(c.codes, nCodes);
        EXPECT_EQ(c.first, nFirst);
        EXPECT_EQ(c.last, nLast);
        for (unsigned char ch : std::string("AZ09!")) {
            int nSet = 0;
            for (unsigned x = 0; x < font.GetFontWidth(ch); ++x)
                for (unsigned y = 0; y < c.height; ++y)
                    nSet += font.GetPixel(ch, static_cast<unsigned char>(x), static_cast<unsigned char>(y));
            EXPECT_GT(nSet, 0) << ch;
        }
    }
}

TEST(BuiltinFonts, TextFontsDrawTheDegreeSignAtF8)
{
    for (int i : {0, 7, 10}) {
        const CBuiltinFontImage& image = g_aBuiltinFontImages[i];
        SCOPED_TRACE(image.m_pName);
        CZelphFont font;
        ASSERT_EQ(1, font.LoadInternalFont(image.m_pImage, image.m_nSize, image.m_pName));
        const unsigned char kDegree = 0xF8, kLatinDegree = 0xB0;
        ASSERT_EQ(font.GetFontSize(kLatinDegree), font.GetFontSize(kDegree));
        EXPECT_EQ(0, std::memcmp(font.GetFont(kLatinDegree), font.GetFont(kDegree), font.GetFontSize(kDegree)));
    }
}

}  // namespace
