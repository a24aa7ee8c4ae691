// The console commands the firmware registers with the boot monitor. Provisional: the table is
// registered with its names and help; not there yet: the commands' work (each does nothing).
#pragma once
#include "platform/monitor/mon_types.h"

extern const monCommand J4MonitorCommands[];
