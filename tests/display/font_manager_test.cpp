// display/J4ZelphFontManager.cpp: the lookup order (system font, loaded file fonts, built-in fonts
// handed out, flash files, built-in fonts), exact names, and the limit of 200 file fonts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display/J4ZelphFontManager.h"
#include "tests/core/store_fixture.h"

namespace {

// A flash font whose glyph 'A' is nColumns wide, so a test can tell it from the built-in fonts.
std::string FlashFont(uint8_t nHeight, uint8_t nColumns)
{
    std::string s(fontfile::kGlyphDataOffset, '\0');
    s[fontfile::kFontHeaderOffset + fontfile::kHeightOffset] = char(nHeight);
    s[fontfile::kFontHeaderOffset + fontfile::kSizesOffset + 'A'] = char(nColumns * ((nHeight + 7) / 8));
    s += std::string(size_t(nColumns * ((nHeight + 7) / 8)), '\x7f');
    return s;
}

class FontManagerTest : public CStoreTest {
protected:
    std::unique_ptr<CJ4ZelphFontManager> m_pManager = std::make_unique<CJ4ZelphFontManager>();
};

TEST_F(FontManagerTest, NamesResolveInTheGivenOrder)
{
    PutFile("MINE.FNT", FlashFont(9, 3));
    PutFile("16X08_2.FNT", FlashFont(16, 30));   // shadows the built-in font of that name
    struct Case { const char* name; const char* font; uint8_t height; bool builtIn; };
    const Case kCases[] = {
        {"", "07X04_1.FNT", 7, true},
        {"SYSTEM_FONT", "07X04_1.FNT", 7, true},
        {"MINE.FNT", "MINE.FNT", 9, false},
        {"16X08_2.FNT", "16X08_2.FNT", 16, false},
        {"15X08_2.FNT", "15X08_2.FNT", 15, true},
        {"15x08_2.fnt", "07X04_1.FNT", 7, true},   // names are compared exactly
        {"NOSUCH.FNT", "07X04_1.FNT", 7, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CZelphFont* pFont = m_pManager->GetZelphFont(c.name);
        ASSERT_NE(nullptr, pFont);
        EXPECT_STREQ(c.font, pFont->GetFontName());
        EXPECT_EQ(c.height, pFont->GetFontHeight());
        EXPECT_EQ(c.builtIn, pFont->IsBuiltIn());
    }
    EXPECT_EQ(30, m_pManager->GetZelphFont("16X08_2.FNT")->GetFontWidth('A'));
    EXPECT_EQ(2u, m_pManager->GetFileFontCount());
    EXPECT_EQ(m_pManager->GetZelphFont(nullptr), m_pManager->GetZelphFont(""));
}

TEST_F(FontManagerTest, FontsOnceFoundAreNotLookedUpInFlashAgain)
{
    CZelphFont* pBuiltIn = m_pManager->GetZelphFont("15X08_2.FNT");
    ASSERT_TRUE(pBuiltIn->IsBuiltIn());
    PutFile("15X08_2.FNT", FlashFont(15, 4));   // too late: the built-in font was handed out
    EXPECT_EQ(pBuiltIn, m_pManager->GetZelphFont("15X08_2.FNT"));
    PutFile("MINE.FNT", FlashFont(9, 3));
    CZelphFont* pFile = m_pManager->GetZelphFont("MINE.FNT");
    PutFile("MINE.FNT", FlashFont(12, 5));      // a later upload is not seen
    EXPECT_EQ(pFile, m_pManager->GetZelphFont("MINE.FNT"));
    EXPECT_EQ(9, pFile->GetFontHeight());
    EXPECT_EQ(1u, m_pManager->GetFileFontCount());
}

TEST_F(FontManagerTest, AfterTwoHundredFileFontsOnlyBuiltInFontsAreFound)
{
    for (int i = 0; i < 201; ++i)
        PutFile(("F" + std::to_string(i) + ".FNT").c_str(), FlashFont(8, 2));
    for (int i = 0; i < 200; ++i)
        ASSERT_FALSE(m_pManager->GetZelphFont(("F" + std::to_string(i) + ".FNT").c_str())->IsBuiltIn()) << i;
    EXPECT_EQ(200u, m_pManager->GetFileFontCount());
    EXPECT_STREQ("07X04_1.FNT", m_pManager->GetZelphFont("F200.FNT")->GetFontName());
    EXPECT_STREQ("FUJ31X13.FNT", m_pManager->GetZelphFont("FUJ31X13.FNT")->GetFontName());
    EXPECT_STREQ("F7.FNT", m_pManager->GetZelphFont("F7.FNT")->GetFontName());
}

}  // namespace
