// The event log, the firmware's one event sink: every subsystem reports notable events and
// failures with g_Log.AddEntry, a fixed code (logcode:: below) and a short text. Each admitted
// entry is appended at once to LOG.XML, a flash file of fixed size created erased and modified in
// place; when it is full it starts over keeping its last third.
//
// LOG.XML: the line "<LOG>", then one line per entry, <ENT sec="..." code="..." ds="..."/>, each
// ended by CR LF; the root is never closed and everything after the last line is erased (0xFF).
// A reader that serves the file appends "</LOG>" after the last written byte. The text is escaped
// (core/J4XMLParser.h), so no entry can add elements or hold a 0xFF byte.
//
// Calling context: any thread and start-up; not interrupt handlers (flash writes cannot run
// there: an interrupt handler hands its event to a thread that logs it). Blocking: takes the
// log's mutex, then the monitor's; entries from several threads are written whole, one after the
// other. Lock order: after the content and buffer locks, before "MicromonitorMutex".
#pragma once
#include <cstdint>

#include "core/J4XMLParser.h"
#include "platform/rtos/tx_api.h"

// The fixed log codes and the events they stand for.
namespace logcode {
constexpr uint8_t kParseError = 0;         // parse error in a schedule file
constexpr uint8_t kReset = 1;              // controller started
constexpr uint8_t kRestart = 2;            // restart triggered
constexpr uint8_t kUnreadableFile = 3;     // a file that cannot be read or parsed
constexpr uint8_t kMessageShown = 4;       // message shown, schedule started
constexpr uint8_t kMessageRemoved = 5;     // message removed, schedule stopped
constexpr uint8_t kMissingFile = 6;
constexpr uint8_t kLogCreated = 7;
constexpr uint8_t kLogWrapped = 8;
constexpr uint8_t kTemperature = 9;
constexpr uint8_t kCondition = 10;         // light, temperature, comm loss, legibility ...
constexpr uint8_t kResourceError = 11;     // an RTOS object or allocation that failed
constexpr uint8_t kDefrag = 12;
constexpr uint8_t kDhcp = 13;
constexpr uint8_t kNameServers = 14;       // DNS and time server addresses
constexpr uint8_t kHttpClient = 15;
constexpr uint8_t kDynDns = 16;
constexpr uint8_t kNetworkError = 17;
constexpr uint8_t kFlashWriteError = 18;
constexpr uint8_t kMainsDrift = 19;
constexpr uint8_t kFirmwareDeleted = 20;
constexpr uint8_t kReserved21 = 21;        // no event uses 21 and 22
constexpr uint8_t kReserved22 = 22;
constexpr uint8_t kPixelErrors = 23;
constexpr uint8_t kLast = 23;
}  // namespace logcode

constexpr int kLogTextLength = 110;            // characters of an entry's text
constexpr uint32_t kDefaultLogSize = 100000;   // bytes of LOG.XML
// The smallest LOG.XML written: it holds the start line, a created or wrapped line, the kept
// third and the longest entry line (a text of 110 escaped characters). Smaller settings use it.
constexpr uint32_t kMinLogSize = 2048;
// Level mask bits (CONFIG.XML's loglevel); 0 admits no code, kLogAllCodes every code.
constexpr uint8_t kLogLevelSystem = 0x01;    // 1, 2, 9, 11, 12, 22
constexpr uint8_t kLogLevelNetwork = 0x02;   // 13 to 17
constexpr uint8_t kLogLevelEvents = 0x04;    // 3 to 11
constexpr uint8_t kLogLevelFlash = 0x08;     // 18
constexpr uint8_t kLogAllCodes = 255;

// The entry being written.
struct CLogEntry {
    uint32_t m_nTime = 0;                      // seconds, local standard time
    uint8_t m_nCode = 0;
    char m_szText[kLogTextLength + 1] = {};
};

class CLogManager : public CJ4XMLParser {
public:
    CLogManager() : CJ4XMLParser(false) {}
    XmlFileType GetFileType(void) const override { return kXmlLog; }

    // Records an event: 0 when the level mask refuses the code, else 1 (also when the flash write
    // failed: the log has nowhere to report that). A null text records an empty text; a longer
    // one is cut to its first 110 characters.
    uint32_t AddEntry(uint8_t nCode, const char* pText);
    // Whether the level mask admits a code: 0 none, 255 all; otherwise bit 0x01 admits 1, 2, 9,
    // 11, 12 and 22, bit 0x02 13 to 17, bit 0x04 3 to 11, bit 0x08 18.
    bool CheckLevel(uint8_t nCode) const;
    void SetLogLevel(uint8_t nMask) { m_nLevelMask = nMask; }
    uint8_t GetLogLevel(void) const { return m_nLevelMask; }
    // LOG.XML's size in bytes: 0 means 100000, less than kMinLogSize means kMinLogSize. The next
    // entry re-creates a file of another size (its old entries are lost).
    void SetMaxLogSize(uint32_t nBytes) { m_nMaxLogSize = nBytes; }
    uint32_t GetMaxLogSize(void) const { return m_nMaxLogSize; }
    // Deletes LOG.XML; the next entry creates it again. Returns 1.
    int ClearLog(void);
    // The percentage of LOG.XML in use: bytes up to the last written one over a hundredth of the
    // file's size (integer division), at most 255; 0 when there is no log or the size is set to 0.
    uint8_t GetPerLog(void);

    TX_MUTEX m_Mutex;   // "LogMutex", created at start-up: one entry at a time

protected:
    // LOG.XML's writer: appends the pending entry to the named log of nSize bytes (see above).
    int WriteDocument(const char* pName, uint32_t nSize) override;

private:
    int AppendEntryLine(const char* pName, uint32_t nTime, uint8_t nCode, const char* pText);
    int Wrap(const char* pName, uint32_t nSize);

    CLogEntry m_Pending;
    uint32_t m_nMaxLogSize = kDefaultLogSize;
    uint8_t m_nLevelMask = kLogAllCodes;
};
