// platform/monitor/tfs_internal.h: what the flash file system's service files share, internal to
// platform/monitor: the callbacks the firmware installs, the name check, and the descriptor
// table's reset. Calling context: the file services, on the monitor's single CPU.
#pragma once
#include "platform/monitor/mon_types.h"

// Installed with MonTfsCtrl requests 11 and 23; null until then and after every mount.
struct TfsHooks {
    TfsTimeStampFn m_pfnTimeStamp = nullptr;
    TfsTimeFormatFn m_pfnTimeFormat = nullptr;
    TfsCompressFn m_pfnCompress = nullptr;
    TfsDecompressFn m_pfnDecompress = nullptr;
};
extern TfsHooks g_TfsHooks;

// TFS_OKAY for a usable flash name, TFSERR_BADARG for a null or empty one, TFSERR_NAMETOOBIG
// for one longer than TFSNAMESIZE.
[[nodiscard]] int TfsCheckName(const char* pName);

// Forgets every open descriptor (tfs_open.cpp), at mount and unmount.
void TfsCloseAllFiles(void);
