// The nine global objects of the controller. They are defined in one file, in this order, so the
// static constructors build them in this order; none is ever destroyed.
#pragma once
#include "comm/Comm.h"
#include "comm/J4Enet.h"
#include "core/ConfigFile.h"
#include "core/LogManager.h"
#include "core/PlaylistManager.h"
#include "core/ScheduleManager.h"
#include "core/StatusFile.h"
#include "display/J4Display.h"
#include "peripherals/Peripheral.h"
#include "platform/rtos/tx_api.h"

extern CLogManager g_Log;
extern CPeripheral g_Peripheral;
extern CPlaylistManager g_PlaylistManager;
extern CJ4Display g_Display;
extern CComm g_Comm;
extern CScheduleManager g_ScheduleManager;
extern CStatusFile g_StatusFile;
extern CConfigFile g_ConfigFile;
extern CJ4Enet g_Enet;

extern TX_BYTE_POOL g_BytePool;         // "byte pool 0": firmware thread stacks and long-lived buffers
extern TX_MUTEX MicromonitorMutex;      // serialises boot-monitor calls
