// bench/effect_state_bench.cpp: the cost of drawing one state of every effect id over the whole
// 64 x 256 sign at 15 bits per pixel, at its middle position and at its last, with increment 1:
// the part of a frame step that depends on the effect. Run by hand (not by the tests); the
// figures are per state. Instructions per pixel: bench/effect_state_instructions.sh.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/sign_image.h"
#include "display/Effect.h"
#include "display/Render.h"

namespace {

using bench::kColumns;
using bench::kRows;
constexpr uint8_t kDepth = 15;

using CSignImage = bench::CSignImage<kDepth, 2>;

// A renderer without a display and the display's images: the old picture red, the new one a
// blue and green pattern, so that no copy is of one colour only.
struct CSign {
    CSign()
    {
        (void)m_Render.PatBltIt(m_Previous, 0, 0, kColumns, kRows, 0x10007C00u);
        (void)m_Render.PatBltIt(m_Compose, 0, 0, kColumns, kRows, 0x1000001Fu);
        for (uint16_t x = 0; x < kColumns; x += 16)
            (void)m_Render.PatBltIt(m_Compose, x, 0, 8, kRows, 0x100003E0u);
        (void)m_Render.BitBltIt(m_Spare, 0, 0, kColumns, kRows, m_Previous, 0, 0, 0, 0);
    }
    CRender m_Render{nullptr};
    CSignImage m_Previous, m_Output, m_Compose, m_Spare;
};

void EffectState(benchmark::State& state, unsigned nEffect, unsigned nPos)
{
    CSign sign;
    for (auto _ : state) {
        sign.m_Render.DoEffect(nEffect, 0, 0, kRows, kColumns, nPos, 1, sign.m_Previous, sign.m_Output,
                               sign.m_Compose, sign.m_Spare);
        benchmark::DoNotOptimize(sign.m_Output.Pixels());
    }
    state.counters["pixels"] = double(kRows) * kColumns;
}

// BM_EffectState/<code>(<id>)/<middle|last>, for every id.
const bool kRegistered = [] {
    for (unsigned nEffect = 0; nEffect < unsigned(kEffectCount); ++nEffect) {
        const unsigned nSteps = CEffect::GetEffectSteps(nEffect, kRows, kColumns);
        const std::string sName =
            "BM_EffectState/" + std::string(EffectCodes[nEffect]) + "(" + std::to_string(nEffect) + ")/";
        const unsigned nMiddle = nSteps / 2 ? nSteps / 2 : 1;
        benchmark::RegisterBenchmark((sName + "middle").c_str(), EffectState, nEffect, nMiddle)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((sName + "last").c_str(), EffectState, nEffect, nSteps)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

}  // namespace
