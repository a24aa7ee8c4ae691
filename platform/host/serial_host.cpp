// The host end of a simulated UART (see serial_host.h).
#include "platform/host/serial_host.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/board/uart16550_regs.h"
#include "platform/host/io_pump.h"
#include "platform/rtos/tx_host.h"

namespace {

// Turns a text such as pty:LINK or tcp:PORT into open descriptors and moves bytes between them and
// a simulated UART. Open picks one of three openers, which store the descriptors in the object and
// register a pump callback. Inbound data goes from OnReadable through m_aPending and Deliver into
// the UART in interrupt context; outbound data goes straight from Send to the descriptor. For TCP,
// OnListenerReadable supplies the client descriptor and OnReadable removes it when the client
// leaves. The mutex guards the descriptors, which the pump callbacks change while Send reads them.
constexpr size_t kReadChunk = 4096;
constexpr uint8_t kLinesUp = uart16550::kMsrDcd | uart16550::kMsrDsr | uart16550::kMsrCts;
constexpr int kMaxPort = 0xFFFF;

// Also serves as the test that nFd is open: F_GETFL fails on a closed descriptor. The other status
// flags are read first and kept.
bool SetNonBlocking(int nFd)
{
    const int nFlags = fcntl(nFd, F_GETFL);
    return nFlags >= 0 && fcntl(nFd, F_SETFL, nFlags | O_NONBLOCK) == 0;
}

// Accepts a decimal number only when it uses up the whole text, so "80x" fails because pEnd stops
// at the x. nValue is written even on failure, so callers must look at the result first.
bool ParseNumber(const std::string& sText, long nMin, long nMax, long& nValue)
{
    char* pEnd = nullptr;
    nValue = std::strtol(sText.c_str(), &pEnd, 10);
    return !sText.empty() && *pEnd == '\0' && nValue >= nMin && nValue <= nMax;
}

struct CLineChange {
    CUart16550* m_pUart;
    uint8_t m_nLines;
};

void LinesOnCpu(void* p)
{
    const CLineChange* pChange = static_cast<const CLineChange*>(p);
    pChange->m_pUart->SetModemLines(pChange->m_nLines);
}

// Arguments and result of one Receive call, passed through the single void pointer of
// TxHostCallInInterrupt. m_nTaken carries back how many bytes the UART accepted.
struct CDelivery {
    CUart16550* m_pUart;
    const uint8_t* m_pData;
    uint32_t m_nLen;
    uint32_t m_nTaken;
};

void DeliverOnCpu(void* p)
{
    CDelivery* pDelivery = static_cast<CDelivery*>(p);
    pDelivery->m_nTaken = pDelivery->m_pUart->Receive(pDelivery->m_pData, pDelivery->m_nLen);
}

}  // namespace

CHostSerialEnd::~CHostSerialEnd() { Close(); }

int CHostSerialEnd::Open(const std::string& sSpec, const char* pListenAddress, std::string& sError)
{
    // No descriptor is opened here, so m_nWriteFd stays -1 and Send reports every byte as sent.
    if (sSpec == "none") {
        m_sDescription = "nothing";
        return 1;
    }
    if (sSpec == "pty")
        return OpenPty("", sError);
    if (sSpec.rfind("pty:", 0) == 0)
        return OpenPty(sSpec.substr(4), sError);
    if (sSpec.rfind("tcp:", 0) == 0)
        return OpenTcp(sSpec.substr(4), pListenAddress, sError);
    if (sSpec.rfind("fd:", 0) == 0)
        return OpenFds(sSpec.substr(3), sError);
    sError = "takes pty, pty:LINK, tcp:PORT, fd:N, fd:R,W or none, not " + sSpec;
    return 0;
}

int CHostSerialEnd::OpenPty(const std::string& sLink, std::string& sError)
{
    // O_NOCTTY keeps the pseudo-terminal from becoming the program's controlling terminal.
    // O_CLOEXEC closes it when a restart re-executes the program, which then opens a new one.
    const int nMaster = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (nMaster < 0 || grantpt(nMaster) != 0 || unlockpt(nMaster) != 0) {
        if (nMaster >= 0)
            close(nMaster);
        sError = "cannot create a pseudo-terminal";
        return 0;
    }
    const char* pSlave = ptsname(nMaster);
    const int nSlave = pSlave != nullptr ? open(pSlave, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    if (nSlave < 0) {
        close(nMaster);
        sError = "cannot open the pseudo-terminal's slave";
        return 0;
    }
    // Raw: the line discipline must neither echo the UART's bytes back nor change them.
    termios mode{};
    if (tcgetattr(nSlave, &mode) == 0) {
        cfmakeraw(&mode);
        (void)tcsetattr(nSlave, TCSANOW, &mode);
    }
    m_sDescription = pSlave;
    // symlink fails on a name that exists, so the old link is removed first. The unlink result is
    // ignored because a missing link is the normal first case.
    if (!sLink.empty()) {
        (void)unlink(sLink.c_str());
        if (symlink(pSlave, sLink.c_str()) != 0) {
            close(nSlave);
            close(nMaster);
            sError = "cannot make the link " + sLink;
            return 0;
        }
    }
    // From here the members hold the descriptors, so a failure below closes nothing itself and
    // leaves that to Close, which the destructor calls.
    m_nPtySlaveFd = nSlave;
    m_nReadFd = m_nWriteFd = nMaster;
    m_bPty = true;
    // Set directly, not through SetLinesOnCpu, because Open runs while the CPU is idle.
    m_uart.SetModemLines(kLinesUp);
    if (!HostPumpWatch(nMaster, &CHostSerialEnd::OnReadable, this) || !HostPumpStart()) {
        sError = "cannot watch the pseudo-terminal";
        return 0;
    }
    return 1;
}

int CHostSerialEnd::OpenTcp(const std::string& sPort, const char* pListenAddress, std::string& sError)
{
    long nPort = 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    if (!ParseNumber(sPort, 1, kMaxPort, nPort) || inet_pton(AF_INET, pListenAddress, &address.sin_addr) != 1) {
        sError = "tcp: takes a port from 1 to 65535, not " + sPort;
        return 0;
    }
    address.sin_port = htons(uint16_t(nPort));
    // Close-on-exec frees the port at a restart, so the re-executed program can bind it again;
    // SO_REUSEADDR lets that bind succeed while old connections linger in TIME_WAIT.
    const int nFd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int nOne = 1;
    if (nFd >= 0)
        (void)setsockopt(nFd, SOL_SOCKET, SO_REUSEADDR, &nOne, sizeof nOne);
    if (nFd < 0 || bind(nFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(nFd, 1) != 0) {
        if (nFd >= 0)
            close(nFd);
        sError = "cannot listen on TCP port " + sPort;
        return 0;
    }
    m_nListenFd = nFd;
    m_sDescription = std::string("TCP port ") + sPort;
    if (!HostPumpWatch(nFd, &CHostSerialEnd::OnListenerReadable, this) || !HostPumpStart()) {
        sError = "cannot watch TCP port " + sPort;
        return 0;
    }
    return 1;
}

int CHostSerialEnd::OpenFds(const std::string& sFds, std::string& sError)
{
    const size_t nComma = sFds.find(',');
    long nRead = 0, nWrite = 0;
    // "3,4" has its comma at index 1 and gives nRead 3 and nWrite 4; "5" has none, and both become
    // 5.
    const bool bOk = nComma == std::string::npos
                         ? ParseNumber(sFds, 0, 0x7FFFFFFF, nRead)
                         : ParseNumber(sFds.substr(0, nComma), 0, 0x7FFFFFFF, nRead) &&
                               ParseNumber(sFds.substr(nComma + 1), 0, 0x7FFFFFFF, nWrite);
    if (nComma == std::string::npos)
        nWrite = nRead;
    if (!bOk || !SetNonBlocking(int(nRead)) || !SetNonBlocking(int(nWrite))) {
        sError = "fd: takes one open descriptor or two separated by a comma, not " + sFds;
        return 0;
    }
    m_nReadFd = int(nRead);
    m_nWriteFd = int(nWrite);
    m_sDescription = "descriptors " + sFds;
    m_uart.SetModemLines(kLinesUp);
    if (!HostPumpWatch(m_nReadFd, &CHostSerialEnd::OnReadable, this) || !HostPumpStart()) {
        sError = "cannot watch descriptor " + sFds;
        return 0;
    }
    return 1;
}

void CHostSerialEnd::Close(void)
{
    int nRead = -1, nListen = -1;
    {
        // The numbers are copied under the lock but unwatched after it is released, because the
        // pump callbacks take the same mutex. Closing comes last: a closed number still being
        // watched could be reused for another file.
        std::lock_guard<std::mutex> lock(m_mutex);
        nRead = m_nReadFd;
        nListen = m_nListenFd;
    }
    if (nRead >= 0)
        HostPumpUnwatch(nRead);
    if (nListen >= 0)
        HostPumpUnwatch(nListen);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Descriptors a test gave stay the test's; the rest were opened here.
    if (m_bPty || m_nListenFd >= 0) {
        if (m_nReadFd >= 0)
            close(m_nReadFd);
        if (m_nListenFd >= 0)
            close(m_nListenFd);
        if (m_nPtySlaveFd >= 0)
            close(m_nPtySlaveFd);
    }
    // With every member at -1, a second Close, such as the destructor's after an explicit one,
    // closes nothing. m_nWriteFd needs no close of its own, since for a pty or TCP it equals
    // m_nReadFd.
    m_nReadFd = m_nWriteFd = m_nListenFd = m_nPtySlaveFd = -1;
}

uint32_t CHostSerialEnd::Send(const uint8_t* pData, uint32_t nLen)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_nWriteFd < 0)
        return nLen;   // nobody on the line: the bytes go out unheard
    // A listener means the descriptor is a socket, where MSG_NOSIGNAL turns a vanished client into
    // an error instead of a SIGPIPE that would end the program. The other kinds need not be
    // sockets, so they use write. A short count is returned as it is.
    const ssize_t nWritten = m_nListenFd >= 0 ? send(m_nWriteFd, pData, nLen, MSG_DONTWAIT | MSG_NOSIGNAL)
                                              : write(m_nWriteFd, pData, nLen);
    if (nWritten >= 0)
        return uint32_t(nWritten);
    // A full host buffer holds the bytes back; a broken far end loses them.
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : nLen;
}

void CHostSerialEnd::SetLinesOnCpu(uint8_t nLines)
{
    CLineChange change = {&m_uart, nLines};
    TxHostCallInInterrupt(&LinesOnCpu, &change);
}

// If the UART takes 16 of 100 pending bytes, the first 16 are erased, 84 stay in order for the
// next attempt, and the result is false.
bool CHostSerialEnd::Deliver(void)
{
    CDelivery delivery = {&m_uart, m_aPending.data(), uint32_t(m_aPending.size()), 0};
    TxHostCallInInterrupt(&DeliverOnCpu, &delivery);
    m_aPending.erase(m_aPending.begin(), m_aPending.begin() + delivery.m_nTaken);
    return m_aPending.empty();
}

int CHostSerialEnd::OnReadable(int nFd, void* pContext)
{
    CHostSerialEnd* pSelf = static_cast<CHostSerialEnd*>(pContext);
    // Nothing new is read until the UART has taken the earlier bytes. This keeps their order,
    // bounds m_aPending to one chunk and leaves further input waiting in the host's buffer.
    if (!pSelf->m_aPending.empty() && !pSelf->Deliver())
        return kHostPumpRetry;
    uint8_t aBuffer[kReadChunk];
    const ssize_t nRead = read(nFd, aBuffer, sizeof aBuffer);
    if (nRead < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return kHostPumpKeep;
    if (nRead <= 0) {
        // The far end is gone: the carrier drops; a TCP port waits for its next client.
        {
            std::lock_guard<std::mutex> lock(pSelf->m_mutex);
            if (pSelf->m_nListenFd >= 0) {
                // Unwatch before close, since the next accepted client may get the same descriptor
                // number. Setting both members to -1 lets OnListenerReadable accept again.
                HostPumpUnwatch(nFd);
                close(nFd);
                pSelf->m_nReadFd = pSelf->m_nWriteFd = -1;
            }
        }
        // Called with the mutex released: the CPU may be inside Send waiting for it, and holding
        // it while waiting for the CPU would deadlock.
        pSelf->SetLinesOnCpu(0);
        return kHostPumpStop;
    }
    pSelf->m_aPending.assign(aBuffer, aBuffer + nRead);
    return pSelf->Deliver() ? kHostPumpKeep : kHostPumpRetry;
}

int CHostSerialEnd::OnListenerReadable(int nFd, void* pContext)
{
    CHostSerialEnd* pSelf = static_cast<CHostSerialEnd*>(pContext);
    // Accepts until accept4 fails, normally because the non-blocking listener has no more clients
    // queued, so one wake-up handles them all.
    for (;;) {
        const int nClient = accept4(nFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (nClient < 0)
            return kHostPumpKeep;
        {
            std::lock_guard<std::mutex> lock(pSelf->m_mutex);
            if (pSelf->m_nReadFd >= 0) {
                close(nClient);   // one client at a time: the line is busy
                continue;
            }
            pSelf->m_nReadFd = pSelf->m_nWriteFd = nClient;
        }
        const int nOne = 1;
        (void)setsockopt(nClient, IPPROTO_TCP, TCP_NODELAY, &nOne, sizeof nOne);
        pSelf->m_aPending.clear();
        // The lines rise before the client is watched, so the firmware sees carrier before the
        // first byte.
        pSelf->SetLinesOnCpu(kLinesUp);
        (void)HostPumpWatch(nClient, &CHostSerialEnd::OnReadable, pSelf);
    }
}
