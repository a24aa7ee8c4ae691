// The colour keywords of CONFIG.XML and their lookup.
#include "core/Config.h"

#include "core/J4XMLParser.h"

// Maps each colour keyword to a colour kind and depth, and finds the row whose name begins a given
// text.
const ColourKeyword kColourKeywords[kColourKeywordCount] = {
    {"RGB16M", kColourKindRgb, 24, false, false},
    {"RGB64K", kColourKindRgb, 16, true, false},
    {"RGB32K", kColourKindRgb, 15, true, false},
    {"RGB256", kColourKindRgb, 8, true, false},
    {"TRI256", kColourKindTri, 8, true, false},
    {"TRI64", kColourKindTri, 4, true, false},
    {"TRI16", kColourKindTri, 2, true, false},
    {"MONO64", kColourKindMono, 6, true, false},
    {"RGB8", kColourKindRgb, 3, true, false},
    {"TRI3", kColourKindTri, 2, true, false},
    {"MONO16", kColourKindMono, 4, true, false},
    {"MONO1", kColourKindMono, 1, true, false},
    {"AUTO", 0, 0, false, true},
};

const ColourKeyword* FindColourKeyword(const char* pText, bool bSection)
{
    // Text after the keyword is ignored: "RGB32K.NIM.J4" gives the RGB32K row, 15 bits per pixel.
    // With bSection set, RGB16M and AUTO are skipped, so those texts give null.
    for (const ColourKeyword& keyword : kColourKeywords)
        if ((keyword.m_bSection || !bSection) && MatchXmlName(pText, keyword.m_pName))
            return &keyword;
    return nullptr;
}
