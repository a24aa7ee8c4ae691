// platform/host/frame_png_watch.cpp: the frame viewer's tick hook (see frame_png_watch.h).
#include "platform/host/frame_png_watch.h"

#include <chrono>
#include <cstdio>

#include "platform/board/fpga.h"
#include "platform/host/frame_png.h"
#include "platform/rtos/tx_host.h"

namespace {

using Clock = std::chrono::steady_clock;

// What the hook remembers from tick to tick; after FramePngWatchStart only OnTick changes it.
struct SWatch {
    std::string m_sPath;
    uint32_t m_nSeenTransfers = 0;
    bool m_bPending = false;        // frame memory changed since the last look
    bool m_bWritten = false;        // a file was written (m_Shown holds it)
    bool m_bReported = false;       // a write failure was said once
    Clock::time_point m_LastLook;
    SFpgaImage m_Shown;
};
SWatch s_Watch;

// Brightness counts as a difference because it changes the colours drawn from equal pixels. The
// pixels are compared last, once the cheap fields match.
bool Same(const SFpgaImage& a, const SFpgaImage& b)
{
    return a.m_nHeight == b.m_nHeight && a.m_nWidth == b.m_nWidth && a.m_nBitsPerPixel == b.m_nBitsPerPixel &&
           a.m_nBrightness == b.m_nBrightness && a.m_aPixels == b.m_aPixels;
}

void OnTick(void* pContext)
{
    SWatch& watch = *static_cast<SWatch*>(pContext);
    const CFpga& fpga = BoardFpga();
    // Noted before the interval test, so a change that comes too early stays pending for a later
    // tick.
    if (fpga.Transfers() != watch.m_nSeenTransfers) {
        watch.m_nSeenTransfers = fpga.Transfers();
        watch.m_bPending = true;
    }
    const Clock::time_point now = Clock::now();
    if (!watch.m_bPending || now - watch.m_LastLook < std::chrono::milliseconds(kFramePngIntervalMs))
        return;
    watch.m_bPending = false;
    watch.m_LastLook = now;
    SFpgaImage image;
    // Transfers may leave the same picture, which is not written again. m_bWritten guards the
    // comparison, as m_Shown holds nothing before the first write.
    if (!fpga.SignImage(&image) || (watch.m_bWritten && Same(image, watch.m_Shown)))
        return;
    if (!WriteFramePng(watch.m_sPath.c_str(), image)) {
        if (!watch.m_bReported)
            std::fprintf(stderr, "j4sim: cannot write the sign image to %s\n", watch.m_sPath.c_str());
        watch.m_bReported = true;
        return;
    }
    // Replaced only after a successful write, so later images are compared with what the file
    // holds.
    watch.m_Shown = std::move(image);
    watch.m_bWritten = true;
}

}  // namespace

void FramePngWatchStart(const std::string& sPath)
{
    s_Watch.m_sPath = sPath;
    // Set back by one interval, so the first change need not wait 250 ms.
    s_Watch.m_LastLook = Clock::now() - std::chrono::milliseconds(kFramePngIntervalMs);
    TxHostAddTickHook(&OnTick, &s_Watch);
}
