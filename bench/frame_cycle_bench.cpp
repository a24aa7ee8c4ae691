// bench/frame_cycle_bench.cpp: the cost of the whole frame cycle on a 64 x 256 sign, per memory
// map of the FPGA logic: parse the frame of a message, compose its window (background and text
// into the compose image), step the entry effect into the output image, then reorder the output
// image into the logic's memory map in the staging region and start the DMA transfer to the
// simulated FPGA; the output stage alone; and the display's own frame tick (CDisplay::DisplayIt
// with the same message, outside the RTOS). Run by hand (not by the tests); figures per frame.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/sign_image.h"
#include "core/monlib.h"
#include "display/Display.h"
#include "display/DisplayDriver.h"
#include "display/J4ZelphFontManager.h"
#include "display/Render.h"
#include "display/SimpleParser.h"
#include "platform/board/board.h"
#include "platform/board/fpga.h"
#include "platform/monitor/monitor.h"
#include "platform/monitor/tfs.h"

namespace {

using bench::kColumns;
using bench::kRows;
constexpr uint8_t kDepth = 8;   // the reordering maps carry one byte a pixel
constexpr unsigned char kEntry = 1;
constexpr unsigned char kEffectScrollLeft = 11;
constexpr int kSpeed = 120;

const std::string kMessage =
    "<MS><FR><WD h=\"64\" w=\"256\">THE QUICK BROWN FOX<BR>0123456789</WD></FR></MS>\r\n";

using CSignImage = bench::CSignImage<kDepth, 1>;

// A parser whose callbacks compose each window as the display does: the window's background,
// then each line measured and drawn into the text image and laid over the compose image.
class CComposer : public SimpleParser {
public:
    CComposer()
    {
        m_pFont = m_Fonts.GetZelphFont("15X08_2.FNT");
        m_Buffer.assign(kMessage.begin(), kMessage.end());
        m_Buffer.resize(65536, '\0');
        m_Scratch.resize(65536);
    }
    int Attach(void)
    {
        return SetBuffer(m_Buffer.data(), kMessage.size(), m_Buffer.size(), m_Scratch.data(), m_Scratch.size(), false);
    }

    CRender m_Render{nullptr};
    CSignImage m_Previous, m_Output, m_Compose, m_Spare, m_Text;

protected:
    void OnHorizontalJustification(void) override {}
    void OnWindowFound(void) override
    {
        const CWindow& w = m_Message.m_Window;
        (void)m_Render.RenderBackground(w.m_nX, w.m_nY, w.m_nWidth, w.m_nHeight, 0x1000001Fu, m_Compose, nullptr);
        (void)m_Render.PatBltIt(m_Text, w.m_nX, w.m_nY, w.m_nWidth, w.m_nHeight, color::kTransparent);
        m_nLine = 0;
    }
    void OnFrameFound(void) override {}
    void OnEndFrame(void) override {}
    void OnEndWindow(void) override
    {
        const CWindow& w = m_Message.m_Window;
        (void)m_Render.BitBltIt(m_Compose, w.m_nX, w.m_nY, w.m_nWidth, w.m_nHeight, m_Text, w.m_nX, w.m_nY,
                                color::kTransparent, kTransparentKey);
    }
    void OnEndDimRendering(void) override {}
    void OnRenderText(bool bDrawingPass, bool) override
    {
        CWindow& w = m_Message.m_Window;
        CLine& line = w.m_aLines[m_nLine];
        CTextFormat format = m_Message.m_TextFormat;
        format.m_nColor = 0x100000F0u;
        if (!bDrawingPass) {
            (void)m_Render.RenderTextString(m_Message.m_Field.m_pText, m_Message.m_Field.m_nTextLength, &line, &w,
                                            &format, nullptr, 0, 0, nullptr, m_pFont);
            return;
        }
        line.m_nX = uint16_t(w.m_nX);
        line.m_nY = uint16_t(w.m_nY + (m_nLine + 1) * (w.m_nHeight / 2));
        line.m_nCursor = 0;
        (void)m_Render.RenderTextString(m_Message.m_Field.m_pText, m_Message.m_Field.m_nTextLength, &line, &w,
                                        &format, m_Text, 0, 0, nullptr, m_pFont);
    }
    void OnLineBreakFound(bool) override { m_nLine = (m_nLine + 1) % kWindowLines; }
    void OnOutputFound(void) override {}
    int GetDisplayRows(void) override { return kRows; }
    int GetDisplayColumns(void) override { return kColumns; }
    void ClearPrevious(void) override {}
    CImage* GetTextImage(void) override { return m_Text; }

private:
    CJ4ZelphFontManager m_Fonts;
    CZelphFont* m_pFont = nullptr;
    std::vector<char> m_Buffer;
    std::vector<char> m_Scratch;
    int m_nLine = 0;
};

// The simulated board with a mounted temporary flash; the FPGA's logic reports map nMap.
class CBoard {
public:
    explicit CBoard(uint8_t nMap)
    {
        m_sImage = "/tmp/frame_cycle_bench_" + std::to_string(getpid()) + ".img";
        std::remove(m_sImage.c_str());
        (void)TfsMount(m_sImage.c_str());
        monConnect(MonitorEntryFromBootFlash(), nullptr, nullptr);
        BoardReset();
        s_nMap = nMap;
        BoardWireFpga(&StandIn);
        (void)FpgaAddStaging(m_aStaging.data(), uint32_t(m_aStaging.size()));
        m_Driver.SetModuleID("QN40112.RBF-011");
    }
    ~CBoard()
    {
        BusRemoveMemory(m_aStaging.data());
        TfsUnmount();
        std::remove(m_sImage.c_str());
    }
    int Configure(void) { return m_Driver.Configure(m_aStaging.data(), kRows, kColumns, kDepth, 220, 0, 0); }
    uint8_t* Staging(void) { return m_aStaging.data(); }

    CDisplayDriver m_Driver;

private:
    static int StandIn(const char*, std::vector<uint8_t>* pData)
    {
        const std::string s = "J4 STAND-IN LOGIC QN40112.RBF REV 15 MAP " + std::to_string(s_nMap) +
                              " REFRESH 60 DEPTH 8\n";
        pData->assign(s.begin(), s.end());
        return 1;
    }
    static inline uint8_t s_nMap = 0;
    std::string m_sImage;
    std::vector<uint8_t> m_aStaging = std::vector<uint8_t>(kDmaStagingSize, 0);
};

// The whole frame cycle.
void BM_FrameCycle(benchmark::State& state)
{
    CBoard board(uint8_t(state.range(0)));
    CComposer composer;
    if (!board.Configure() || !composer.Attach() || !composer.ParseNextFrame()) {
        state.SkipWithError("set-up failed");
        return;
    }
    CWindowState frame;
    for (auto _ : state) {
        (void)composer.ParseCurrentFrame();
        if (composer.m_Render.RenderEffect(0, 0, kColumns, kRows, kEffectScrollLeft, kSpeed, &frame, kEntry,
                                           composer.m_Previous, composer.m_Output, composer.m_Compose,
                                           composer.m_Spare, nullptr))
            frame.ResetWindowState(true);
        benchmark::DoNotOptimize(board.m_Driver.CopyToDualPort(composer.m_Output.Pixels(), kRows, kColumns, 0));
    }
}

// The output stage alone: reorder into the map and transfer.
void BM_ReorderAndTransfer(benchmark::State& state)
{
    CBoard board(uint8_t(state.range(0)));
    if (!board.Configure()) {
        state.SkipWithError("set-up failed");
        return;
    }
    std::vector<uint8_t> image(size_t(kRows) * kColumns);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t(i * 7);
    for (auto _ : state)
        benchmark::DoNotOptimize(board.m_Driver.CopyToDualPort(image.data(), kRows, kColumns, 0));
}

// The display engine itself: the message loaded into CDisplay, one frame tick per iteration.
class CBenchDisplay : public CDisplay {
public:
    CBenchDisplay() : CDisplay(kRows, kColumns), m_Buffer(65536), m_Scratch(65536)
    {
        m_pFont = m_Fonts.GetZelphFont("15X08_2.FNT");
    }
    CZelphFont* GetZelphFont(const char*) override { return m_pFont; }
    int LoadNextMessage(void) override
    {
        kMessage.copy(m_Buffer.data(), kMessage.size());
        return SetBuffer(m_Buffer.data(), kMessage.size(), m_Buffer.size(), m_Scratch.data(), m_Scratch.size(),
                         false);
    }

private:
    CJ4ZelphFontManager m_Fonts;
    CZelphFont* m_pFont = nullptr;
    std::vector<char> m_Buffer;
    std::vector<char> m_Scratch;
};

void BM_DisplayTick(benchmark::State& state)
{
    CBoard board(uint8_t(state.range(0)));
    CBenchDisplay display;
    if (!display.Configure(board.Staging(), kRows, kColumns, kDepth, 220)) {
        state.SkipWithError("set-up failed");
        return;
    }
    display.SetMode(NORMAL, 0);
    display.PlaylistChange();
    for (auto _ : state)
        display.DisplayIt();
}

// The plain copy, the byte-pair bands of 8, 4, 16, 24 and 32 rows, the parity bands, the two
// column layouts and the interleaved band pairs.
void Maps(benchmark::internal::Benchmark* pBenchmark)
{
    pBenchmark->ArgName("map")->Unit(benchmark::kMicrosecond);
    for (int nMap : {0, 1, 2, 3, 4, 5, 10, 11, 12, 13})
        pBenchmark->Arg(nMap);
}
BENCHMARK(BM_FrameCycle)->Apply(Maps);
BENCHMARK(BM_ReorderAndTransfer)->Apply(Maps);
BENCHMARK(BM_DisplayTick)->Apply(Maps);

}  // namespace
