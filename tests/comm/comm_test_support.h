// tests/comm/comm_test_support.h: what the comm tests share: a scripted peer on a UART's far end
// (echo, canned answers, answering inside the very write, as the polled detection needs), stacks
// that record how the port table binds them, small echo stacks over the serial, TCP and UDP
// transports, and a fixture with the two UARTs, the external-interrupt dispatcher, a fresh g_Comm
// and the firmware's start-up objects on a kernel in virtual time that the test moves, with a
// second one that adds the network over loopback sockets.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "comm/Comm.h"
#include "comm/PortStacks.h"
#include "comm/UDPDriver.h"
#include "comm/server.h"
#include "core/globals.h"
#include "core/isr.h"
#include "core/monlib.h"
#include "core/startup.h"
#include "platform/board/board.h"
#include "platform/board/uart16550.h"
#include "platform/board/uart16550_regs.h"
#include "platform/board/uic_regs.h"
#include "platform/host/net_host.h"
#include "platform/monitor/console.h"
#include "platform/monitor/monitor.h"
#include "platform/rtos/tx_host.h"
#include "tests/core/store_fixture.h"
#include "tests/platform/net/loopback_client.h"
#include "tests/platform/net/test_ip.h"

namespace commtest {

// The far end of a UART, answering at once from inside the UART's write.
class CScriptedPeer : public CByteLink {
public:
    explicit CScriptedPeer(CUart16550& uart) : m_uart(uart) {}

    uint32_t Send(const uint8_t* pData, uint32_t nLen) override
    {
        for (uint32_t i = 0; i < nLen; ++i) {
            m_sHeard += char(pData[i]);
            if (m_bEcho)
                Say(std::string(1, char(pData[i])));
            for (const auto& rule : m_aAnswers) {
                if (m_sHeard.size() >= rule.first.size() &&
                    m_sHeard.compare(m_sHeard.size() - rule.first.size(), rule.first.size(), rule.first) == 0)
                    Say(rule.second);
            }
        }
        return nLen;
    }
    // What arrives at the UART from this end. Delivered in interrupt context on the CPU, as the
    // host's deliveries are: the test's thread must not touch the UART while a thread runs (from
    // inside the UART's own write it runs at once).
    void Say(const std::string& s)
    {
        struct Offer { CUart16550& uart; const std::string& s; };
        Offer offer{m_uart, s};
        TxHostCallInInterrupt(
            [](void* p) {
                const Offer& o = *static_cast<const Offer*>(p);
                (void)o.uart.Receive(reinterpret_cast<const uint8_t*>(o.s.data()), uint32_t(o.s.size()));
            },
            &offer);
    }
    // Answers sReply whenever what it heard ends with sTrigger.
    void Answer(const std::string& sTrigger, const std::string& sReply) { m_aAnswers.emplace_back(sTrigger, sReply); }
    void Clear(void)
    {
        m_bEcho = false;
        m_sHeard.clear();
        m_aAnswers.clear();
    }

    bool m_bEcho = false;
    std::string m_sHeard;

private:
    CUart16550& m_uart;
    std::vector<std::pair<std::string, std::string>> m_aAnswers;
};

// Stacks that only record what the port table did with them.
class CRecordingSerialStack : public CSerialPortStack {
public:
    int Poll(void) override { return 0; }
    void ConfigureDriver(CSerialDriver* pDriver) override { m_aDrivers.push_back(pDriver); }
    void ConfigureLink(const CZ40LinkSettings& settings) override { m_aLinks.push_back(settings); }
    void SetMultiplier(uint8_t nMultiplier) override { m_aMultipliers.push_back(nMultiplier); }
    void Clear(void)
    {
        m_aDrivers.clear();
        m_aLinks.clear();
        m_aMultipliers.clear();
    }
    std::vector<CSerialDriver*> m_aDrivers;
    std::vector<CZ40LinkSettings> m_aLinks;
    std::vector<int> m_aMultipliers;
};

class CRecordingNetStack : public CNetPortStack {
public:
    int Poll(void) override { return 1; }
    int ConfigureDriver(uint16_t nPort) override
    {
        m_aPorts.push_back(nPort);
        return 0;
    }
    void ConfigureLink(const CZ40LinkSettings& settings) override { m_aLinks.push_back(settings); }
    void SetMultiplier(uint8_t nMultiplier) override { m_aMultipliers.push_back(nMultiplier); }
    void Clear(void)
    {
        m_aPorts.clear();
        m_aLinks.clear();
        m_aMultipliers.clear();
    }
    std::vector<int> m_aPorts;
    std::vector<CZ40LinkSettings> m_aLinks;
    std::vector<int> m_aMultipliers;
};

// The top of every echo stack: sends back what comes up, and keeps it.
class CEchoLayer : public CProtocol {
public:
    int ProcessData(uint8_t* pData, uint32_t nLength) override
    {
        m_sSeen.append(reinterpret_cast<const char*>(pData), nLength);
        return m_pLower->SendData(pData, nLength);
    }
    int SendData(uint8_t*, uint32_t) override { return -1; }
    std::string m_sSeen;
};

// A byte transport over a serial driver, as a serial stack's bottom layer works.
class CSerialTransport : public CProtocol {
public:
    int Poll(void) override
    {
        if (m_pDriver == nullptr)
            return 0;
        int c = -1;
        const int nMore = m_pDriver->ReadChar(&c);
        if (c >= 0) {
            uint8_t b = uint8_t(c);
            (void)m_pUpper->ProcessData(&b, 1);
        }
        return nMore;
    }
    int SendData(uint8_t* pData, uint32_t nLength) override
    {
        for (uint32_t i = 0; i < nLength; ++i)
            (void)m_pDriver->WriteChar(pData[i]);
        return 0;
    }
    int ProcessData(uint8_t*, uint32_t) override { return -1; }
    CSerialDriver* m_pDriver = nullptr;
};

class CEchoSerialStack : public CSerialPortStack {
public:
    CEchoSerialStack()
    {
        m_Transport.SetLayers(&m_Echo, nullptr);
        m_Echo.SetLayers(nullptr, &m_Transport);
    }
    int Poll(void) override { return m_Transport.Poll(); }
    void ConfigureDriver(CSerialDriver* pDriver) override { m_Transport.m_pDriver = pDriver; }
    CSerialTransport m_Transport;
    CEchoLayer m_Echo;
};

class CEchoTcpStack : public CNetPortStack {
public:
    CEchoTcpStack()
    {
        m_Server.SetLayers(&m_Echo, nullptr);
        m_Echo.SetLayers(nullptr, &m_Server);
    }
    int Poll(void) override { return 1; }
    int ConfigureDriver(uint16_t nPort) override { return m_Server.ConfigureDriver(nPort); }
    CServer m_Server;
    CEchoLayer m_Echo;
};

class CEchoUdpStack : public CNetPortStack {
public:
    CEchoUdpStack()
    {
        m_Udp.SetLayers(&m_Echo, nullptr);
        m_Echo.SetLayers(nullptr, &m_Udp);
    }
    int Poll(void) override { return 1; }
    int ConfigureDriver(uint16_t nPort) override { return m_Udp.ConfigureDriver(nPort); }
    CUDPDriver m_Udp;
    CEchoLayer m_Echo;
};

constexpr uint8_t kCarrier = uart16550::kMsrDcd | uart16550::kMsrDsr | uart16550::kMsrCts;

// The comm tests' board and firmware: flash, both UARTs with scripted far ends, the dispatcher,
// "byte pool 0", "MicromonitorMutex", the monitor connected with its lock, a fresh g_Comm.
class CCommTest : public CStoreTest {
protected:
    void SetUp() override
    {
        CStoreTest::SetUp();
        BoardReset();
        MonConsoleReset();
        for (CUart16550* pUart : {&m_uart0, &m_uart1})
            pUart->Reset();
        m_peer0.Clear();
        m_peer1.Clear();
        ASSERT_EQ(1, m_uart0.Attach(uart16550::kUart0Base));
        ASSERT_EQ(1, m_uart1.Attach(uart16550::kUart1Base));
        m_uart0.SetLink(&m_peer0);
        m_uart1.SetLink(&m_peer1);
        m_uart0.SetModemLines(kCarrier);
        m_uart1.SetModemLines(kCarrier);
        g_Comm.~CComm();
        new (&g_Comm) CComm();
        s_pCurrent = this;
    }
    void TearDown() override
    {
        TxHostStop();
        BoardInstallHandlers(nullptr, nullptr);
        m_uart0.Detach();
        m_uart1.Detach();
        MonConsoleReset();
        CStoreTest::TearDown();
    }

    // Starts the kernel (virtual time, moved by the test): the start-up objects, then fnDefine in
    // initialisation context, then fnThread (if any) as a thread of priority kTestPriority.
    void Start(std::function<void()> fnDefine, std::function<void()> fnThread = nullptr)
    {
        m_fnDefine = std::move(fnDefine);
        m_fnThread = std::move(fnThread);
        m_bThreadDone = false;
        TxHostOptions options;
        BoardInstallHandlers(&external, nullptr);
        TxHostStart(options, &CCommTest::Define);
        TxHostWaitIdle();
    }
    // Moves virtual time a tick at a time until fnDone holds (read on the CPU), at most nTicks.
    bool AdvanceUntil(const std::function<bool()>& fnDone, ULONG nTicks)
    {
        for (ULONG n = 0; n <= nTicks; ++n) {
            bool bDone = false;
            OnCpu([&] { bDone = fnDone(); });
            if (bDone)
                return true;
            TxHostAdvance(1);
        }
        return false;
    }
    bool ThreadDone(ULONG nTicks = 1000)
    {
        return AdvanceUntil([this] { return m_bThreadDone; }, nTicks);
    }
    static void OnCpu(const std::function<void()>& fn)
    {
        TxHostCallInInterrupt([](void* p) { (*static_cast<const std::function<void()>*>(p))(); },
                              const_cast<std::function<void()>*>(&fn));
    }

    static constexpr UINT kTestPriority = 20;

    CUart16550 m_uart0{BoardUic(), uic::kSrcUart0};
    CUart16550 m_uart1{BoardUic(), uic::kSrcUart1};
    CScriptedPeer m_peer0{m_uart0};
    CScriptedPeer m_peer1{m_uart1};

private:
    static void Define(void* pFirstFree)
    {
        (void)pFirstFree;
        ASSERT_EQ(TX_SUCCESS, tx_byte_pool_create(&g_BytePool, "byte pool 0", s_aPool, sizeof s_aPool));
        ASSERT_EQ(TX_SUCCESS, tx_mutex_create(&MicromonitorMutex, "MicromonitorMutex", TX_INHERIT));
        monConnect(MonitorEntryFromBootFlash(), monLock, monUnlock);
        if (s_pCurrent->m_fnDefine)
            s_pCurrent->m_fnDefine();
        if (s_pCurrent->m_fnThread) {
            ASSERT_EQ(TX_SUCCESS, tx_thread_create(&s_thread, "comm test", &CCommTest::ThreadEntry, 0, s_aStack,
                                                   sizeof s_aStack, kTestPriority, kTestPriority, TX_NO_TIME_SLICE,
                                                   TX_AUTO_START));
        }
    }
    static void ThreadEntry(ULONG)
    {
        s_pCurrent->m_fnThread();
        s_pCurrent->m_bThreadDone = true;
    }

    std::function<void()> m_fnDefine;
    std::function<void()> m_fnThread;
    bool m_bThreadDone = false;
    static inline CCommTest* s_pCurrent = nullptr;
    static inline TX_THREAD s_thread;
    alignas(16) static inline uint8_t s_aStack[4096];
    alignas(16) static inline uint8_t s_aPool[64 * 1024];
};

// The comm tests over the host sockets on loopback: the host half on this process's port offset
// around every test, and the network as the bring-up leaves it (the pool, "NetX IP Instance 0"
// with TCP and UDP, the server threads and the UDP thread).
class CNetCommTest : public CCommTest {
protected:
    void SetUp() override
    {
        CCommTest::SetUp();
        ASSERT_EQ(1, NetHostStart("127.0.0.1", m_nOffset));
    }
    void TearDown() override
    {
        NetHostShutdown();
        CCommTest::TearDown();
    }
    // The network, then fnBind on a thread (the comm thread's binding), run to its end.
    void StartNet(std::function<void()> fnBind)
    {
        Start(
            [] {
                nettest::CreateIp(s_pool, s_aPoolMemory, s_ip, s_aIpStack, IP_ADDRESS(127, 0, 0, 1), 0xFF000000);
                ASSERT_EQ(NX_SUCCESS, nx_tcp_enable(&s_ip));
                ASSERT_EQ(NX_SUCCESS, nx_udp_enable(&s_ip));
                ASSERT_EQ(TX_SUCCESS, server_thread_initialize(&s_ip, s_aServerStacks, &s_pool));
                ASSERT_EQ(TX_SUCCESS, udp_thread_initialize(&s_ip, s_aUdpStack, &s_pool));
            },
            std::move(fnBind));
        ASSERT_TRUE(ThreadDone());
    }
    // Stops the network and the kernel, before stacks a test made itself go away: no server thread
    // may touch them afterwards.
    void StopNet(void)
    {
        NetHostShutdown();
        TxHostStop();
    }
    // The host port that carries the firmware's port nPort.
    int Port(int nPort) const { return nPort + m_nOffset; }

    const int m_nOffset = nettest::TestPortOffset();
    static inline NX_PACKET_POOL s_pool;
    static inline NX_IP s_ip;

private:
    alignas(16) static inline uint8_t s_aPoolMemory[200 * 1600];
    alignas(16) static inline uint8_t s_aIpStack[2048];
    alignas(16) static inline uint8_t s_aServerStacks[kServerRecords * kServerStackSize];
    alignas(16) static inline uint8_t s_aUdpStack[kUdpStackSize];
};

}  // namespace commtest
