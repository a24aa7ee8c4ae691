// The controller's playlist links. Provisional: time comes from the clock's local standard time
// (UTC is taken as equal to it until time keeping supplies the zone), and the display is not told
// of changes yet (it has no current message); the display engine fills these in.
#include "core/PlaylistLinks.h"

#include "core/globals.h"

namespace {

class CControllerPlaylistLinks : public CPlaylistLinks {
public:
    uint32_t GetUtcTime(void) override { return g_Peripheral.m_Clock.GetLocalTime(false); }
    uint32_t GetLocalTime(void) override { return g_Peripheral.m_Clock.GetLocalTime(false); }
    void PlaylistChange(void) override {}
    uint32_t GetCurrentMessageId(void) override { return 0; }
    const char* GetCurrentMessageName(void) override { return ""; }
    void HoldDisplayThread(bool /*bHold*/) override {}
};

}  // namespace

CPlaylistLinks& ControllerPlaylistLinks(void)
{
    static CControllerPlaylistLinks s_Links;
    return s_Links;
}
