// The host end of a simulated UART: what the far side of the board's serial connector is on the
// host. Chosen by a text (the program's --uart1 and --uart2):
//   pty        a new pseudo-terminal (its slave's path is Path());
//   pty:LINK   the same, with LINK made a symbolic link to the slave (replaced when it exists);
//   tcp:PORT   a listening TCP socket on the program's network host address; one client at a time
//              (a second is closed at once), carrier detect while one is connected;
//   fd:N       an open descriptor given by a test (read and written), fd:R,W two of them;
//   none       nothing: what the UART sends is lost, nothing arrives.
// A pseudo-terminal and descriptors assert carrier detect, DSR and CTS from the start.
//
// Bytes from the host are read by the I/O pump and handed to the UART in interrupt context; bytes
// from the UART are written without blocking on the CPU (a full host buffer leaves them in the
// UART's FIFO, which offers them again after the next tick).
//
// Calling context: Open and Close from the host program or a test while the CPU is idle; Send on
// the CPU (the UART calls it).
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/board/uart16550.h"

class CHostSerialEnd : public CByteLink {
public:
    explicit CHostSerialEnd(CUart16550& uart) : m_uart(uart) {}
    ~CHostSerialEnd() override;

    // Opens the end described by sSpec (see above), the TCP form on pListenAddress. Returns 1, or 0
    // with a one-line reason in sError.
    [[nodiscard]] int Open(const std::string& sSpec, const char* pListenAddress, std::string& sError);
    // Stops the pump's watches and closes what Open opened.
    void Close(void);
    // What it is connected to, for the program's start-up line: the pty's path, "TCP port N", ...
    const std::string& Description(void) const { return m_sDescription; }
    bool IsPty(void) const { return m_bPty; }

    uint32_t Send(const uint8_t* pData, uint32_t nLen) override;

private:
    static int OnReadable(int nFd, void* pContext);
    static int OnListenerReadable(int nFd, void* pContext);
    int OpenPty(const std::string& sLink, std::string& sError);
    int OpenTcp(const std::string& sPort, const char* pListenAddress, std::string& sError);
    int OpenFds(const std::string& sFds, std::string& sError);
    // Pump thread: offers the pending bytes to the UART; true when all were taken.
    bool Deliver(void);
    void SetLinesOnCpu(uint8_t nLines);

    CUart16550& m_uart;
    std::mutex m_mutex;            // m_nWriteFd and m_nReadFd against the pump's changes
    int m_nReadFd = -1;
    int m_nWriteFd = -1;
    int m_nListenFd = -1;
    int m_nPtySlaveFd = -1;        // kept open so the master never sees a hang-up
    bool m_bPty = false;
    std::string m_sDescription;
    std::vector<uint8_t> m_aPending;   // pump thread only
};
