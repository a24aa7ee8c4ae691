// display/effect_rotate.cpp: the rotations about the centre and the bottom corners, and the slot
// machine. A rotation turns the new picture by a multiple of 5 degrees per position; the slot
// machine spins the window as three reels that stop one after another.
#include <cmath>
#include <cstdint>

#include "display/Effect.h"

namespace {

constexpr double kPi = 3.141592;   // the firmware's own value: the turned pixels depend on it
constexpr int kDegreesPerPosition = 5;
constexpr unsigned kRotateLeftCw = 58;   // RL1: the corner rotations share its step count
constexpr unsigned kSymbolRows = 8;   // a slot machine symbol, and the reels' width unit

// A single-precision product of the turn, done in double on values that are exact
// there and rounded to float once: a compiler cannot fuse it with the addition that follows
// into one multiply-add, so every host turns every pixel alike.
inline float Times(int n, float f)
{
    return float(double(n) * double(f));
}

constexpr unsigned kColumnBlock = 64;   // columns whose turned terms are worked out together

// Pixels of one row that come from consecutive pixels of one image, copied as one strip.
class CStrip {
public:
    CStrip(CEffect& effect, CImage* pOutput, int nRow) : m_Effect(effect), m_pOutput(pOutput), m_nRow(nRow) {}
    void Add(int nColumn, CImage* pSource, int sx, int sy)
    {
        if (m_nLength && pSource == m_pSource && sy == m_nSourceY && sx == m_nSourceX + int(m_nLength)) {
            ++m_nLength;
            return;
        }
        Flush();
        m_nColumn = nColumn;
        m_pSource = pSource;
        m_nSourceX = sx;
        m_nSourceY = sy;
        m_nLength = 1;
    }
    void Flush(void)
    {
        if (m_nLength)
            (void)m_Effect.BitBltIt(m_pOutput, m_nColumn, m_nRow, m_nLength, 1, m_pSource, m_nSourceX, m_nSourceY, 0,
                                    0);
        m_nLength = 0;
    }

private:
    CEffect& m_Effect;
    CImage* m_pOutput;
    int m_nRow;
    int m_nColumn = 0, m_nSourceX = 0, m_nSourceY = 0;
    CImage* m_pSource = nullptr;
    unsigned m_nLength = 0;
};

// Draws every pixel of the window: the new picture turned by nDegrees about (px, py), and where
// the turned picture does not reach, pOutside at the same place. Since every pixel is drawn,
// the window needs no copy of the old picture first. A column's products with the sine and
// cosine are the same on every row, so they are worked out once per block of columns; what is
// left per pixel is one single-precision addition per coordinate.
void Rotate(CEffect& effect, int x, int y, unsigned h, unsigned w, int px, int py, int nDegrees, CImage* output,
            CImage* compose, CImage* pOutside)
{
    const double fRadians = nDegrees * kPi / 180;
    const float fSin = float(std::sin(fRadians)), fCos = float(std::cos(fRadians));
    const int nRight = x + int(w), nBottom = y + int(h);
    float afAcross[kColumnBlock], afDown[kColumnBlock];
    for (int nBlock = x; nBlock < nRight; nBlock += int(kColumnBlock)) {
        const int nEnd = nRight - nBlock < int(kColumnBlock) ? nRight : nBlock + int(kColumnBlock);
        for (int c = nBlock; c < nEnd; ++c) {
            const int dx = c - (px + 1);
            afAcross[c - nBlock] = Times(dx, fCos);
            afDown[c - nBlock] = Times(-dx, fSin);
        }
        for (int r = y; r < nBottom; ++r) {
            const int dy = r - (py + 1);
            const float fA = float(int(Times(dy, fSin))), fB = float(int(Times(dy, fCos)));
            CStrip strip(effect, output, r);
            for (int c = nBlock; c < nEnd; ++c) {
                const int sx = px + int(afAcross[c - nBlock] + fA), sy = py + int(afDown[c - nBlock] + fB);
                if (sx >= x && sx < nRight && sy >= y && sy < nBottom)
                    strip.Add(c, compose, sx, sy);
                else
                    strip.Add(c, pOutside, c, r);
            }
            strip.Flush();
        }
    }
}

}  // namespace

void CEffect::RotateCenterCW(J4_EFFECT_ARGS, CImage* spare)
{
    if (pos == GetEffectSteps(effect::kRotateCenterCw, h, w))
        return Change(x, y, h, w, pos, step, previous, output, compose);
    Rotate(*this, int(x), int(y), h, w, int(x + w / 2), int(y + h / 2), 175 + kDegreesPerPosition * int(pos), output,
           compose, spare ? spare : previous);
}

void CEffect::RotateCenterCCW(J4_EFFECT_ARGS, CImage* spare)
{
    if (pos == GetEffectSteps(effect::kRotateCenterCcw, h, w))
        return Change(x, y, h, w, pos, step, previous, output, compose);
    Rotate(*this, int(x), int(y), h, w, int(x + w / 2), int(y + h / 2), 180 - kDegreesPerPosition * (int(pos) - 1),
           output, compose, spare ? spare : previous);
}

void CEffect::RotateLeftCW(J4_EFFECT_ARGS)
{
    if (pos == GetEffectSteps(kRotateLeftCw, h, w))
        return Change(x, y, h, w, pos, step, previous, output, compose);
    Rotate(*this, int(x), int(y), h, w, int(x), int(y + h), 270 + kDegreesPerPosition * int(pos), output, compose,
           previous);
}

void CEffect::RotateLeftCCW(J4_EFFECT_ARGS)
{
    if (pos == GetEffectSteps(kRotateLeftCw, h, w))
        return Change(x, y, h, w, pos, step, previous, output, compose);
    Rotate(*this, int(x), int(y), h, w, int(x), int(y + h), -kDegreesPerPosition * int(pos), output, compose, previous);
}

void CEffect::RotateRightCCW(J4_EFFECT_ARGS)
{
    if (pos == GetEffectSteps(kRotateLeftCw, h, w))
        return Change(x, y, h, w, pos, step, previous, output, compose);
    Rotate(*this, int(x), int(y), h, w, int(x + w), int(y + h), kDegreesPerPosition * int(pos), output, compose,
           previous);
}

void CEffect::RotateRightCW(J4_EFFECT_ARGS)
{
    if (pos == GetEffectSteps(kRotateLeftCw, h, w))
        return Change(x, y, h, w, pos, step, previous, output, compose);
    Rotate(*this, int(x), int(y), h, w, int(x + w), int(y + h), 90 - kDegreesPerPosition * int(pos), output, compose,
           previous);
}

namespace {

// One reel of the slot machine: the columns [nX, nX + nWidth) of the window.
struct CReel {
    unsigned nX, nWidth;
    bool bStopped;
    uint64_t nValue;   // how far the reel has spun
    bool bFlip;        // the reel shows the old and new picture in the other order
};

void DrawReel(CEffect& effect, const CReel& reel, unsigned y, unsigned h, unsigned nSymbols, CImage* output,
              CImage* compose, CImage* spare)
{
    if (reel.nWidth == 0)
        return;
    if (reel.bStopped) {
        (void)effect.BitBltIt(output, int(reel.nX), int(y), reel.nWidth, h, compose, int(reel.nX), int(y), 0, 0);
        return;
    }
    const unsigned k = unsigned(reel.nValue % nSymbols);
    const unsigned o = kSymbolRows * (nSymbols - 1 - k);
    const bool bOldBelow = (reel.nValue % (2 * nSymbols) < nSymbols) != reel.bFlip;
    CImage* pBelow = bOldBelow ? spare : compose;
    CImage* pAbove = bOldBelow ? compose : spare;
    if (o)
        (void)effect.BitBltIt(output, int(reel.nX), int(y + h - o), reel.nWidth, o, pBelow, int(reel.nX), int(y), 0, 0);
    (void)effect.BitBltIt(output, int(reel.nX), int(y), reel.nWidth, h - o, pAbove, int(reel.nX), int(y + o), 0, 0);
}

}  // namespace

void CEffect::SlotMachine(J4_EFFECT_ARGS, CImage* spare)
{
    if (!spare)
        return;
    const unsigned nRows = h + (h & 1);
    const unsigned nSymbols = (nRows + 1) / kSymbolRows;
    // A window too low for one symbol has nothing to spin.
    if (nSymbols == 0)
        return Change(x, y, h, w, pos, step, previous, output, compose);

    const unsigned nUnits = w / kSymbolRows, q = nUnits / 3;
    const unsigned nSide = kSymbolRows * (q + (nUnits % 3 == 2 ? 1 : 0));
    const unsigned nMiddle = kSymbolRows * (q + (nUnits % 3 == 1 ? 1 : 0));
    const uint64_t s = step, p = pos, nTurned = p * s;
    const uint64_t nStop1 = nRows / 4 + nRows / 8, nStop2 = nRows - nRows / 4, nStop3 = nRows;

    const bool bLeftSpins = nTurned < nStop1, bMiddleSpins = nTurned < nStop2;
    const uint64_t g2 = bLeftSpins ? 2 * s : s;
    const uint64_t g3 = bMiddleSpins ? g2 + s : g2;
    const CReel left{x, nSide, !bLeftSpins, p * s, false};
    const CReel middle{x + w - nSide - nMiddle, nMiddle, !bMiddleSpins, p * g2, (g2 - s + 1) % 2 == 1};
    const CReel right{x + w - nSide, nSide, nTurned >= nStop3, p * g3, (g3 - s + 1) % 3 != 0};
    DrawReel(*this, left, y, h, nSymbols, output, compose, spare);
    DrawReel(*this, middle, y, h, nSymbols, output, compose, spare);
    DrawReel(*this, right, y, h, nSymbols, output, compose, spare);
    // The columns no reel covers (a width that is not a multiple of 8) show the new picture, so
    // the window still reaches it.
    const unsigned nGap = w - 2 * nSide - nMiddle;
    if (nGap)
        (void)BitBltIt(output, int(x + nSide), int(y), nGap, h, compose, int(x + nSide), int(y), 0, 0);
}
