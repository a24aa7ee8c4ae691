// display/effect_blend.cpp: the mask and blend effects. Coalesce and the kaleidoscopes add pixels
// of the new picture through a growing bit pattern, one pattern per position, so the new picture
// accumulates over the steps. The fade and the gradient transitions move the colour channels of
// the old picture a fraction of the way towards the new one at every advance.
#include <cstddef>
#include <cstdint>

#include "display/Effect.h"
#include "display/render_internal.h"

namespace {

using render::CRect;

// ---- Mask effects ----

// One row of a mask as MaskBltIt reads it: a 16-bit word stored high byte first, so the tables
// read the same on either byte order. An 8-pixel pattern uses the low byte only.
struct SMaskWord {
    uint8_t nHigh, nLow;
};
constexpr unsigned kMaskRows16 = 16;

// A set of patterns, one per position (the pattern of position p is (p - 1) modulo 16, then
// modulo the set's size so a position outside the steps never reads past the table).
struct SPatternSet {
    const SMaskWord* pWords;   // nPatterns x nRows words
    unsigned nPatterns;
    unsigned nRows;            // 8 or 16 rows per pattern
    bool bWide;                // 16 pixels across, else 8
};

// 8-pixel patterns: the row byte sits in the low byte.
#define J4_ROW8(b) {0x00, 0x##b}
#define J4_NARROW(a, b, c, d, e, f, g, h) \
    J4_ROW8(a), J4_ROW8(b), J4_ROW8(c), J4_ROW8(d), J4_ROW8(e), J4_ROW8(f), J4_ROW8(g), J4_ROW8(h)
// The diagonal runs as a 16-pixel pattern whose two bytes per row are equal.
#define J4_ROW88(b) {0x##b, 0x##b}
#define J4_DOUBLED(a, b, c, d, e, f, g, h) \
    J4_ROW88(a), J4_ROW88(b), J4_ROW88(c), J4_ROW88(d), J4_ROW88(e), J4_ROW88(f), J4_ROW88(g), J4_ROW88(h)
// 16-pixel patterns: one word per row.
#define J4_ROW16(w) {uint8_t(0x##w >> 8), uint8_t(0x##w & 0xFF)}
#define J4_WIDE(a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p)                                          \
    J4_ROW16(a), J4_ROW16(b), J4_ROW16(c), J4_ROW16(d), J4_ROW16(e), J4_ROW16(f), J4_ROW16(g), J4_ROW16(h), \
        J4_ROW16(i), J4_ROW16(j), J4_ROW16(k), J4_ROW16(l), J4_ROW16(m), J4_ROW16(n), J4_ROW16(o), J4_ROW16(p)

// Pattern 15 ends in 02 where pattern 6 ends in 08; the coalesce keeps it, as shipped signs draw it.
constexpr SMaskWord kCoalesce[] = {
    J4_NARROW(02, 10, 08, 40, 01, 04, 80, 20), J4_NARROW(01, 02, 80, 20, 08, 10, 40, 04),
    J4_NARROW(20, 04, 01, 80, 20, 80, 08, 40), J4_NARROW(80, 08, 40, 01, 04, 08, 01, 10),
    J4_NARROW(04, 20, 04, 08, 80, 20, 04, 80), J4_NARROW(08, 01, 10, 04, 02, 40, 10, 02),
    J4_NARROW(40, 80, 02, 10, 40, 02, 20, 08), J4_NARROW(10, 40, 20, 02, 10, 01, 02, 01),
    J4_NARROW(01, 02, 80, 20, 08, 10, 40, 04), J4_NARROW(80, 08, 40, 01, 04, 08, 01, 10),
    J4_NARROW(08, 01, 10, 04, 02, 40, 10, 02), J4_NARROW(10, 40, 20, 02, 10, 01, 02, 01),
    J4_NARROW(02, 10, 08, 40, 01, 04, 80, 20), J4_NARROW(20, 04, 01, 80, 20, 80, 08, 40),
    J4_NARROW(04, 20, 04, 08, 80, 20, 04, 80), J4_NARROW(40, 80, 02, 10, 40, 02, 20, 02),
};

// The last pattern is empty: the final position adds nothing.
constexpr SMaskWord kSmallDiamond[] = {
    J4_NARROW(00, 00, 00, 18, 18, 00, 00, 00), J4_NARROW(00, 00, 18, 3C, 3C, 18, 00, 00),
    J4_NARROW(00, 18, 3C, 7E, 7E, 3C, 18, 00), J4_NARROW(18, 3C, 7E, FF, FF, 7E, 3C, 18),
    J4_NARROW(3C, 7E, FF, FF, FF, FF, 7E, 3C), J4_NARROW(7E, FF, FF, FF, FF, FF, FF, 7E),
    J4_NARROW(FF, FF, FF, FF, FF, FF, FF, FF), J4_NARROW(00, 00, 00, 00, 00, 00, 00, 00),
};

constexpr SMaskWord kSpiral[] = {
    J4_NARROW(00, 00, 00, 00, 30, 30, 00, 00), J4_NARROW(00, 00, 00, 00, 3C, 3C, 00, 00),
    J4_NARROW(00, 00, 0C, 0C, 3C, 3C, 00, 00), J4_NARROW(00, 00, 3C, 3C, 3C, 3C, 00, 00),
    J4_NARROW(00, 00, FC, FC, 3C, 3C, 00, 00), J4_NARROW(00, 00, FC, FC, FC, FC, 00, 00),
    J4_NARROW(00, 00, FC, FC, FC, FC, C0, C0), J4_NARROW(00, 00, FC, FC, FC, FC, F0, F0),
    J4_NARROW(00, 00, FC, FC, FC, FC, FC, FC), J4_NARROW(00, 00, FC, FC, FC, FC, FF, FF),
    J4_NARROW(00, 00, FC, FC, FF, FF, FF, FF), J4_NARROW(00, 00, FF, FF, FF, FF, FF, FF),
    J4_NARROW(03, 03, FF, FF, FF, FF, FF, FF), J4_NARROW(0F, 0F, FF, FF, FF, FF, FF, FF),
    J4_NARROW(3F, 3F, FF, FF, FF, FF, FF, FF), J4_NARROW(FF, FF, FF, FF, FF, FF, FF, FF),
};

constexpr SMaskWord kZigZag[] = {
    J4_NARROW(00, 00, 00, 00, 00, 00, C0, C0), J4_NARROW(00, 00, 00, 00, 00, 00, F0, F0),
    J4_NARROW(00, 00, 00, 00, 00, 00, FC, FC), J4_NARROW(00, 00, 00, 00, 00, 00, FF, FF),
    J4_NARROW(00, 00, 00, 00, 03, 03, FF, FF), J4_NARROW(00, 00, 00, 00, 0F, 0F, FF, FF),
    J4_NARROW(00, 00, 00, 00, 3F, 3F, FF, FF), J4_NARROW(00, 00, 00, 00, FF, FF, FF, FF),
    J4_NARROW(00, 00, C0, C0, FF, FF, FF, FF), J4_NARROW(00, 00, F0, F0, FF, FF, FF, FF),
    J4_NARROW(00, 00, FC, FC, FF, FF, FF, FF), J4_NARROW(00, 00, FF, FF, FF, FF, FF, FF),
    J4_NARROW(03, 03, FF, FF, FF, FF, FF, FF), J4_NARROW(0F, 0F, FF, FF, FF, FF, FF, FF),
    J4_NARROW(3F, 3F, FF, FF, FF, FF, FF, FF), J4_NARROW(FF, FF, FF, FF, FF, FF, FF, FF),
};

constexpr SMaskWord kDiagonal[] = {
    J4_DOUBLED(01, 02, 04, 08, 10, 20, 40, 80), J4_DOUBLED(03, 06, 0C, 18, 30, 60, C0, 81),
    J4_DOUBLED(07, 0E, 1C, 38, 70, E0, C1, 83), J4_DOUBLED(0F, 1E, 3C, 78, F0, E1, C3, 87),
    J4_DOUBLED(1F, 3E, 7C, F8, F1, E3, C7, 8F), J4_DOUBLED(3F, 7E, FC, F9, F3, E7, CF, 9F),
    J4_DOUBLED(7F, FE, FD, FB, F7, EF, DF, BF), J4_DOUBLED(FF, FF, FF, FF, FF, FF, FF, FF),
};

constexpr SMaskWord kLargeDiamond[] = {
    J4_WIDE(0000, 0000, 0000, 0000, 0000, 0180, 03C0, 07E0, 07E0, 03C0, 0180, 0000, 0000, 0000, 0000, 0000),
    J4_WIDE(0000, 0000, 0000, 0000, 0180, 03C0, 07E0, 0FF0, 0FF0, 07E0, 03C0, 0180, 0000, 0000, 0000, 0000),
    J4_WIDE(0000, 0000, 0000, 0180, 03C0, 07E0, 0FF0, 1FF8, 1FF8, 0FF0, 07E0, 03C0, 0180, 0000, 0000, 0000),
    J4_WIDE(0000, 0000, 0180, 03C0, 07E0, 0FF0, 1FF8, 3FFC, 3FFC, 1FF8, 0FF0, 07E0, 03C0, 0180, 0000, 0000),
    J4_WIDE(0000, 0180, 03C0, 07E0, 0FF0, 1FF8, 3FFC, 7FFE, 7FFE, 3FFC, 1FF8, 0FF0, 07E0, 03C0, 0180, 0000),
    J4_WIDE(0180, 03C0, 07E0, 0FF0, 1FF8, 3FFC, 7FFE, FFFF, FFFF, 7FFE, 3FFC, 1FF8, 0FF0, 07E0, 03C0, 0180),
    J4_WIDE(03C0, 07E0, 0FF0, 1FF8, 3FFC, 7FFE, FFFF, FFFF, FFFF, FFFF, 7FFE, 3FFC, 1FF8, 0FF0, 07E0, 03C0),
    J4_WIDE(07E0, 0FF0, 1FF8, 3FFC, 7FFE, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, 7FFE, 3FFC, 1FF8, 0FF0, 07E0),
    J4_WIDE(0FF0, 1FF8, 3FFC, 7FFE, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, 7FFE, 3FFC, 1FF8, 0FF0),
    J4_WIDE(1FF8, 3FFC, 7FFE, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, 7FFE, 3FFC, 1FF8),
    J4_WIDE(3FFC, 7FFE, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, 7FFE, 3FFC),
    J4_WIDE(7FFE, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, 7FFE),
    J4_WIDE(FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF),
    J4_WIDE(FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF, FFFF),
    J4_WIDE(0000, 0000, 0000, 1818, 1818, 0000, 0000, 0000, 0000, 0000, 1818, 3C3C, 3C3C, 1818, 0000, 0000),
    J4_WIDE(0000, 1818, 3C3C, 7E7E, 7E7E, 3C3C, 1818, 0000, 1818, 3C3C, 7E7E, FFFF, FFFF, 7E7E, 3C3C, 1818),
};

#undef J4_ROW8
#undef J4_NARROW
#undef J4_ROW88
#undef J4_DOUBLED
#undef J4_ROW16
#undef J4_WIDE

template <size_t N>
constexpr SPatternSet Patterns(const SMaskWord (&aWords)[N], unsigned nRows, bool bWide)
{
    return SPatternSet{aWords, unsigned(N) / nRows, nRows, bWide};
}

// The mask image's width field that MaskBltIt reads as "16 pixels across".
constexpr uint16_t kWideMaskWidth = 2, kNarrowMaskWidth = 1;
constexpr unsigned kPatternCycle = 16;

void MaskStep(CEffect& effect, const SPatternSet& set, unsigned x, unsigned y, unsigned h, unsigned w, unsigned pos,
              CImage* output, CImage* compose)
{
    // Unsigned on purpose: position 0 wraps to pattern 15 rather than to a negative index.
    const unsigned nPattern = ((pos - 1u) % kPatternCycle) % set.nPatterns;
    SMaskWord aRows[kMaskRows16];
    for (unsigned r = 0; r < set.nRows; ++r)
        aRows[r] = set.pWords[nPattern * set.nRows + r];
    CImage mask;
    mask.m_nBitsPerPixel = 1;
    mask.m_nBytesPerPixel = 1;
    mask.m_nWidth = set.bWide ? kWideMaskWidth : kNarrowMaskWidth;
    mask.m_nHeight = uint16_t(set.nRows);
    mask.m_bEmpty = 0;
    mask.m_pPixels = &aRows[0].nHigh;
    mask.m_nDataLength = uint32_t(sizeof aRows[0] * set.nRows);
    (void)effect.MaskBltIt(output, int(x), int(y), w, h, compose, int(x), int(y), &mask, 0, 0, 0);
}

// ---- Blend effects ----

// How a depth's pixel splits into channels that blend separately.
struct SChannels {
    unsigned nBytes;   // of a pixel
    unsigned nCount;
    unsigned aShift[3];
    uint32_t nMask;   // of one channel, after the shift
};
constexpr SChannels kBytes24 = {3, 3, {0, 8, 16}, 0xFF};
constexpr SChannels kFives15 = {2, 3, {0, 5, 10}, 0x1F};   // bit 15 is not carried
constexpr SChannels kNibbles8 = {1, 2, {0, 4, 0}, 0x0F};
constexpr SChannels kByte6 = {1, 1, {0, 0, 0}, 0xFF};     // the gradient blends the whole byte
constexpr SChannels kSix6 = {1, 1, {0, 0, 0}, 0x3F};     // the fade only the six pixel bits

// A channel moves the fraction n / d (d >= 1) of the way from a to b. The fraction is capped at
// 1 so that a large increment lands on b instead of overshooting it and spilling into the next
// channel; the result then always lies between a and b and fits the channel. The moves are the
// same for every pixel of a state, so they are worked out once per state for every difference
// b - a a channel can show (truncating toward zero, as the signed division does).
constexpr int kLargestChannel = 0xFF;

class CChannelMoves {
public:
    CChannelMoves(int64_t n, int64_t d)
    {
        const int64_t nFactor = n < d ? n : d;
        for (int nDiff = -kLargestChannel; nDiff <= kLargestChannel; ++nDiff)
            m_anMove[nDiff + kLargestChannel] = int16_t(nDiff * nFactor / d);
    }
    uint32_t Blend(uint32_t a, uint32_t b) const
    {
        return uint32_t(int(a) + m_anMove[int(b) - int(a) + kLargestChannel]);
    }

private:
    int16_t m_anMove[2 * kLargestChannel + 1];
};

// The layout is a template argument so that the channel loop unrolls.
template <const SChannels& ch>
uint32_t BlendPixel(uint32_t a, uint32_t b, const CChannelMoves& moves)
{
    uint32_t v = 0;
    for (unsigned i = 0; i < ch.nCount; ++i)
        v |= moves.Blend((a >> ch.aShift[i]) & ch.nMask, (b >> ch.aShift[i]) & ch.nMask) << ch.aShift[i];
    return v;
}

// Pictures blend pixel by pixel only when all three share a depth; otherwise the window takes
// the new picture, converted.
bool CanBlend(const CImage* previous, const CImage* output, const CImage* compose)
{
    return render::IsDrawable(previous) && render::IsDrawable(output) && render::IsDrawable(compose) &&
           output->m_nBitsPerPixel == previous->m_nBitsPerPixel && compose->m_nBitsPerPixel == previous->m_nBitsPerPixel;
}

// The rectangle cut to the three images; false when nothing of it is left to blend.
bool CutForBlend(CRect& r, const CImage* previous, const CImage* output, const CImage* compose)
{
    if (!CanBlend(previous, output, compose))
        return false;
    int64_t nMovedX = 0, nMovedY = 0;
    return render::CutToImage(r, *output, &nMovedX, &nMovedY) && render::CutToImage(r, *previous, &nMovedX, &nMovedY) &&
           render::CutToImage(r, *compose, &nMovedX, &nMovedY);
}

// Every pixel of r (cut to the images) in output becomes its previous value blended by moves
// towards its compose value.
template <const SChannels& ch>
void BlendRows(const CRect& r, const CChannelMoves& moves, const CImage* previous, CImage* output,
               const CImage* compose)
{
    const size_t nRowBytes = size_t(r.w) * ch.nBytes;
    for (int64_t row = r.y; row < r.y + r.h; ++row) {
        const uint8_t* pOld = render::PixelAt(*previous, ch.nBytes, r.x, row);
        const uint8_t* pNew = render::PixelAt(*compose, ch.nBytes, r.x, row);
        uint8_t* pOut = render::PixelAt(*output, ch.nBytes, r.x, row);
        for (size_t i = 0; i < nRowBytes; i += ch.nBytes)
            render::WritePixel(pOut + i, ch.nBytes,
                               BlendPixel<ch>(render::ReadPixel(pOld + i, ch.nBytes),
                                              render::ReadPixel(pNew + i, ch.nBytes), moves));
    }
}
using BlendRowsFn = void (*)(const CRect&, const CChannelMoves&, const CImage*, CImage*, const CImage*);

// Blends r by the fraction n / d.
void BlendRect(CRect r, BlendRowsFn pfnRows, int64_t n, int64_t d, CImage* previous, CImage* output, CImage* compose)
{
    if (CutForBlend(r, previous, output, compose))
        pfnRows(r, CChannelMoves(n, d), previous, output, compose);
}

void Copy(CEffect& effect, unsigned x, unsigned y, unsigned h, unsigned w, CImage* output, CImage* source)
{
    (void)effect.BitBltIt(output, int(x), int(y), w, h, source, int(x), int(y), 0, 0);
}

// The blended region of a gradient: it grows from the window's bottom (up), top (down), right
// (left) or left (right) edge, p rows or columns deep, cut to the window.
enum EGradient : uint8_t { kGradientUp, kGradientDown, kGradientLeft, kGradientRight };

void GradientTransition(CEffect& effect, EGradient eDirection, unsigned x, unsigned y, unsigned h, unsigned w,
                        unsigned pos, unsigned step, CImage* previous, CImage* output, CImage* compose)
{
    constexpr uint8_t kLeastBlendedDepth = 6;
    const bool bVertical = eDirection == kGradientUp || eDirection == kGradientDown;
    const int64_t nExtent = bVertical ? h : w;
    const int64_t nHalf = (nExtent - int64_t(pos)) / 2;
    if (!CanBlend(previous, output, compose) || previous->m_nBitsPerPixel < kLeastBlendedDepth || nHalf < 1) {
        Copy(effect, x, y, h, w, output, compose);
        return;
    }
    BlendRowsFn pfnRows = nullptr;
    switch (previous->m_nBitsPerPixel) {
    case 6: pfnRows = BlendRows<kByte6>; break;
    case 8: pfnRows = BlendRows<kNibbles8>; break;
    case 15: pfnRows = BlendRows<kFives15>; break;
    case 24: pfnRows = BlendRows<kBytes24>; break;
    default: Copy(effect, x, y, h, w, output, compose); return;
    }
    const int64_t nDepth = int64_t(pos) < nExtent ? int64_t(pos) : nExtent;
    CRect r{int64_t(x), int64_t(y), int64_t(w), int64_t(h)};
    switch (eDirection) {
    case kGradientUp: r.y += r.h - nDepth; r.h = nDepth; break;
    case kGradientDown: r.h = nDepth; break;
    case kGradientLeft: r.x += r.w - nDepth; r.w = nDepth; break;
    case kGradientRight: r.w = nDepth; break;
    }
    if (r.w > 0 && r.h > 0)
        BlendRect(r, pfnRows, step, nHalf, previous, output, compose);
}

}  // namespace

void CEffect::Coalesce(J4_EFFECT_ARGS)
{
    MaskStep(*this, Patterns(kCoalesce, 8, false), x, y, h, w, pos, output, compose);
}

void CEffect::KalLargeDiamond(J4_EFFECT_ARGS)
{
    MaskStep(*this, Patterns(kLargeDiamond, 16, true), x, y, h, w, pos, output, compose);
}

void CEffect::KalSmallDiamond(J4_EFFECT_ARGS)
{
    MaskStep(*this, Patterns(kSmallDiamond, 8, false), x, y, h, w, pos, output, compose);
}

void CEffect::KalSpiral(J4_EFFECT_ARGS)
{
    MaskStep(*this, Patterns(kSpiral, 8, false), x, y, h, w, pos, output, compose);
}

void CEffect::KalZigZag(J4_EFFECT_ARGS)
{
    MaskStep(*this, Patterns(kZigZag, 8, false), x, y, h, w, pos, output, compose);
}

void CEffect::KalDiagonal(J4_EFFECT_ARGS)
{
    MaskStep(*this, Patterns(kDiagonal, 8, true), x, y, h, w, pos, output, compose);
}

// Odd positions repeat the old frame; even ones blend by D = (31 - p) / 2 until D reaches 0 and
// the new picture shows. Only the window is drawn, so neighbouring windows keep their pictures.
void CEffect::Fade(J4_EFFECT_ARGS)
{
    if (pos % 2 == 1) {
        Copy(*this, x, y, h, w, output, previous);
        return;
    }
    const int64_t nD = (31 - int64_t(pos)) / 2;
    if (nD < 1 || !CanBlend(previous, output, compose)) {
        Copy(*this, x, y, h, w, output, compose);
        return;
    }
    const CRect r{int64_t(x), int64_t(y), int64_t(w), int64_t(h)};
    switch (previous->m_nBitsPerPixel) {
    case 24: BlendRect(r, BlendRows<kBytes24>, step, nD, previous, output, compose); break;
    case 15: BlendRect(r, BlendRows<kFives15>, step, nD, previous, output, compose); break;
    // Half the difference over D: the same as a factor 1 / (2 D).
    case 8: BlendRect(r, BlendRows<kNibbles8>, 1, 2 * nD, previous, output, compose); break;
    case 6: BlendRect(r, BlendRows<kSix6>, 2, nD, previous, output, compose); break;
    default: Copy(*this, x, y, h, w, output, compose); break;
    }
}

void CEffect::GradientUpTransition(J4_EFFECT_ARGS)
{
    GradientTransition(*this, kGradientUp, x, y, h, w, pos, step, previous, output, compose);
}

void CEffect::GradientDownTransition(J4_EFFECT_ARGS)
{
    GradientTransition(*this, kGradientDown, x, y, h, w, pos, step, previous, output, compose);
}

void CEffect::GradientLeftTransition(J4_EFFECT_ARGS)
{
    GradientTransition(*this, kGradientLeft, x, y, h, w, pos, step, previous, output, compose);
}

void CEffect::GradientRightTransition(J4_EFFECT_ARGS)
{
    GradientTransition(*this, kGradientRight, x, y, h, w, pos, step, previous, output, compose);
}
