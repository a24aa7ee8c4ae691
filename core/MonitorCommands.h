// The console commands the firmware registers with the boot monitor. Provisional: the table is
// registered with its names and help; the commands' work comes with the monitor console.
#pragma once
#include "platform/monitor/mon_types.h"

extern const monCommand J4MonitorCommands[];
