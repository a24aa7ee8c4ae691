// display/message.cpp: effect-code lookups, colour-mode tables, random colours, record defaults
// and the counter-format check.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "display/RandomSource.h"
#include "display/message.h"

namespace {

TEST(EffectCodes, LookupsSearchTheirRangeAndFallBack)
{
    struct Case { const char* code; int entry; int exit; int hold; };
    // The defaults are themselves real effects, 0 for "INS" and 71 for "HST", so a caller cannot
    // tell an unknown code from these two. "RDM" stands in the table more than once, and each
    // lookup must return the one in its own range: 62 for entry and exit, 81 for hold.
    const Case kCases[] = {
        {"INS", 0, 0, 71},
        {"INSERT", 0, 0, 71},        // compared over the table code's length
        {"SLT", 11, 11, 71},
        {"TLR", 63, 63, 63},         // the one code of both ranges' overlap
        {"TRL", 64, 64, 64},
        {"HST", 0, 0, 71},           // hold codes are no entry or exit codes
        {"HB4", 0, 0, 79},
        {"RDM", 62, 62, 81},         // the random effect of each kind
        {"WV1", 70, 70, 70},
        {"RMB", 0, 0, 80},
        {"XYZ", 0, 0, 71},
        {"IN", 0, 0, 71},            // shorter than three characters matches nothing
        {"", 0, 0, 71},
        {"ins", 0, 0, 71},           // case counts: the default
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(c.entry, GetEntryEffectIdentifier(c.code));
        EXPECT_EQ(c.exit, GetExitEffectIdentifier(c.code));
        EXPECT_EQ(c.hold, GetHoldEffectIdentifier(c.code));
    }
    // A null code takes the same default as an unknown one.
    EXPECT_EQ(0, GetEntryEffectIdentifier(nullptr));
    EXPECT_EQ(71, GetHoldEffectIdentifier(nullptr));
}

TEST(EffectCodes, TableHasEightyTwoThreeLetterCodes)
{
    // The index is the effect id, so moving an entry changes what stored ids mean. The length
    // matters too, as lookups compare over the length of the table's code.
    for (int nId = 0; nId < kEffectCount; ++nId) {
        SCOPED_TRACE(nId);
        ASSERT_NE(nullptr, EffectCodes[nId]);
        EXPECT_EQ(3u, std::string(EffectCodes[nId]).size());
    }
    EXPECT_STREQ("INS", EffectCodes[0]);
    EXPECT_STREQ("HST", EffectCodes[71]);
    EXPECT_STREQ("RDM", EffectCodes[81]);
}

TEST(ColorValues, DepthAndModeTables)
{
    // Modes 0, 7 and 8 fall back to depth 3, the depth of mode 4.
    const uint8_t kDepthOfMode[] = {3, 15, 8, 6, 3, 2, 1, 3, 3};   // modes 0..8
    // sizeof counts bytes, which equals the number of entries only while they are uint8_t.
    for (uint32_t nMode = 0; nMode < sizeof kDepthOfMode; ++nMode) {
        SCOPED_TRACE(nMode);
        EXPECT_EQ(kDepthOfMode[nMode], color::DepthOfMode(nMode));
    }
    struct Case { uint8_t depth; uint32_t mode; };
    // Only the six real depths map back to their mode, and other depths give 0. The tables are
    // thus no full inverse: mode 0 gives depth 3, which gives mode 4.
    const Case kCases[] = {{1, 6}, {2, 5}, {3, 4}, {6, 3}, {8, 2}, {15, 1}, {0, 0}, {4, 0}, {24, 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(int(c.depth));
        EXPECT_EQ(c.mode, color::ModeOfDepth(c.depth));
    }
    // Only the top hex digit changes, from 4 to 2, and all the bits below it stay.
    EXPECT_EQ(0x2FFFFF05u, color::WithMode(0x4FFFFF05u, color::kModeTri256));
}

TEST(ColorValues, RandomColorsStayInTheirModesRange)
{
    struct Case { uint32_t mode; uint32_t low; uint32_t high; };
    // Zero is never drawn. Modes 1 to 4 also leave out the value with all bits set: 8 bits reach
    // 254 and 3 bits reach 6. Modes 5 and 6 use their highest value, 3 and 1.
    const Case kCases[] = {{1, 1, 32766}, {2, 1, 254}, {3, 1, 62}, {4, 1, 6}, {5, 1, 3}, {6, 1, 1}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.mode);
        // The fixed seed gives the same draws on each run, so the check for full coverage below
        // cannot fail by chance.
        CRandomSource random(7);
        std::set<uint32_t> seen;
        for (int i = 0; i < 5000; ++i) {
            const ColorValue n = color::RandomColor(c.mode, random);
            ASSERT_EQ(c.mode, color::ModeOf(n));
            const uint32_t v = n & color::kValueMask;
            ASSERT_GE(v, c.low);
            ASSERT_LE(v, c.high);
            seen.insert(v);
        }
        // Mode 3 has 62 values, which 5000 draws can cover. Mode 1 has 32766, more than the number
        // of draws.
        if (c.high - c.low < 100) {   // small ranges are drawn in full
            EXPECT_EQ(c.high - c.low + 1, seen.size());
        }
    }
    CRandomSource random;
    EXPECT_EQ(0u, color::RandomColor(color::kModeNone, random));
    // 9 is no colour mode and gives 0, as kModeNone does.
    EXPECT_EQ(0u, color::RandomColor(9, random));
}

TEST(ColorValues, SeededGeneratorRepeatsItsSequence)
{
    CRandomSource first(1234), second(1234);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(first.Next(), second.Next());
    // The C standard's example generator from seed 1, whatever the host's C library.
    CRandomSource standard;
    // Worked from seed 1: 1103515245 + 12345 = 1103527590, and dividing by 65536 gives 16838. A
    // different default seed or an earlier draw would break both values.
    EXPECT_EQ(16838u, standard.Next());
    EXPECT_EQ(5758u, standard.Next());
}

TEST(MessageRecords, DefaultsAndResets)
{
    CMessage message;
    EXPECT_EQ(64, message.m_Window.m_nHeight);
    EXPECT_EQ(256, message.m_Window.m_nWidth);
    // The same id that the hold lookup returns for an unknown code.
    EXPECT_EQ(71u, message.m_Window.m_nHoldEffect);
    EXPECT_EQ(kJustifyMiddle, message.m_Window.m_nVerticalJustification);
    EXPECT_EQ(71u, message.m_Frame.m_nHoldEffect);
    EXPECT_EQ(255u, message.m_Frame.m_nForegroundColor);
    EXPECT_EQ(120u, message.m_Frame.m_nEntryRate);
    EXPECT_EQ(7, message.m_TextFormat.m_nFontSize);
    EXPECT_EQ(3, message.m_TextFormat.m_nFlashOn);
    EXPECT_EQ(field::kText, message.m_nFieldKind);

    // A frame reset leaves the cache and the go-to values; only the cache handling empties it.
    CFrame& frame = message.m_Frame;
    frame.m_aImageCache[3].m_bEmpty = 0;
    frame.m_nGoTo = 5;
    frame.m_nHoldTime = 300;
    frame.Reset();
    EXPECT_EQ(0, frame.m_aImageCache[3].m_bEmpty);
    EXPECT_EQ(5, frame.m_nGoTo);
    // The hold time does return to 0, which shows that the reset ran and the two values above were
    // kept on purpose.
    EXPECT_EQ(0u, frame.m_nHoldTime);

    // An image reset keeps the id and the data length.
    CImage image;
    std::snprintf(image.m_szId, sizeof image.m_szId, "logo");
    image.m_nWidth = 4;
    image.m_nDataLength = 16;
    image.m_bEmpty = 0;
    // Because the id survives, a matching id does not prove that an entry holds an image. m_bEmpty
    // has to be checked as well.
    image.Reset();
    EXPECT_STREQ("logo", image.m_szId);
    EXPECT_EQ(16u, image.m_nDataLength);
    EXPECT_EQ(0, image.m_nWidth);
    EXPECT_EQ(1, image.m_bEmpty);
}

TEST(CounterFormats, OnlyOneIntegerConversion)
{
    struct Case { const char* format; bool safe; };
    // No conversion at all is accepted, and "%%" does not count as one. Flags, width and precision
    // are allowed. "%*d" is refused because it takes a second argument, "%ld" because it expects a
    // long, and "%" and "%5" because they end before the conversion letter. "%s%d" fails although
    // it contains one integer conversion.
    const Case kCases[] = {
        {"", true}, {"%d", true}, {"Count: %5d cars", true}, {"%05i%%", true}, {"%-3.2u", true},
        {"%x left", true}, {"100%%", true}, {"no number", true},
        {"%s", false}, {"%n", false}, {"%d%d", false}, {"%s%d", false}, {"%*d", false}, {"%ld", false},
        {"%f", false}, {"%", false}, {"%5", false}, {"%p", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(c.safe, IsSafeCounterFormat(c.format));
    }
}

}  // namespace
