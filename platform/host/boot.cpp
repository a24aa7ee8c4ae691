// The monitor's boot sequence on the host.
#include "platform/host/boot.h"

#include <cstdio>
#include <ctime>
#include <vector>

#include "platform/board/board.h"
#include "platform/monitor/environment.h"
#include "platform/monitor/monitor.h"
#include "platform/monitor/rtc.h"
#include "platform/monitor/tfs.h"
#include "platform/monitor/watchdog.h"

namespace {

// A factory-new board's environment; "monrc" and the command line override it.
const std::pair<const char*, const char*> kFactoryEnvironment[] = {
    {"ETHERADD", "02:7B:4F:05:00:01"},
    {"IPADD", "172.16.192.25"},     // the addresses of the factory configuration
    {"NETMASK", "255.255.0.0"},
    {"GIPADD", "172.16.192.14"},
    {"PLATFORM", "PPC405 J4 board R2"},   // the board revision is the number at the 18th character
};

constexpr char kStartupScript[] = "monrc";
constexpr char kFirmwareImage[] = "QN40110.EXE";
constexpr char kFirmwareFlags[] = "bEp";
// The flash holds a stand-in for the firmware image: the firmware itself is this program.
constexpr char kFirmwareStandIn[] = "J4 firmware image (host build)\n";

void ApplyStartupScript(void)
{
    const TFILE* pHdr = MonTfsStat(kStartupScript);
    if (pHdr == nullptr)
        return;
    std::vector<char> aText(TfsUncompressedSize(pHdr) + 1, '\0');
    const int nLen = MonTfsOpen(kStartupScript, TFS_COPY, aText.data());
    if (nLen > 0)
        MonEnvApplyScript(aText.data(), nLen);
}

void InstallFirmwareImageWhenMissing(void)
{
    if (MonTfsStat(kFirmwareImage) != nullptr)
        return;
    const int nResult = MonTfsAdd(kFirmwareImage, nullptr, kFirmwareFlags,
                                  reinterpret_cast<const uint8_t*>(kFirmwareStandIn),
                                  int(sizeof kFirmwareStandIn - 1));
    if (nResult != TFS_OKAY)
        std::fprintf(stderr, "j4sim: cannot store %s in the flash image (error %d)\n", kFirmwareImage, nResult);
}

}  // namespace

int MountFlashImage(const std::string& sPath)
{
    const int nResult = TfsMount(sPath.c_str());
    if (nResult != 0)
        std::fprintf(stderr, "j4sim: cannot use flash image %s: %s\n", sPath.c_str(), TfsMountErrorText(nResult));
    return nResult;
}

int BootMonitor(const BootOptions& options)
{
    if (MountFlashImage(options.m_sFlashPath) != 0)
        return 1;
    if (options.m_bCompactFlash && TfsCompact() != 0)
        std::fprintf(stderr, "j4sim: the flash image could not be compacted\n");

    MonEnvClear();
    for (const auto& entry : kFactoryEnvironment)
        MonSetenv(entry.first, entry.second);
    ApplyStartupScript();
    for (const auto& entry : options.m_aEnv)
        MonSetenv(entry.first.c_str(), entry.second.c_str());

    BoardReset();
    BoardSetAddressSwitch(options.m_nSwitch);
    // The battery-backed clock: from --clock or carried over a restart, else the host's time as
    // local time.
    RtcSetSeconds(options.m_bHaveRtc ? options.m_nRtcSeconds : uint32_t(std::time(nullptr)));
    // Until the firmware installs its own, the monitor stamps files with its clock.
    (void)MonTfsCtrl(TFS_TIMEFUNCS, reinterpret_cast<long>(&RtcGetSeconds), 0);
    InstallFirmwareImageWhenMissing();
    WatchdogInstall();
    return 0;
}
