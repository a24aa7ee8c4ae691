// bench/render_bench.cpp: the cost of one frame step of the renderer on a 64 x 256 sign at 15
// bits per pixel: composing plain and styled text into the text image and over the background,
// two windows side by side, and one step of each sliding effect family over the whole sign.
// Run by hand (not by the tests); the figures are per frame step.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/sign_image.h"
#include "display/J4ZelphFontManager.h"
#include "display/Render.h"

namespace {

using bench::kColumns;
using bench::kRows;
constexpr uint8_t kDepth = 15;
constexpr unsigned char kEntry = 1, kHold = 2;
constexpr int kSpeed = 120;   // the default rate: at 120 frames per second one position per frame

using CSignImage = bench::CSignImage<kDepth, 2>;

// The display's images, a renderer without a display (120 frames per second) and the fonts.
struct CSign {
    CSign()
    {
        m_pFont = m_Fonts.GetZelphFont("15X08_2.FNT");
        (void)m_Render.PatBltIt(m_Previous, 0, 0, kColumns, kRows, 0x10007C00u);   // red: the old picture
    }

    // A window's background and text, as the composition callbacks draw them: measured, then
    // drawn into the text image, which is laid over the compose image.
    void ComposeWindow(short x, short y, unsigned short w, unsigned short h, const char* pText, uint8_t nStyle)
    {
        CWindow window;
        window.m_nX = x;
        window.m_nY = y;
        window.m_nWidth = w;
        window.m_nHeight = h;
        (void)m_Render.RenderBackground(x, y, w, h, 0x1000001Fu, m_Compose, nullptr);
        CTextFormat format;
        format.m_nColor = 0x100003E0u;
        format.m_nStyle = nStyle;
        format.m_nEffectColor = color::kFullOn;
        const unsigned nLength = unsigned(std::strlen(pText));
        CLine line;
        (void)m_Render.RenderTextString(pText, nLength, &line, &window, &format, nullptr, 0, 0, nullptr, m_pFont);
        line.m_nX = uint16_t(x + (w > line.m_nCursor ? (w - line.m_nCursor) / 2 : 0));
        line.m_nY = uint16_t(y + (h + line.m_nHeight) / 2);
        line.m_nCursor = 0;
        (void)m_Render.PatBltIt(m_Text, x, y, w, h, color::kTransparent);
        (void)m_Render.RenderTextString(pText, nLength, &line, &window, &format, m_Text, 0, 0, nullptr, m_pFont);
        (void)m_Render.BitBltIt(m_Compose, x, y, w, h, m_Text, x, y, color::kTransparent, kTransparentKey);
    }

    CJ4ZelphFontManager m_Fonts;
    CZelphFont* m_pFont = nullptr;
    CRender m_Render{nullptr};
    CSignImage m_Previous, m_Output, m_Compose, m_Spare, m_Text;
};

const char kLine[] = "THE QUICK BROWN FOX 0123456789";

// One frame of a message held still: compose the text and show it.
void ComposeAndHold(benchmark::State& state, uint8_t nStyle)
{
    CSign sign;
    CWindowState frame;
    for (auto _ : state) {
        sign.ComposeWindow(0, 0, kColumns, kRows, kLine, nStyle);
        benchmark::DoNotOptimize(sign.m_Render.RenderEffect(0, 0, kColumns, kRows, kEffectHoldStill, kSpeed, &frame,
                                                            kHold, sign.m_Previous, sign.m_Output, sign.m_Compose,
                                                            sign.m_Spare, nullptr));
    }
}

void BM_PlainText(benchmark::State& state)
{
    ComposeAndHold(state, 0);
}
BENCHMARK(BM_PlainText)->Unit(benchmark::kMicrosecond);

void BM_OutlinedBoldText(benchmark::State& state)
{
    ComposeAndHold(state, style::kOutline | style::kBold);
}
BENCHMARK(BM_OutlinedBoldText)->Unit(benchmark::kMicrosecond);

// Two windows side by side, each composed and stepped through its own entry effect.
void BM_TwoWindows(benchmark::State& state)
{
    CSign sign;
    CWindowState left, right;
    for (auto _ : state) {
        sign.ComposeWindow(0, 0, kColumns / 2, kRows, "LEFT 12:34", 0);
        sign.ComposeWindow(kColumns / 2, 0, kColumns / 2, kRows, "RIGHT 56", 0);
        if (sign.m_Render.RenderEffect(0, 0, kColumns / 2, kRows, 11, kSpeed, &left, kEntry, sign.m_Previous,
                                       sign.m_Output, sign.m_Compose, sign.m_Spare, nullptr))
            left.ResetWindowState(true);
        if (sign.m_Render.RenderEffect(kColumns / 2, 0, kColumns / 2, kRows, 26, kSpeed, &right, kEntry,
                                       sign.m_Previous, sign.m_Output, sign.m_Compose, sign.m_Spare, nullptr))
            right.ResetWindowState(true);
    }
}
BENCHMARK(BM_TwoWindows)->Unit(benchmark::kMicrosecond);

// One step of a sliding effect over the whole sign (the text composed once beforehand).
void BM_EffectStep(benchmark::State& state)
{
    CSign sign;
    sign.ComposeWindow(0, 0, kColumns, kRows, kLine, 0);
    CWindowState frame;
    const unsigned char nEffect = uint8_t(state.range(0));
    for (auto _ : state) {
        if (sign.m_Render.RenderEffect(0, 0, kColumns, kRows, nEffect, kSpeed, &frame, kEntry, sign.m_Previous,
                                       sign.m_Output, sign.m_Compose, sign.m_Spare, nullptr))
            frame.ResetWindowState(true);
    }
}
// Change and blank; roll, scroll, wipe and unveil, each across, down and to and from the middle.
BENCHMARK(BM_EffectStep)
    ->ArgName("effect")
    ->Arg(0)->Arg(1)
    ->Arg(7)->Arg(10)
    ->Arg(11)->Arg(14)
    ->Arg(15)->Arg(18)->Arg(19)->Arg(22)
    ->Arg(23)->Arg(26)->Arg(27)->Arg(30)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
