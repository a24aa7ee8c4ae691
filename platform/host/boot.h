// What the boot monitor does on the host before it runs the firmware: mount the flash image,
// build the environment (factory defaults, then the start-up script "monrc", then the command
// line), set up the board, and install the firmware image file on a factory-new flash.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct BootOptions {
    std::string m_sFlashPath = "flash.img";
    int m_nSwitch = 1;                                          // the address switch
    std::vector<std::pair<std::string, std::string>> m_aEnv;    // --env NAME=VALUE, in order
    bool m_bVirtualTime = false;
    bool m_bCompactFlash = false;                               // a defragment restart asked for it
    bool m_bHaveRtc = false;                                    // --clock, or carried over a restart
    uint32_t m_nRtcSeconds = 0;
};

// Prepares the monitor and the board. Returns 0, or a nonzero code after printing one clear
// line on standard error.
int BootMonitor(const BootOptions& options);

// Mounts the flash image alone (the program's flash tool). Same result convention.
int MountFlashImage(const std::string& sPath);
