// The simulated board's host side for the running program: the RTOS time mode, the board's
// low-level start (interrupt handlers, the fixed-interval timer's clock, platform threads), the two
// UARTs with their host ends, the host sockets of the TCP/IP layer, the nodes on the CAN bus, and
// the console's host I/O.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/can_node_options.h"

struct SimHostOptions {
    bool m_bVirtualTime = false;
    std::string m_sUart1 = "pty";          // serial port 1's connector: UART0 (serial_host.h)
    std::string m_sUart2 = "pty";          // serial port 2's connector: UART1
    std::string m_sNetHost = "127.0.0.1";  // the host address TCP and UDP are carried on
    int m_nPortOffset = 0;                 // added to every port the firmware listens on
    uint8_t m_nUart0Scratch = 0;           // UART0's scratch register, carried over a restart
    // The firmware's interrupt handlers, which the low-level start installs.
    void (*m_pfnExternal)(void) = nullptr;
    void (*m_pfnFit)(void) = nullptr;
    // The firmware's display DMA staging region, which the board's DMA channel reads.
    void* m_pDisplayStaging = nullptr;
    uint32_t m_nDisplayStagingSize = 0;
    std::string m_sPngPath;                // --png: where the frame viewer writes; empty: none
    std::vector<SimCanNode> m_aCanNodes;   // --can: the nodes on the CAN bus; none by default
};

// Builds the UARTs and their host ends, wires the display FPGA to the flash and the staging
// region (and the frame viewer to the FPGA), puts the CAN nodes on the bus, starts the host
// sockets and configures the kernel that FirmwareMain enters. Call once, after BootMonitor. Returns 0, or a nonzero code after printing
// one clear line on standard error.
int SimHostStart(const SimHostOptions& options);

// UART0's scratch register now (what a restart carries).
uint8_t SimHostUart0Scratch(void);
