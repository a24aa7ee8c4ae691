// platform/host/frame_png_watch.h: the frame viewer of the running program (j4sim --png FILE):
// whenever the sign image the board's display FPGA shows has changed, it is written to FILE as
// a PNG (frame_png.h), at most every kFramePngIntervalMs of host time, a rate a person can
// follow; a change within that time is written once the interval is over.
//
// Calling context: started once by the host program before the kernel starts; it then runs on
// the RTOS tick (a tick hook, interrupt context), between the firmware's accesses.
#pragma once
#include <string>

constexpr int kFramePngIntervalMs = 250;

void FramePngWatchStart(const std::string& sPath);
