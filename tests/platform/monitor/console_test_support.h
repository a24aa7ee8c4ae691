// Test helpers for the console, the line editor and the interpreter: a capture of everything
// the console writes (through the output hook) and a stub 16550 on the bus.
#pragma once
#include <cstdint>
#include <deque>
#include <string>

#include "platform/board/bus.h"
#include "platform/board/uart16550_regs.h"
#include "platform/monitor/console.h"

// Puts the console in its power-on state with a hook that collects the output; back to the
// power-on state at the end.
class CConsoleCapture {
public:
    CConsoleCapture()
    {
        MonConsoleReset();
        s_sOutput.clear();
        Install();
    }
    ~CConsoleCapture() { MonConsoleReset(); }
    CConsoleCapture(const CConsoleCapture&) = delete;
    CConsoleCapture& operator=(const CConsoleCapture&) = delete;

    void Install() { (void)MonSetConsoleHook(&Hook); }
    void Remove() { (void)MonSetConsoleHook(nullptr); }
    // Returns what was written since the last call.
    std::string Take()
    {
        std::string s;
        s.swap(s_sOutput);
        return s;
    }

private:
    static int Hook(int c)
    {
        s_sOutput += char(c);
        return c;
    }
    static inline std::string s_sOutput;
};

// A 16550 that is always ready to send, with a receive queue the test fills.
class CStubUart : public CBusDevice {
public:
    uint8_t Read8(uint32_t nOffset) override
    {
        if (nOffset == uart16550::kLsr)
            return uint8_t(uart16550::kLsrThrEmpty | (m_aReceive.empty() ? 0 : uart16550::kLsrDataReady));
        if (nOffset == uart16550::kRbrThr && !m_aReceive.empty()) {
            const uint8_t c = m_aReceive.front();
            m_aReceive.pop_front();
            return c;
        }
        return 0;
    }
    void Write8(uint32_t nOffset, uint8_t nValue) override
    {
        if (nOffset == uart16550::kRbrThr)
            m_sSent += char(nValue);
    }

    std::string m_sSent;
    std::deque<uint8_t> m_aReceive;
};
