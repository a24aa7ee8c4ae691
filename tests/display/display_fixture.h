// tests/display/display_fixture.h: a display whose messages come from a script of message texts
// (each load attaches the next one, round and round), running on the host RTOS in virtual time:
// the test wakes the display thread one frame tick at a time and moves time for the hold timer.
// The frame backgrounds of the scripted messages tell which frame the output image shows.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/filebuffers.h"
#include "core/globals.h"
#include "display/Display.h"
#include "platform/rtos/tx_host.h"

class CScriptedDisplay : public CDisplay {
public:
    static constexpr int kRows = 8, kColumns = 16;
    static constexpr size_t kBufferSize = 64 * 1024;

    CScriptedDisplay() : CDisplay(kRows, kColumns), m_Buffer(kBufferSize), m_Scratch(kBufferSize) {}

    std::vector<std::string> m_Script;   // message texts; empty: nothing to load
    int m_nLoads = 0;
    CZelphFont* m_pFont = nullptr;        // every font name's font; null: no text is drawn

    CZelphFont* GetZelphFont(const char* /*pName*/) override { return m_pFont; }

    int LoadNextMessage(void) override
    {
        m_nFrameNumber = 0;   // as the controller display: no frame selection pending
        if (m_Script.empty())
            return 0;
        const std::string& sText = m_Script[size_t(m_nLoads++) % m_Script.size()];
        sText.copy(m_Buffer.data(), sText.size());
        return SetBuffer(m_Buffer.data(), sText.size(), kBufferSize, m_Scratch.data(), kBufferSize, false);
    }

    uint32_t HoldRunning(void) const { return m_nHoldRunning; }
    bool RtdRefreshPending(void) const { return (m_nRtdRefresh & 1u) != 0; }
    // What SelectFrame asks of the display thread for frame n.
    void RequestLoad(uint32_t n)
    {
        m_nFrameNumber = n;
        m_bLoadRequest = 1;
    }
    // The output pixel at (x, y) (depth 8: one byte a pixel).
    uint8_t OutputAt(int x, int y) const { return m_OutputImage.m_pPixels[y * kColumns + x]; }
    // The output image as rows of characters: '.' for 0, '#' for anything else.
    std::vector<std::string> OutputArt(void) const
    {
        std::vector<std::string> rows;
        for (int y = 0; y < kRows; ++y) {
            std::string row;
            for (int x = 0; x < kColumns; ++x)
                row += OutputAt(x, y) == 0 ? '.' : '#';
            rows.push_back(row);
        }
        return rows;
    }
    // The parser's frame selection, as SelectFrame leaves it for the display.
    int Select(const std::string& sText, unsigned short n) { return SetFrame(sText.data(), sText.size(), n); }

private:
    std::vector<char> m_Buffer;
    std::vector<char> m_Scratch;
};

class DisplayThreadTest : public ::testing::Test {
protected:
    static constexpr ULONG kPoolSize = 512 * 1024;

    void SetUp() override { m_pDisplay = std::make_unique<CScriptedDisplay>(); }
    void TearDown() override
    {
        if (m_bRunning)
            TxHostStop();
        m_pDisplay.reset();
    }

    // Starts the RTOS with the display initialised in mode NORMAL.
    void Start(void)
    {
        s_pDisplay = m_pDisplay.get();
        TxHostStart(TxHostOptions(), [](void*) {
            static uint8_t s_abyPool[kPoolSize];
            (void)tx_byte_pool_create(&g_BytePool, "byte pool 0", s_abyPool, kPoolSize);
            s_nInitialized = s_pDisplay->Initialize(gbyDisplayDmaStaging, CScriptedDisplay::kRows,
                                                    CScriptedDisplay::kColumns, 8, 100);
            s_pDisplay->SetMode(NORMAL, 0);
        });
        m_bRunning = true;
        TxHostWaitIdle();
    }
    // One frame tick, as the frame clock gives it.
    void Tick(int nTicks = 1)
    {
        for (int i = 0; i < nTicks; ++i) {
            TxHostCallInInterrupt([](void*) { (void)tx_event_flags_set(&s_pDisplay->m_EventFlags, 0x1, TX_OR); },
                                  nullptr);
            TxHostWaitIdle();
        }
    }

    // Runs pfn on the display in interrupt context (as the frame clock and the writers reach it)
    // and lets the display thread run.
    static void InInterrupt(void (*pfn)(CScriptedDisplay&))
    {
        s_pfnAction = pfn;
        TxHostCallInInterrupt([](void*) { s_pfnAction(*s_pDisplay); }, nullptr);
        TxHostWaitIdle();
    }

    static inline void (*s_pfnAction)(CScriptedDisplay&) = nullptr;
    static inline CScriptedDisplay* s_pDisplay = nullptr;
    static inline int s_nInitialized = 0;
    std::unique_ptr<CScriptedDisplay> m_pDisplay;
    bool m_bRunning = false;
};

// A message of frames without windows, each "<FR attributes/>".
// A display section of h x w pixels at (x, y), nBits bits per pixel.
inline CStype Section(int32_t h, int32_t w, int32_t x, int32_t y, uint8_t nBits = 8)
{
    CStype type;
    type.m_nHeight = h;
    type.m_nWidth = w;
    type.m_nX = x;
    type.m_nY = y;
    type.m_nBitsPerPixel = nBits;
    return type;
}

inline std::string Message(const std::vector<std::string>& frames)
{
    std::string s = "<MS>";
    for (const std::string& sFrame : frames)
        s += "<FR " + sFrame + "/>";
    return s + "</MS>\r\n";
}
