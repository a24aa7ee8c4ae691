// The controller's playlist links: the clock of g_Peripheral and the display g_Display. Expiry
// times are UTC, so they hold wherever the sign's zone is; entry ids are seeded from local
// standard time.
#include "core/PlaylistLinks.h"

#include "core/globals.h"

namespace {

class CControllerPlaylistLinks : public CPlaylistLinks {
public:
    uint32_t GetUtcTime(void) override { return g_Peripheral.m_Clock.GetGMTime(false); }
    uint32_t GetLocalTime(void) override { return g_Peripheral.m_Clock.GetLocalTime(false); }
    void PlaylistChange(void) override { g_Display.PlaylistChange(); }
    uint32_t GetCurrentMessageId(void) override { return g_Display.GetCurrentEntryId(); }
    const char* GetCurrentMessageName(void) override { return g_Display.GetCurrentName(); }
    void HoldDisplayThread(bool bHold) override
    {
        UINT nOld = 0;
        (void)tx_thread_preemption_change(&g_Display.m_Thread, bHold ? kHeldThreshold : kDisplayThreshold, &nOld);
    }

private:
    static constexpr UINT kHeldThreshold = 12;
    static constexpr UINT kDisplayThreshold = 16;
};

}  // namespace

CPlaylistLinks& ControllerPlaylistLinks(void)
{
    static CControllerPlaylistLinks s_Links;
    return s_Links;
}
