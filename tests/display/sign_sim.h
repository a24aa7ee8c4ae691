// tests/display/sign_sim.h: the whole sign in process, as the running program drives it: a
// fresh flash holding the messages, the playlist, the controller display started on the host
// RTOS in virtual time with the driver, the logic installed from the program's own images (or a
// test's stand-in) and the simulated FPGA, frame ticks from the fixed-interval-timer handler,
// and the LEDs rebuilt from frame memory. Tests compare what the LEDs show with an expected
// picture; the end-to-end tests compare j4sim's PNG with the composed image of the same message.
// One CSignSim at a time (it owns the board, the flash and g_Display while it lives).
#pragma once
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/J4XMLParser.h"
#include "core/globals.h"
#include "core/isr.h"
#include "core/monlib.h"
#include "core/startup.h"
#include "platform/board/board.h"
#include "platform/board/bus.h"
#include "platform/board/fpga.h"
#include "platform/monitor/monitor.h"
#include "platform/monitor/rtc.h"
#include "platform/monitor/tfs.h"
#include "platform/rtos/tx_host.h"
#include "tests/display/driver_fixture.h"

// The factory sign: CONFIG.XML's type 64x256RGB32K.NIM.J4 and mid QN40112.RBF-011.
struct SSignGeometry {
    int m_nRows = 64;
    int m_nColumns = 256;
    uint8_t m_nBitsPerPixel = 15;
    const char* m_szMid = "QN40112.RBF-011";
};

// LED colours of a sign image, 0xRRGGBB row by row: what a viewer of the PNG sees.
inline std::vector<uint32_t> LedColours(const SFpgaImage& image)
{
    std::vector<uint32_t> leds;
    const uint8_t nBytes = image.BytesPerPixel();
    for (size_t i = 0; i + nBytes <= image.m_aPixels.size(); i += nBytes) {
        uint32_t v = 0;
        for (int b = nBytes - 1; b >= 0; --b)   // least significant byte first
            v = (v << 8) | image.m_aPixels[i + size_t(b)];
        const SLedColour led = FpgaLedColour(v, image.m_nBitsPerPixel, image.m_nBrightness);
        leds.push_back(uint32_t(led.m_nRed) << 16 | uint32_t(led.m_nGreen) << 8 | led.m_nBlue);
    }
    return leds;
}

// LED colours as rows of text, '.' dark and '#' lit (for readable failure messages).
inline std::string LedArt(const std::vector<uint32_t>& leds, int nColumns)
{
    std::string sArt;
    for (size_t i = 0; i < leds.size(); ++i) {
        sArt += leds[i] != 0 ? '#' : '.';
        if ((i + 1) % size_t(nColumns) == 0)
            sArt += '\n';
    }
    return sArt;
}

class CSignSim {
public:
    static constexpr ULONG kPoolSize = 512 * 1024;

    CSignSim()
    {
        m_sImage = ::testing::TempDir() + "sign_" + std::to_string(getpid()) + ".img";
        std::remove(m_sImage.c_str());
        m_bMounted = TfsMount(m_sImage.c_str()) == kTfsMountOk;
        monConnect(MonitorEntryFromBootFlash(), nullptr, nullptr);
        RtcSetSeconds(kStoreTestTime);
        g_Log.SetLogLevel(kLogAllCodes);
        g_Log.SetMaxLogSize(kDefaultLogSize);
        BoardReset();
        BoardWireFpga(&TfsCopyStoredFile);
        m_bStaging = FpgaAddStaging(m_aStaging.data(), uint32_t(m_aStaging.size())) == 1;
        (void)MonSetenv("PLATFORM", "PPC405 J4 board R2");
        (void)g_PlaylistManager.RemoveAllEntries();
    }
    ~CSignSim()
    {
        Stop();
        (void)g_PlaylistManager.RemoveAllEntries();
        BoardSetEpldProgrammer(nullptr);
        BoardFpga().SetLogicReader(nullptr);
        BusRemoveMemory(m_aStaging.data());
        TfsUnmount();
        std::remove(m_sImage.c_str());
    }
    CSignSim(const CSignSim&) = delete;
    CSignSim& operator=(const CSignSim&) = delete;

    bool Ready(void) const { return m_bMounted && m_bStaging; }
    static bool Put(const char* pName, const std::string& sData)
    {
        return MonTfsAdd(pName, nullptr, "", reinterpret_cast<const uint8_t*>(sData.data()), int(sData.size())) ==
               TFS_OKAY;
    }
    static bool Append(const char* pName)
    {
        return g_PlaylistManager.InsertEntry(pName, 0, 0, 0, kInsertAppend, 0, 0, 0, 0, nullptr) != 0;
    }
    // Starts the display on the sign; 1 when the display initialised.
    int Start(const SSignGeometry& sign)
    {
        s_Sign = sign;
        s_pStaging = m_aStaging.data();
        g_Display.m_Driver.SetModuleID(sign.m_szMid);
        monConnect(MonitorEntryFromBootFlash(), &monLock, &monUnlock);
        TxHostStart(TxHostOptions(), [](void*) {
            static uint8_t s_abyPool[kPoolSize];
            (void)tx_byte_pool_create(&g_BytePool, "byte pool 0", s_abyPool, kPoolSize);
            (void)tx_mutex_create(&MicromonitorMutex, "MicromonitorMutex", TX_INHERIT);
            (void)tx_mutex_create(&g_Log.m_Mutex, "LogMutex", TX_INHERIT);
            (void)tx_mutex_create(&g_ParseBufferMutex, "ParseBufferMutex", TX_INHERIT);
            (void)tx_mutex_create(&g_PlaylistManager.m_Mutex, "PlaylistManagerMutex", TX_NO_INHERIT);
            (void)tx_mutex_create(&g_Display.m_MessagesMutex, "MessagesMutex", TX_NO_INHERIT);
            s_nInitialized = g_Display.Initialize(s_pStaging, s_Sign.m_nRows, s_Sign.m_nColumns,
                                                  s_Sign.m_nBitsPerPixel, 100);
            g_Display.SetMode(NORMAL, 0);
        });
        TxHostWaitIdle();
        m_bRunning = true;
        return s_nInitialized;
    }
    // Stops the RTOS; the monitor calls go on without its locks.
    void Stop(void)
    {
        if (m_bRunning)
            TxHostStop();
        m_bRunning = false;
        monConnect(MonitorEntryFromBootFlash(), nullptr, nullptr);
    }
    // Frame ticks from the frame clock: the timer interrupts of nTicks display frames.
    static void FrameTicks(int nTicks)
    {
        for (int i = 0; i < nTicks; ++i) {
            TxHostCallInInterrupt([](void*) {
                const uint16_t nLimit = g_Display.m_nDividerLimit;
                for (uint16_t n = 0; n < nLimit; ++n)
                    fit_handler();
            }, nullptr);
            TxHostWaitIdle();
        }
    }
    // The sign as the LEDs show it; an empty image when the FPGA shows none.
    static SFpgaImage Shown(void)
    {
        SFpgaImage image;
        if (!BoardFpga().SignImage(&image))
            return SFpgaImage();
        return image;
    }

    // The display engine's composed output image, before the driver reorders it for the logic:
    // what the LEDs must show, whatever the logic's map.
    static SFpgaImage Composed(void)
    {
        const CImage* pOutput = g_Display.GetOutputImage();
        SFpgaImage image;
        if (pOutput == nullptr || pOutput->m_pPixels == nullptr)
            return image;
        image.m_nHeight = pOutput->m_nHeight;
        image.m_nWidth = pOutput->m_nWidth;
        image.m_nBitsPerPixel = pOutput->m_nBitsPerPixel;
        image.m_aPixels.assign(pOutput->m_pPixels,
                               pOutput->m_pPixels + size_t(image.m_nHeight) * image.m_nWidth * image.BytesPerPixel());
        return image;
    }

    // The LED colours of one message on the sign as the display engine composes it, shown alone
    // from the playlist: after the load, the entry and a few frames of its hold. Independent of
    // the logic's map and of the FPGA. Empty when the display did not start.
    static std::vector<uint32_t> MessageLeds(const std::string& sMessage, const SSignGeometry& sign = SSignGeometry(),
                                             int nTicks = kSettleTicks)
    {
        CSignSim sim;
        if (!sim.Ready() || !Put("SHOW.J4M", sMessage) || !Append("SHOW.J4M") || sim.Start(sign) != 1)
            return {};
        FrameTicks(nTicks);
        return LedColours(Composed());
    }

    static constexpr int kSettleTicks = 6;

private:
    static inline SSignGeometry s_Sign;
    static inline uint8_t* s_pStaging = nullptr;
    static inline int s_nInitialized = 0;
    std::string m_sImage;
    std::vector<uint8_t> m_aStaging = std::vector<uint8_t>(kDmaStagingSize, 0);
    bool m_bMounted = false;
    bool m_bStaging = false;
    bool m_bRunning = false;
};
