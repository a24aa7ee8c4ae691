// Definitions of the global objects, in construction order.
#include "core/globals.h"

CLogManager g_Log;
CPeripheral g_Peripheral;
CPlaylistManager g_PlaylistManager;
CJ4Display g_Display;
CComm g_Comm;
CScheduleManager g_ScheduleManager;
CStatusFile g_StatusFile;
CConfigFile g_ConfigFile;
CJ4Enet g_Enet;

TX_BYTE_POOL g_BytePool;
TX_MUTEX MicromonitorMutex;
