// The controller's display, g_Display: what the display engine leaves to the controller. The next
// message comes from the playlist and the flash file system, fonts from the font manager; a
// protocol command can select one frame of a message; "MessagesMutex" keeps a message file from
// being replaced while it is read; and the controller restarts itself at the configured time.
//
// Calling context: LoadNextMessage on the display thread; SelectFrame on protocol threads;
// CheckAutoReboot on the schedule thread; the auto-reset setters from the configuration reader.
#pragma once
#include <cstdint>

#include "display/Display.h"
#include "display/J4ZelphFontManager.h"
#include "platform/monitor/mon_types.h"
#include "platform/rtos/tx_api.h"

// SelectFrame's results.
constexpr int kSelectDone = 0;
constexpr int kSelectFileFailure = 1;   // no such file, or the playlist refused it
constexpr int kSelectNoFrame = 2;       // the message has no such frame

class CJ4Display : public CDisplay {
public:
    CJ4Display();
    CJ4Display(const CJ4Display&) = delete;
    CJ4Display& operator=(const CJ4Display&) = delete;
    ~CJ4Display() override = default;

    // "MessagesMutex": take (waiting forever) / give back. Held while a message file is read; the
    // Z40 file transfer holds it while it replaces a file that is in the playlist.
    void LockMessages(void);
    void UnlockMessages(void);

    // The playlist's next message, read whole into the message buffer and attached to the
    // parser: 1 ready to parse, 0 nothing to show. A missing, oversize or unreadable file is
    // removed from the playlist and logged.
    int LoadNextMessage(void) override;
    CZelphFont* GetZelphFont(const char* pName) override;

    // Shows frame n (1 = first) of the file pName (null or empty: of the message on display)
    // again and again until the playlist changes or a mode is set; the display's frame number is
    // n meanwhile. nMode 1 also empties the playlist (named file) or keeps only the current entry,
    // and stops the schedule. Returns kSelectDone, kSelectFileFailure or kSelectNoFrame (n = 0
    // included). The frame is looked for before the playlist is touched: a missing file or frame
    // leaves the playlist as it was, the entry of an earlier selection included. A named file
    // whose insertion is refused, or that is gone or shorter when it is read again after the
    // insertion, gives kSelectFileFailure or kSelectNoFrame with the playlist changed: emptied in
    // mode 1, else without the earlier selection's entry; the entry just inserted is removed.
    int SelectFrame(unsigned short n, unsigned char nMode, const char* pName);

    // The schedule's auto-reboot job, with the local wall time: restarts the controller in the
    // minute after the configured reset time on each reset day, once per day.
    void CheckAutoReboot(const MonTm& now);
    // Whether now is within a reset minute (the test of CheckAutoReboot without the restart).
    bool IsAutoRebootDue(const MonTm& now) const;
    // The AUTORESET settings: the first reset's date and time, and the days between resets
    // (-1 off, 0 only the start day).
    void SetAutoReset(const MonTm& start, int32_t nPeriodDays);
    const MonTm& GetAutoResetTime(void) const { return m_AutoResetTime; }
    int32_t GetAutoResetPeriod(void) const { return m_nAutoResetPeriod; }

    TX_MUTEX m_MessagesMutex;   // "MessagesMutex", created at start-up

protected:
    // The message file's bytes into pBuffer (nCapacity): its length, or -1 when the file is
    // missing (-2 when it does not fit). Virtual so that a test can make a file change between
    // two reads.
    virtual long ReadMessageFile(const char* pName, char* pBuffer, unsigned long nCapacity);

    CJ4ZelphFontManager m_FontManager;
    uint32_t m_nSelectedEntryId = 0;   // the entry the last named frame selection inserted
    MonTm m_AutoResetTime;
    int32_t m_nAutoResetPeriod = -1;
    int32_t m_nLastAutoResetDay = -1;  // reset day number of the last auto reset (none: -1)
    unsigned long m_nMessageLength = 0;   // bytes of the message in the message buffer
};
