// The controller's schedule links: each call goes to its target object. Provisional where a
// target is still provisional (SNTP, the Ethernet link and the network jobs answer or act as
// their stubs do), and the pixel-error maps, not there yet with the module diagnostics: no face
// has a map.
#include "core/ScheduleLinks.h"

#include "comm/Z40DataLinkLayer.h"
#include "comm/nx_ppc405_ether.h"
#include "core/SystemFile.h"
#include "core/globals.h"
#include "core/monlib.h"
#include "core/startup.h"

namespace {

// Forwards each call the schedule manager makes through CScheduleLinks to the global that does the
// work: the peripheral set, the playlist manager, the display, the Ethernet object or the boot
// monitor. The class has no data of its own, so state lives in those targets, and status codes are
// mostly passed back as they come or reduced to a bool. CScheduleManager takes the address of the
// one instance in its constructor and calls it from then on, unless SetLinks puts another in its
// place.
class CControllerScheduleLinks : public CScheduleLinks {
public:
    // On 0 CheckSchedule drops what was put in now and runs the pass on the last time it got.
    int GetLocalTime(MonTm& now) override { return Clock().GetLocalTime(&now, false); }
    uint32_t GetUtcTime(void) override { return Clock().GetGMTime(false); }
    void InitClock(void) override { (void)Clock().Init(); }
    uint8_t GetClockSource(void) override { return Clock().GetClockSource(); }
    bool IsSntpOn(void) override { return Clock().IsSntpOn(); }
    // Only the first server slot counts: with slot 0 empty, AddBuiltInEntries adds no SNTP poll
    // entry even if a later slot is filled.
    bool HasTimeServer(void) override { return Clock().m_SntpClient.GetServerName(0)[0] != '\0'; }
    void PollSntp(void) override { Clock().m_SntpClient.Poll(); }

    CPlaylistManager& Playlist(void) override { return g_PlaylistManager; }
    void SaveSystemState(void) override
    {
        CSystemFile systemFile;
        (void)systemFile.ToFile(nullptr, 0);
    }

    uint8_t GetDisplayMode(void) override { return g_Display.GetMode(); }
    void SetDisplayMode(uint8_t nMode, uint8_t nSubmode) override { g_Display.SetMode(nMode, nSubmode); }
    bool IsMessageShown(void) override { return g_Display.GetPhase() != 0; }
    void Heartbeat(void) override
    {
        g_Display.ClearTickCount();
        g_Display.Heartbeat();
    }
    void ResetController(void) override { g_Display.Reset(0); }
    void CheckAutoReboot(const MonTm& now) override { g_Display.CheckAutoReboot(now); }
    // The leading :: is needed, as the plain name would find this member, which takes no argument.
    bool FlashNeedsDefragment(void) override { return ::FlashNeedsDefragment(&mon_tfsctrl) != 0; }

    void Poll(uint8_t nDevice, uint32_t nCanId, uint8_t nCommand, uint8_t nArgument) override
    {
        (void)g_Peripheral.Poll(nDevice, nCanId, nCommand, nArgument);
    }
    uint32_t GetInputs(void) override { return g_Peripheral.m_dwInputs; }
    CCounter* GetCounter(uint8_t nNumber) override { return g_Peripheral.GetCounter(nNumber); }
    void SetLightMode(bool bAutomatic, uint8_t nLevel) override { (void)g_Peripheral.m_Light.SetMode(bAutomatic, nLevel); }
    uint16_t GetLightLevel(void) override { return g_Peripheral.m_Light.GetLightLevel(); }
    int GetTemperature(void) override { return g_Peripheral.m_Temperature.GetCelsiusTemp(); }
    void CheckThermalBrightness(void) override
    {
        // The board's temperature goes first and the sign's second, both narrowed to 16 bits.
        g_Peripheral.m_Light.CheckThreshold(int16_t(mon_gettemp()), int16_t(GetTemperature()));
    }
    void ReadDirectLight(void) override { g_Peripheral.m_Light.GetDirectLight(); }
    void CheckNodeConnections(void) override { g_Peripheral.UpdateCANConnectionStatus(); }
    CDiagnostics& Diagnostics(void) override { return g_Peripheral.m_Diagnostics; }
    bool HasDiagnosticsNode(void) override { return g_Peripheral.m_Diagnostics.m_bConfigured != 0; }
    // False makes both legibility tests return before they use faceErrors, so the rule never
    // blanks the sign and CountAreaErrors is not reached from it.
    bool GetFaceErrors(uint8_t /*nFace*/, ScheduleFaceErrors& /*faceErrors*/) override { return false; }
    uint32_t CountAreaErrors(uint8_t, uint32_t, uint32_t, uint32_t, uint32_t) override { return 0; }

    bool TakePacketReceived(void) override { return Take(packet_received); }
    bool TakeDataReceived(void) override { return Take(CZ40DataLinkLayer::m_bDataReceived); }

    int PollLink(void) override { return nx_poll_phy(); }
    bool HasDynDnsAccount(void) override { return g_Enet.HasDynDnsAccount(); }
    bool IsRouterMode(void) override { return g_Enet.GetRouterMode() != 0; }
    int PingRouter(void) override { return g_Enet.PingRouter(); }
    int GetRouterAddress(void) override { return g_Enet.GetRouterAddress(); }
    int IsDnsUpdateNeeded(void) override { return g_Enet.IsDnsUpdateNeeded(); }
    int UpdateDynDns(void) override { return g_Enet.DYN_DNS_Update(); }
    void RefreshDhcp(void) override { g_Enet.DHCPRefresh(); }

private:
    static CClock& Clock(void) { return g_Peripheral.m_Clock; }
    // Read and cleared with no RTOS call between: no other thread runs in between (one CPU).
    static bool Take(uint8_t& nFlag)
    {
        // Copied before the clear because nFlag is the live flag itself. A flag set twice between
        // two calls still gives one true, and the next call gives false.
        const bool bSet = nFlag != 0;
        nFlag = 0;
        return bSet;
    }
};

}  // namespace

CScheduleLinks& ControllerScheduleLinks(void)
{
    // Built on the first call, so a manager constructed during static initialization already gets
    // a valid object.
    static CControllerScheduleLinks s_Links;
    return s_Links;
}
