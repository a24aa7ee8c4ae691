// The Z40 upload's storage step: the rules by file name, inflation, the firmware and bootloader
// image checks, the start-up script written from a received CONFIG.XML, and the restart after an
// image (see Z40FileStore.h).
#include "comm/Z40FileStore.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "comm/Z40ApplicationLayer.h"
#include "core/ConfigFile.h"
#include "core/CurrentConfigFile.h"
#include "core/J4XMLParser.h"
#include "core/LogManager.h"
#include "platform/base/byte_order.h"
#include "core/globals.h"
#include "core/monlib.h"
#include "core/startup.h"
#include "display/LogicLoader.h"
#include "platform/base/text_field.h"

namespace {

using App = CZ40ApplicationLayer;

constexpr int kWatchdogOn = 1;
constexpr int kSecondsPerMinute = 60;

// ---- Image layouts ----

// A revision is written "d.dd": digit, point, two digits (3.16 is 316).
constexpr uint32_t kRevisionTextBytes = 4;

// The firmware image: a big-endian 32-bit ELF executable.
namespace elf {
constexpr uint8_t kMagic[] = {0x7F, 'E', 'L', 'F'};
constexpr uint32_t kHeaderBytes = 52;
constexpr uint32_t kType = 16;            // u16: 2 = executable
constexpr uint16_t kExecutable = 2;
constexpr uint32_t kSectionTable = 32;    // u32: file offset of the section headers
constexpr uint32_t kSectionCount = 48;    // u16
constexpr uint32_t kNameSection = 50;     // u16: index of the section-name table
constexpr uint32_t kSectionBytes = 40;    // one section header
constexpr uint32_t kSectionName = 0;      // u32: offset of the name in the name table
constexpr uint32_t kSectionOffset = 16;   // u32: file offset of the section's data
constexpr uint32_t kSectionSize = 20;     // u32
}  // namespace elf
constexpr char kRevisionSection[] = ".j4_rev_id";
constexpr char kFirmwareText[] = "Arc II Firmware, REV ";   // the revision follows at once

// The MAC addresses of controllers with the newer flash type, which needs newer firmware.
constexpr char kNewFlashMacPrefix[] = "02:7B:4F:05";
constexpr int kNewFlashCutoff = 316;
constexpr int kOldFlashCutoff = 308;

// The bootloader image and the combined image of board revision 1, whose first part it is.
constexpr uint32_t kBootloaderTextOffset = 262058;
constexpr char kBootloaderText[] = "Arc II Bootloader, REV ";   // the blank, then the revision
constexpr int kMinBootloaderRevision = 306;
constexpr uint32_t kBootloaderBytes = 262144;
constexpr char kBootloaderName[] = "QN40114.BIN";
constexpr uint8_t kCombinedImageBoard = 1;

// ---- Names and flags ----

constexpr char kConfigName[] = "CONFIG.XML";
constexpr char kScriptName[] = "monrc";
constexpr char kScriptFlags[] = "e";
constexpr char kFirmwareFlags[] = "bEp";
constexpr char kCombinedFirmwareFlags[] = "bE";
constexpr char kConfigFlags[] = "p";
constexpr char kVolatileFlag[] = "v";
constexpr char kCompressedFlag[] = "c";
constexpr size_t kFlagsSize = 8;          // the longest set of letters here and the NUL
constexpr size_t kInfoSize = 12;          // a 32-bit size in decimal and the NUL

// The start-up script a received CONFIG.XML gives: a handful of short lines.
constexpr size_t kScriptSize = 1024;
constexpr size_t kMaxInitLength = CComm::kModemInitSize - 2;   // room for the carriage return and the NUL
constexpr size_t kCheckScratchSize = 4096;

enum class EMatch : uint8_t { kPrefix, kSuffix, kWhole };
enum class ERule : uint8_t {
    kInflated,    // inflated, then the common store with the rule's flags
    kFirmware,    // the firmware path: revision check, CONFIG.XML kept, restart
    kCombined,    // bootloader and firmware of board revision 1
    kBootloader,  // version-checked, then the common store
    kConfig,      // the start-up script from it, then the common store
    kScript,      // the start-up script itself: inflated, checked line by line, then the common store
};
struct StoreRule {
    EMatch m_eMatch;
    const char* m_pText;
    ERule m_eRule;
    const char* m_pFlags;
};
// First match wins; a name that matches none is stored as it came.
const StoreRule kStoreRules[] = {
    {EMatch::kPrefix, "QN40128.EXE", ERule::kInflated, "E"},
    {EMatch::kPrefix, "QN40169.EXE", ERule::kInflated, "E"},
    {EMatch::kSuffix, "EXE", ERule::kFirmware, kFirmwareFlags},
    {EMatch::kPrefix, "QN40110ARCI.BIN", ERule::kCombined, kCombinedFirmwareFlags},
    {EMatch::kSuffix, "RBF", ERule::kInflated, ""},
    {EMatch::kPrefix, kBootloaderName, ERule::kBootloader, ""},
    {EMatch::kSuffix, "SCR", ERule::kInflated, "be"},
    {EMatch::kPrefix, kScriptName, ERule::kScript, kScriptFlags},
    {EMatch::kWhole, kConfigName, ERule::kConfig, kConfigFlags},
};

bool StartsWith(const char* pName, const char* pText) { return std::strncmp(pName, pText, std::strlen(pText)) == 0; }


const StoreRule* FindRule(const char* pName)
{
    for (const StoreRule& rule : kStoreRules) {
        const bool bMatch = rule.m_eMatch == EMatch::kPrefix   ? StartsWith(pName, rule.m_pText)
                            : rule.m_eMatch == EMatch::kSuffix ? App::NameEndsWith(pName, rule.m_pText)
                                                               : std::strcmp(pName, rule.m_pText) == 0;
        if (bMatch)
            return &rule;
    }
    return nullptr;
}

Z40StoreResult Stored(EZ40AfterStore eAfter = EZ40AfterStore::kNone) { return {App::kJ4Done, eAfter}; }
Z40StoreResult Refused(uint8_t nCode) { return {nCode, EZ40AfterStore::kNone}; }

// Whether nLength bytes from nOffset lie inside an image of nSize bytes.
bool Inside(uint32_t nSize, uint64_t nOffset, uint64_t nLength) { return nOffset + nLength <= nSize; }

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// "d.dd" at p as a number (3.16 is 316), or -1 for another text.
int ReadRevision(const uint8_t* p)
{
    if (!IsDigit(p[0]) || p[1] != '.' || !IsDigit(p[2]) || !IsDigit(p[3]))
        return -1;
    return (p[0] - '0') * 100 + (p[2] - '0') * 10 + (p[3] - '0');
}

// The revision in a version text at nOffset: the text, then "d.dd"; -1 when it is not there.
int RevisionAfterText(const uint8_t* pImage, uint32_t nSize, uint64_t nOffset, const char* pText)
{
    const size_t nText = std::strlen(pText);
    if (!Inside(nSize, nOffset, nText + kRevisionTextBytes) || std::memcmp(pImage + nOffset, pText, nText) != 0)
        return -1;
    return ReadRevision(pImage + nOffset + nText);
}

// The revision in the firmware image's ".j4_rev_id" section, or -1 when the image is no
// executable ELF image, lacks the section, or any offset leaves the image.
int FirmwareRevision(const uint8_t* pImage, uint32_t nSize)
{
    using namespace elf;
    if (nSize < kHeaderBytes || std::memcmp(pImage, kMagic, sizeof kMagic) != 0 ||
        GetBe16(pImage + kType) != kExecutable)
        return -1;
    const uint32_t nTable = GetBe32(pImage + kSectionTable);
    const uint16_t nCount = GetBe16(pImage + kSectionCount), nNames = GetBe16(pImage + kNameSection);
    if (nNames >= nCount || !Inside(nSize, nTable, uint64_t(nCount) * kSectionBytes))
        return -1;
    const uint8_t* pNames = pImage + nTable + uint64_t(nNames) * kSectionBytes;
    const uint32_t nNamesOffset = GetBe32(pNames + kSectionOffset), nNamesSize = GetBe32(pNames + kSectionSize);
    if (!Inside(nSize, nNamesOffset, nNamesSize))
        return -1;
    for (uint32_t i = 0; i < nCount; ++i) {
        const uint8_t* pSection = pImage + nTable + uint64_t(i) * kSectionBytes;
        const uint32_t nName = GetBe32(pSection + kSectionName);
        if (!Inside(nNamesSize, nName, sizeof kRevisionSection) ||
            std::memcmp(pImage + nNamesOffset + nName, kRevisionSection, sizeof kRevisionSection) != 0)
            continue;
        const uint32_t nData = GetBe32(pSection + kSectionOffset), nDataSize = GetBe32(pSection + kSectionSize);
        if (!Inside(nSize, nData, nDataSize))
            return -1;
        return RevisionAfterText(pImage, nData + nDataSize, nData, kFirmwareText);
    }
    return -1;
}

// ---- The start-up script ----

// A modem init string fits the comm's field and holds no control character or quote.
bool IsInitString(const char* pValue)
{
    const size_t nLength = std::strlen(pValue);
    if (nLength == 0 || nLength > kMaxInitLength)
        return false;
    for (size_t i = 0; i < nLength; ++i)
        if (uint8_t(pValue[i]) < ' ' || pValue[i] == '"' || pValue[i] == '\'' || pValue[i] == 0x7F)
            return false;
    return true;
}

// The variables the firmware writes into the start-up script, each with the form of its value:
// a received CONFIG.XML writes all five (below), a saved configuration the first four
// (core/CurrentConfigFile.cpp), empty for one that is unset. The monitor runs the script at every
// start, so these forms are all that keeps a value from ending its line and adding a command.
struct ScriptVariable {
    const char* m_pName;
    bool (*m_pfnIsValue)(const char* pValue);
    bool m_bMayBeEmpty;   // a saved configuration unsets it so
};
const ScriptVariable kScriptVariables[] = {
    {"ETHERADD", &IsMacAddress, true},
    {"IPADD", &IsDottedQuad, true},
    {"NETMASK", &IsDottedQuad, true},
    {"GIPADD", &IsDottedQuad, true},
    {"MODEMINIT", &IsInitString, false},
};
constexpr char kSetCommand[] = "set ";
constexpr size_t kSetCommandLength = sizeof kSetCommand - 1;
constexpr size_t kScriptValueSize = kMaxInitLength + 1;   // the longest value (the init string) and the NUL
constexpr char kScriptRefusedText[] = "Z40 script refused: %s";

// The variable named by the nLength characters at pName, or null when the firmware writes no
// such variable.
const ScriptVariable* FindScriptVariable(const char* pName, size_t nLength)
{
    for (const ScriptVariable& variable : kScriptVariables)
        if (std::strlen(variable.m_pName) == nLength && std::memcmp(variable.m_pName, pName, nLength) == 0)
            return &variable;
    return nullptr;
}

// Adds the line "set NAME VALUE" when pValue has the form of its variable's values.
void AddScriptLine(CXmlWriter& script, const char* pName, const char* pValue)
{
    const ScriptVariable* pVariable = FindScriptVariable(pName, std::strlen(pName));
    if (pVariable != nullptr && pValue != nullptr && pVariable->m_pfnIsValue(pValue))
        script.Format("%s%s %s\r\n", kSetCommand, pName, pValue);
}

// Whether one line (its line end taken off) is one the firmware writes: empty, or "set", a
// blank, a variable of kScriptVariables, a blank and a value of its form up to the line's end.
bool IsScriptLine(const char* pLine, size_t nLength)
{
    if (nLength == 0)
        return true;
    if (nLength <= kSetCommandLength || std::memcmp(pLine, kSetCommand, kSetCommandLength) != 0)
        return false;
    const char* pName = pLine + kSetCommandLength;
    const char* const pEnd = pLine + nLength;
    const char* pBlank = static_cast<const char*>(std::memchr(pName, ' ', size_t(pEnd - pName)));
    if (pBlank == nullptr)
        return false;
    const ScriptVariable* pVariable = FindScriptVariable(pName, size_t(pBlank - pName));
    const char* pValue = pBlank + 1;
    const size_t nValue = size_t(pEnd - pValue);
    // A NUL would end the value early for the check but not for the monitor.
    if (pVariable == nullptr || nValue >= kScriptValueSize || std::memchr(pValue, '\0', nValue) != nullptr)
        return false;
    if (nValue == 0)
        return pVariable->m_bMayBeEmpty;
    char szValue[kScriptValueSize];
    std::memcpy(szValue, pValue, nValue);
    szValue[nValue] = '\0';
    return pVariable->m_pfnIsValue(szValue);
}

// Whether every line of the text is one the firmware writes. Lines end in LF or CR LF, as the
// monitor reads them; any other carriage return stays in its line and fails it.
bool IsFirmwareScript(const uint8_t* pText, uint32_t nLength)
{
    const char* p = reinterpret_cast<const char*>(pText);
    const char* const pEnd = p + nLength;
    while (p < pEnd) {
        const char* pLineFeed = static_cast<const char*>(std::memchr(p, '\n', size_t(pEnd - p)));
        const char* pLineEnd = pLineFeed != nullptr ? pLineFeed : pEnd;
        if (pLineFeed != nullptr && pLineEnd > p && pLineEnd[-1] == '\r')
            --pLineEnd;
        if (!IsScriptLine(p, size_t(pLineEnd - p)))
            return false;
        p = pLineFeed != nullptr ? pLineFeed + 1 : pEnd;
    }
    return true;
}

// ---- Inflation ----

// Inflates into pOut; with bReuse the window starts over whenever it is full (only counting).
long Inflate(const uint8_t* pIn, uint32_t nInLength, uint8_t* pOut, uint32_t nOutSize, bool bReuse, uint32_t nLimit)
{
    z_stream stream = {};
    stream.next_in = const_cast<Bytef*>(pIn);
    stream.avail_in = nInLength;
    if (inflateInit(&stream) != Z_OK)
        return Z_MEM_ERROR;
    stream.next_out = pOut;
    stream.avail_out = nOutSize;
    // One byte past a full buffer tells "ends exactly here" from "does not fit".
    uint8_t nSpare = 0;
    int nResult = Z_OK;
    while (nResult == Z_OK) {
        nResult = inflate(&stream, Z_NO_FLUSH);
        if (stream.total_out > nLimit)
            nResult = Z_BUF_ERROR;
        else if (nResult == Z_OK && stream.avail_out == 0) {
            stream.next_out = bReuse ? pOut : &nSpare;
            stream.avail_out = bReuse ? nOutSize : 1;
        }
    }
    const uLong nTotal = stream.total_out;
    (void)inflateEnd(&stream);
    if (nResult == Z_STREAM_END)
        return long(nTotal);
    return nResult < 0 ? nResult : Z_DATA_ERROR;   // Z_NEED_DICT: no dictionary is ever agreed
}

// A transfer the rule stores inflated: inflated through the work buffer back into the receive
// buffer. 1 done (or nothing to do), 0 refused; an image's failure is printed with zlib's number.
int InflateUpload(Z40UploadedFile& file)
{
    if (!file.m_bCompressed)
        return 1;
    CParseBufferLock bufferLock;
    const long nInflated = InflateStream(file.m_pData, file.m_nSize, file.m_pWork, file.m_nWorkSize);
    if (nInflated < 0) {
        if (App::NameEndsWith(file.m_pName, "EXE"))
            (void)mon_printf("error = %d\n\r", int(nInflated));
        return 0;
    }
    std::memcpy(file.m_pData, file.m_pWork, size_t(nInflated));
    file.m_nSize = uint32_t(nInflated);
    file.m_bCompressed = false;
    return 1;
}

// ---- Storing ----

// The peer's UTC stamp as the local standard time the flash keeps.
uint32_t LocalStamp(uint32_t nUtc)
{
    return uint32_t(int64_t(nUtc) + int64_t(g_Peripheral.m_Clock.GetTimeZoneOffset()) * kSecondsPerMinute);
}

// A heap copy of a flash file's data (its size in nSize), or null when it is missing or memory
// is short: the owner frees it on every path.
std::unique_ptr<uint8_t[]> CopyFlashFile(const char* pName, uint32_t& nSize)
{
    nSize = 0;
    TFILE* pHeader = mon_tfsstat(pName);
    if (pHeader == nullptr)
        return nullptr;
    std::unique_ptr<uint8_t[]> pCopy(new (std::nothrow) uint8_t[TfsUncompressedSize(pHeader) + 1]);
    if (!pCopy)
        return nullptr;
    const int nCopied = mon_tfsopen(pName, TFS_COPY, reinterpret_cast<char*>(pCopy.get()));
    if (nCopied < 0)
        return nullptr;
    nSize = uint32_t(nCopied);
    return pCopy;
}

// Adds the copy again (it moves behind the images just written); a failed add leaves the file
// that is there.
void StoreCopyAgain(const char* pName, const char* pFlags)
{
    uint32_t nSize = 0;
    const std::unique_ptr<uint8_t[]> pCopy = CopyFlashFile(pName, nSize);
    if (pCopy)
        (void)mon_tfsadd(pName, nullptr, pFlags, pCopy.get(), int(nSize));
}

// A replaced schedule file that is running is read again.
void RestartScheduleIfReplaced(const char* pName)
{
    const char* pRunning = g_ScheduleManager.GetRunningSchedule();
    if (pRunning[0] == '\0' || std::strcmp(pRunning, pName) != 0)
        return;
    char szName[kMessageNameSize];
    (void)CopyTextField(szName, pRunning);
    (void)g_ScheduleManager.RunSchedule(szName);   // stops the old run first
}

// The common store: the volatile flag by name, "MessagesMutex" around a file the display may be
// reading, the file's own time stamp, then the running schedule read again when it was its file.
// 1 stored, 0 the flash refused.
int CommonStore(const Z40UploadedFile& file, const char* pFlags, const char* pInfo)
{
    char szFlags[kFlagsSize];
    std::snprintf(szFlags, sizeof szFlags, "%s%s", pFlags, IsVolatileName(file.m_pName) ? kVolatileFlag : "");
    (void)mon_enawatchdog(0);
    const bool bInPlaylist = g_PlaylistManager.InPlaylist(file.m_pName) != 0;
    if (bInPlaylist)
        g_Display.LockMessages();
    const int nResult = TfsAddStamped(LocalStamp(file.m_nTimeStamp), file.m_pName, pInfo, szFlags, file.m_pData,
                                      int(file.m_nSize));
    if (bInPlaylist)
        g_Display.UnlockMessages();
    if (nResult == TFS_OKAY)
        RestartScheduleIfReplaced(file.m_pName);
    (void)mon_enawatchdog(kWatchdogOn);
    return nResult == TFS_OKAY ? 1 : 0;
}

Z40StoreResult CommonResult(int bStored) { return bStored ? Stored() : Refused(App::kJ4Refused); }

// The firmware path: the image (its store runs with the watchdog on), then CONFIG.XML added again,
// protected, behind it.
Z40StoreResult StoreFirmware(Z40UploadedFile& file)
{
    if (!InflateUpload(file))
        return Refused(App::kJ4Refused);
    if (StartsWith(file.m_pName, kFirmwareImageName) && !CheckEXE(file.m_pData, file.m_nSize))
        return Refused(App::kJ4BadFirmware);
    if (TfsAddStamped(LocalStamp(file.m_nTimeStamp), file.m_pName, nullptr, kFirmwareFlags, file.m_pData,
                      int(file.m_nSize)) != TFS_OKAY) {
        (void)mon_enawatchdog(kWatchdogOn);
        return Refused(App::kJ4Refused);
    }
    StoreCopyAgain(kConfigName, kConfigFlags);
    return Stored(EZ40AfterStore::kRestart);
}

// The combined image: bootloader first, then the firmware image. Checked whole and against the
// free space first, so that a refusal leaves both files as they were.
Z40StoreResult StoreCombinedImage(Z40UploadedFile& file)
{
    if (gbyJ4Revision != kCombinedImageBoard)
        return Refused(App::kJ4BadFirmware);
    if (!InflateUpload(file) || file.m_nSize <= kBootloaderBytes ||
        mon_tfsctrl(TFS_AVAILSPACE, 0, 0) < long(file.m_nSize))
        return Refused(App::kJ4Refused);
    const uint32_t nStamp = LocalStamp(file.m_nTimeStamp);
    (void)mon_enawatchdog(0);
    if (TfsAddStamped(nStamp, kBootloaderName, nullptr, "", file.m_pData, int(kBootloaderBytes)) != TFS_OKAY ||
        TfsAddStamped(nStamp, kFirmwareImageName, nullptr, kCombinedFirmwareFlags, file.m_pData + kBootloaderBytes,
                      int(file.m_nSize - kBootloaderBytes)) != TFS_OKAY) {
        (void)mon_enawatchdog(kWatchdogOn);
        return Refused(App::kJ4Refused);
    }
    StoreCopyAgain(kConfigName, "");
    (void)mon_enawatchdog(kWatchdogOn);
    return Stored(EZ40AfterStore::kResetMode);
}

Z40StoreResult StoreBootloader(Z40UploadedFile& file, const char* pFlags)
{
    if (!InflateUpload(file))
        return Refused(App::kJ4Refused);
    const int nRevision = BootloaderRevision(file.m_pData, file.m_nSize);
    if (nRevision < 0)
        return Refused(App::kJ4Refused);
    if (nRevision < kMinBootloaderRevision)
        return Refused(App::kJ4OldBootloader);
    return CommonResult(CommonStore(file, pFlags, nullptr));
}

// The start-up script's lines from a received CONFIG.XML, read with the XML reader: the MAC
// address, ADDR's ip, msk and gtw and a port's initstr, each only in the form its variable takes,
// so that no value can end its line and add a command the monitor runs at every start.
class CScriptFromConfig : public CJ4XMLParser {
public:
    CScriptFromConfig() : CJ4XMLParser(true), m_Script(m_szScript, sizeof m_szScript) {}
    XmlFileType GetFileType(void) const override { return kXmlConfig; }

    // 1 when the text is a whole configuration document (its CFG element closed) and the script
    // fits, else 0.
    int Read(const uint8_t* pText, uint32_t nLength)
    {
        AddScriptLine(m_Script, "ETHERADD", mon_getenv("ETHERADD"));
        if (!HasParser() || !XML_Reset())
            return 0;
        SetParseState(kStateConfigRoot);
        if (!Parse(reinterpret_cast<const char*>(pText), int(nLength)) || GetParseState() != kStateComplete)
            return 0;
        return m_Script.Overflowed() ? 0 : 1;
    }
    const CXmlWriter& Script(void) const { return m_Script; }

protected:
    void ReadChildElement(const char* pName, const char** ppAttributes) override
    {
        static const char* const kAddressNames[] = {"ip", "msk", "gtw"};
        static const char* const kAddressVariables[] = {"IPADD", "NETMASK", "GIPADD"};
        static const char* const kPortNames[] = {"initstr"};
        const bool bAddress = MatchXmlName(pName, "ADDR");
        if (!bAddress && !MatchXmlName(pName, "PORT"))
            return;
        for (const char** pp = ppAttributes; pp[0] != nullptr; pp += 2) {
            if (bAddress) {
                const int nIndex = FindXmlName(pp[0], kAddressNames, 3);
                if (nIndex >= 0)
                    AddScriptLine(m_Script, kAddressVariables[nIndex], pp[1]);
            } else if (FindXmlName(pp[0], kPortNames, 1) == 0) {
                AddScriptLine(m_Script, "MODEMINIT", pp[1]);
            }
        }
    }

private:
    char m_szScript[kScriptSize] = {};
    CXmlWriter m_Script;
};

// CONFIG.XML: the script is built before anything is stored, CONFIG.XML is stored with its time
// stamp, then the script (the new settings take effect at the next start).
Z40StoreResult StoreConfig(Z40UploadedFile& file, const char* pFlags)
{
    if (!InflateUpload(file))
        return Refused(App::kJ4Refused);
    CScriptFromConfig reader;
    if (!reader.Read(file.m_pData, file.m_nSize))
        return Refused(App::kJ4Refused);
    if (!CommonStore(file, pFlags, nullptr))
        return Refused(App::kJ4Refused);
    const CXmlWriter& script = reader.Script();
    (void)mon_enawatchdog(0);
    const int nResult = mon_tfsadd(kScriptName, nullptr, kScriptFlags, reinterpret_cast<const uint8_t*>(script.Text()),
                                   int(script.Length()));
    (void)mon_enawatchdog(kWatchdogOn);
    return CommonResult(nResult == TFS_OKAY);
}

// An uploaded start-up script: stored only when every line is one the firmware writes, so that
// an upload cannot hand the monitor a command or a variable the configuration's checks never saw.
Z40StoreResult StoreScript(Z40UploadedFile& file, const char* pFlags)
{
    if (!InflateUpload(file))
        return Refused(App::kJ4Refused);
    if (!IsFirmwareScript(file.m_pData, file.m_nSize)) {
        char szText[kLogTextLength + 1];
        std::snprintf(szText, sizeof szText, kScriptRefusedText, file.m_pName);
        (void)g_Log.AddEntry(logcode::kUnreadableFile, szText);
        return Refused(App::kJ4Refused);
    }
    return CommonResult(CommonStore(file, pFlags, nullptr));
}

// Any other name: a compressed transfer is kept compressed (the flash inflates it when it is
// read) once it has proved to inflate to its announced size.
Z40StoreResult StoreAsReceived(const Z40UploadedFile& file)
{
    if (!file.m_bCompressed)
        return CommonResult(CommonStore(file, "", nullptr));
    uint8_t aScratch[kCheckScratchSize];
    if (InflatedSize(file.m_pData, file.m_nSize, aScratch, sizeof aScratch, file.m_nUncompressedSize) !=
        long(file.m_nUncompressedSize))
        return Refused(App::kJ4Refused);
    char szInfo[kInfoSize];
    std::snprintf(szInfo, sizeof szInfo, "%lu", static_cast<unsigned long>(file.m_nUncompressedSize));
    return CommonResult(CommonStore(file, kCompressedFlag, szInfo));
}

}  // namespace

long InflateStream(const uint8_t* pIn, uint32_t nInLength, uint8_t* pOut, uint32_t nOutSize)
{
    return Inflate(pIn, nInLength, pOut, nOutSize, false, nOutSize);
}

long InflatedSize(const uint8_t* pIn, uint32_t nInLength, uint8_t* pScratch, uint32_t nScratchSize, uint32_t nLimit)
{
    return Inflate(pIn, nInLength, pScratch, nScratchSize, true, nLimit);
}

int CheckEXE(const uint8_t* pImage, uint32_t nSize)
{
    const int nRevision = FirmwareRevision(pImage, nSize);
    if (nRevision < 0)
        return 0;
    const char* pMac = mon_getenv("ETHERADD");
    if (pMac == nullptr)
        pMac = "";
    if (StartsWith(pMac, kNewFlashMacPrefix)) {
        (void)mon_printf("EXE rev detected %d (cutoff %d) - NEW Flash detected (MAC %s)\n", nRevision, kNewFlashCutoff,
                         pMac);
        return nRevision >= kNewFlashCutoff ? 1 : 0;
    }
    (void)mon_printf("EXE rev detected %d (cutoff %d)- OLD Flash detected (MAC %s)\n", nRevision, kOldFlashCutoff, pMac);
    return nRevision >= kOldFlashCutoff ? 1 : 0;
}

int BootloaderRevision(const uint8_t* pImage, uint32_t nSize)
{
    return RevisionAfterText(pImage, nSize, kBootloaderTextOffset, kBootloaderText);
}

Z40StoreResult StoreUploadedFile(Z40UploadedFile& file)
{
    const StoreRule* pRule = FindRule(file.m_pName);
    if (pRule == nullptr)
        return StoreAsReceived(file);
    switch (pRule->m_eRule) {
    case ERule::kFirmware: return StoreFirmware(file);
    case ERule::kCombined: return StoreCombinedImage(file);
    case ERule::kBootloader: return StoreBootloader(file, pRule->m_pFlags);
    case ERule::kConfig: return StoreConfig(file, pRule->m_pFlags);
    case ERule::kScript: return StoreScript(file, pRule->m_pFlags);
    default: break;
    }
    if (!InflateUpload(file))
        return Refused(App::kJ4Refused);
    return CommonResult(CommonStore(file, pRule->m_pFlags, nullptr));
}

void FinishUploadedFile(EZ40AfterStore eAfter)
{
    switch (eAfter) {
    case EZ40AfterStore::kRestart:
        (void)tx_thread_sleep(App::kReplyLeaveTicks);
        g_Display.Reset(1);
    case EZ40AfterStore::kResetMode: g_Display.SetMode(RESET, 0); break;
    default: break;
    }
}
