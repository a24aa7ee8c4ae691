// The sign diagnostics node: configuration, the reply handling (reference pass, then comparing)
// and the report's failure list (see Diagnostics.h).
//
// Status layout of the pixel items: one item per sign pixel covered by whole modules, row by row,
// index = y x (modules across x module columns) + x; the last item is a spare. A pass walks the
// pixel positions within a module (module column first, then module row); at each position the
// readings come in groups of at most 12 modules (module 0 first, modules numbered row by row
// across the sign), so a sign of more than 12 modules takes several groups per position. Reading
// k of group g is module m = 12g + k (M < 13: g = 0 and one group of M), at module row
// m / (modules across) and module column m mod (modules across).
#include "peripherals/Diagnostics.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "core/globals.h"

namespace {

constexpr uint8_t kReadingsPerFrame = 4;       // reply data byte 0 is the type, 1..4 readings
constexpr uint8_t kMinReading = 18;            // below: a dark or missing LED, not in the reference
constexpr uint32_t kMaxModulesPerReply = 12;   // a pixel reply: 3 frames of 4
constexpr uint32_t kMaxSuppliesPerReply = 6;
constexpr uint8_t kSupplyFrames = 2, kPixelFrames = 3;
// Until configured: 11 modules of 32 rows x 16 columns side by side, the references and limits
// of a typical sign.
constexpr uint32_t kInitialModules = 11, kInitialModuleRows = 32, kInitialModuleColumns = 16;
constexpr uint32_t kInitialSupplyAverage = 50;   // tenths of a volt
constexpr uint32_t kInitialPixelAverage = 240;
constexpr Diagnostics kInitialTolerances = {50, 65, 30};
constexpr uint32_t kPercent = 100;
constexpr uint32_t kTenthsPerVolt = 10;
// Digits of a voltage text beyond this value cannot change the (clamped) result.
constexpr uint32_t kVoltTextCap = 1000;

// The decimal digits at p, saturated at kVoltTextCap; p moves past them.
uint32_t ReadDigits(const char*& p)
{
    uint32_t n = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        n = std::min(n * 10 + uint32_t(*p - '0'), kVoltTextCap);
    return n;
}

bool IsFailure(uint8_t nStatus)
{
    return nStatus == CDiagnostics::kStatusHigh || nStatus == CDiagnostics::kStatusLow;
}

}  // namespace

int CDiagnostics::CStatusArray::Allocate(uint32_t nItems)
{
    m_pItems.reset(new (std::nothrow) uint8_t[nItems]());
    m_nSize = m_pItems != nullptr ? nItems : 0;
    return m_pItems != nullptr ? 1 : 0;
}

CDiagnostics::CDiagnostics()
    : m_aTypes{{kInitialSupplyAverage, kSupplyFrames}, {kInitialPixelAverage, kPixelFrames}},
      m_Tolerance(kInitialTolerances)
{
    ApplyGeometry(kInitialModules, kInitialModules, kInitialModuleRows, kInitialModuleColumns);
}

// ---- Configuration ----

void CDiagnostics::AddEntry(const Diagnostics* pEntry, uint8_t nFace)
{
    AddEntry(pEntry, nFace, g_ConfigFile.m_Config);
}

void CDiagnostics::AddEntry(const Diagnostics* pEntry, uint8_t nFace, const CConfig& geometry)
{
    if (pEntry == nullptr)
        return;
    // A refused geometry keeps the counts in force, so the arrays still match them.
    if (!SetModuleInfo(geometry))
        (void)g_Log.AddEntry(logcode::kUnreadableFile, "PMB: sign geometry not supported");
    if (nFace == 2) {
        AllocateFace2();
        return;
    }
    if (m_bConfigured)
        return;
    Init();
    m_Tolerance = *pEntry;
}

int CDiagnostics::SetModuleInfo(const CConfig& geometry)
{
    if (geometry.m_nModuleRows == 0 || geometry.m_nModuleColumns == 0 || geometry.m_nColumns == 0)
        return 0;
    const uint64_t nAcross = geometry.m_nColumns / geometry.m_nModuleColumns;
    const uint64_t nModules = nAcross * (geometry.m_nRows / geometry.m_nModuleRows);
    if (nModules == 0)
        return 0;
    // Whole modules never cover more than the sign, so the product stays inside 64 bits.
    const uint64_t nPixelItems = uint64_t(geometry.m_nModuleRows) * geometry.m_nModuleColumns * nModules + 1;
    if (nPixelItems > kMaxPixelItems)
        return 0;
    if (nModules == m_nModules && nAcross == m_nModulesAcross && geometry.m_nModuleRows == m_nModuleRows &&
        geometry.m_nModuleColumns == m_nModuleColumns)
        return 1;
    ApplyGeometry(uint32_t(nModules), uint32_t(nAcross), geometry.m_nModuleRows, geometry.m_nModuleColumns);
    // Statuses of the old layout mean nothing in the new one.
    for (TypeRecord& type : m_aTypes)
        for (CStatusArray& statuses : type.m_aFaces)
            if (statuses.IsAllocated())
                AllocateStatuses(statuses, type.m_nItems);
    StartPassesOver();
    return 1;
}

void CDiagnostics::ApplyGeometry(uint32_t nModules, uint32_t nAcross, uint32_t nModuleRows, uint32_t nModuleColumns)
{
    m_nModules = nModules;
    m_nModulesAcross = nAcross;
    m_nModuleRows = nModuleRows;
    m_nModuleColumns = nModuleColumns;
    // One supply for two modules, at most 6; one pixel reading per module, at most 12 a reply.
    TypeRecord& supplies = m_aTypes[kTypeSupplies];
    supplies.m_nPerReply = nModules <= kMaxModulesPerReply ? (nModules + 1) / 2 : kMaxSuppliesPerReply;
    supplies.m_nItems = supplies.m_nPerReply;
    TypeRecord& pixels = m_aTypes[kTypePixels];
    pixels.m_nPerReply = std::min(nModules, kMaxModulesPerReply);
    pixels.m_nItems = nModuleRows * nModuleColumns * nModules + 1;   // checked to fit by the caller
}

void CDiagnostics::Init(void)
{
    m_bConfigured = 1;
    AllocateFace(0);
}

void CDiagnostics::AllocateFace2(void)
{
    m_nFaces = 2;
    AllocateFace(1);
}

void CDiagnostics::AllocateFace(uint8_t nFace)
{
    for (TypeRecord& type : m_aTypes)
        AllocateStatuses(type.m_aFaces[nFace], type.m_nItems);
}

void CDiagnostics::AllocateStatuses(CStatusArray& statuses, uint32_t nItems)
{
    // Without its array a face takes no statuses; every other face and type goes on.
    if (!statuses.Allocate(nItems))
        (void)g_Log.AddEntry(logcode::kResourceError, "PMB status allocate ERROR");
}

void CDiagnostics::StartPassesOver(void)
{
    for (TypeRecord& type : m_aTypes) {
        type.m_bCalibrated = 0;
        type.m_nSum = 0;
        type.m_nCounted = 0;
    }
    m_bAveragingDone = 0;
    m_nReadingIndex = 0;
    m_nFramesToSkip = 0;
    m_nModuleGroup = m_nModuleColumn = m_nModuleRow = 0;
}

uint8_t CDiagnostics::CalcVTol(const char* pText)
{
    if (pText == nullptr)
        return 0;
    const char* p = pText;
    while (*p == ' ')
        ++p;
    const uint32_t nVolts = ReadDigits(p);
    uint32_t nTenths = 0;
    if (*p == '.')
        nTenths = ReadDigits(++p);
    return uint8_t(std::min<uint32_t>(nVolts * kTenthsPerVolt + nTenths, UINT8_MAX));
}

// ---- The exchange ----

void CDiagnostics::Set(uint8_t* pData)
{
    if (pData == nullptr || pData[0] >= kTypes)
        return;
    const uint8_t nType = pData[0];
    if (CheckLock(nType))
        ProcessData(pData, nType);
}

int CDiagnostics::CheckLock(uint8_t nType)
{
    if (nType >= kTypes || (m_nLock != nType && m_nLock != kLockFree))
        return 0;
    m_nLock = nType;
    if (m_nFramesToSkip == 0)
        return 1;
    if (--m_nFramesToSkip == 0)
        EndOfReply();
    return 0;
}

void CDiagnostics::ProcessData(const uint8_t* pData, uint8_t nType)
{
    if (pData == nullptr || nType >= kTypes)
        return;
    m_bResultsWritten = 0;
    if (m_aTypes[nType].m_bCalibrated)
        m_bAveragingDone = 1;
    if (m_bAveragingDone)
        WriteData(&pData[1], nType);
    else
        AverageData(&pData[1], nType);
}

uint8_t CDiagnostics::ExpectedInGroup(uint8_t nType) const
{
    const uint32_t nPerReply = m_aTypes[nType].m_nPerReply;
    if (nType == kTypeSupplies)
        return uint8_t(nPerReply);
    // The last group of a sign of more than 12 modules holds the modules left.
    const uint32_t nFirst = m_nModuleGroup * nPerReply;
    return uint8_t(nFirst < m_nModules ? std::min(nPerReply, m_nModules - nFirst) : nPerReply);
}

void CDiagnostics::SkipRestOfReply(uint8_t nType, uint8_t nExpected)
{
    const uint8_t nFramesUsed = uint8_t((nExpected + kReadingsPerFrame - 1) / kReadingsPerFrame);
    const uint8_t nFrames = m_aTypes[nType].m_nFrames;
    m_nFramesToSkip = nFrames > nFramesUsed ? uint8_t(nFrames - nFramesUsed) : 0;
    if (m_nFramesToSkip == 0)
        EndOfReply();
}

void CDiagnostics::EndOfReply(void)
{
    m_bCycleDone = 1;
    if (m_bResultsWritten)
        m_nLock = kLockFree;
}

bool CDiagnostics::AdvancePixelPosition(void)
{
    const uint32_t nPerReply = m_aTypes[kTypePixels].m_nPerReply;
    if (++m_nModuleGroup < (m_nModules + nPerReply - 1) / nPerReply)
        return false;
    m_nModuleGroup = 0;
    if (++m_nModuleColumn < m_nModuleColumns)
        return false;
    m_nModuleColumn = 0;
    if (++m_nModuleRow < m_nModuleRows)
        return false;
    m_nModuleRow = 0;
    return true;
}

uint32_t CDiagnostics::PixelItem(uint32_t nReading) const
{
    const uint32_t nModule = m_nModuleGroup * m_aTypes[kTypePixels].m_nPerReply + nReading;
    const uint32_t nX = (nModule % m_nModulesAcross) * m_nModuleColumns + m_nModuleColumn;
    const uint32_t nY = (nModule / m_nModulesAcross) * m_nModuleRows + m_nModuleRow;
    return nY * PixelColumns() + nX;
}

void CDiagnostics::AverageData(const uint8_t* pReadings, uint8_t nType)
{
    if (pReadings == nullptr || nType >= kTypes)
        return;
    TypeRecord& type = m_aTypes[nType];
    for (uint8_t k = 0; k < kReadingsPerFrame; ++k) {
        if (pReadings[k] >= kMinReading) {
            type.m_nSum += pReadings[k];
            ++type.m_nCounted;
        }
        const uint8_t nExpected = ExpectedInGroup(nType);
        if (++m_nReadingIndex < nExpected)
            continue;
        // The group is complete: what follows in the frame is padding, not the next group.
        m_nReadingIndex = 0;
        if (nType == kTypeSupplies || AdvancePixelPosition()) {
            type.m_bCalibrated = 1;
            m_bAveragingDone = 1;
        }
        SkipRestOfReply(nType, nExpected);
        break;
    }
    if (type.m_nCounted != 0)
        type.m_nAverage = uint32_t(type.m_nSum / type.m_nCounted);
}

uint8_t CDiagnostics::Judge(uint8_t nReading, uint8_t nType) const
{
    int32_t nHigh = m_Tolerance.m_nVoltsHigh, nLow = m_Tolerance.m_nVoltsLow;
    if (nType == kTypePixels) {
        // The average of byte readings is a byte; the tolerance is kept to a byte as well, which
        // already lets every reading pass.
        const int32_t nAverage = int32_t(std::min<uint32_t>(m_aTypes[kTypePixels].m_nAverage, UINT8_MAX));
        const int32_t nTolerance = std::min<int32_t>(m_Tolerance.m_nPixelTolerance * nAverage / int32_t(kPercent), UINT8_MAX);
        nHigh = nAverage + nTolerance;
        nLow = nAverage - nTolerance;
    }
    if (nReading > nHigh)
        return kStatusHigh;
    return nReading < nLow ? kStatusLow : kStatusOk;
}

void CDiagnostics::WriteData(const uint8_t* pReadings, uint8_t nType)
{
    if (pReadings == nullptr || nType >= kTypes)
        return;
    TypeRecord& type = m_aTypes[nType];
    type.m_nSum = 0;
    type.m_nCounted = 0;
    // No array (a face not configured) takes no status.
    CStatusArray* pStatuses = Statuses(nType, m_nFace);
    for (uint8_t k = 0; k < kReadingsPerFrame; ++k) {
        const uint32_t nItem = nType == kTypeSupplies ? m_nReadingIndex : PixelItem(m_nReadingIndex);
        // A high or low failure latches; only ok and the connection mark are rewritten.
        if (pStatuses != nullptr && !IsFailure(pStatuses->Get(nItem)))
            pStatuses->Put(nItem, Judge(pReadings[k], nType));
        const uint8_t nExpected = ExpectedInGroup(nType);
        if (++m_nReadingIndex < nExpected)
            continue;
        m_nReadingIndex = 0;
        if (m_nFaces == 2 && m_nFace == 0) {
            m_nFace = 1;   // the same group of the second face comes next
        } else {
            m_nFace = 0;
            if (nType == kTypeSupplies || AdvancePixelPosition()) {
                m_bAveragingDone = 0;
                m_bResultsWritten = 1;
            }
        }
        SkipRestOfReply(nType, nExpected);
        break;
    }
}

void CDiagnostics::ResetDiagnostics(void)
{
    m_bAveragingDone = 0;
    m_nModuleGroup = m_nModuleColumn = m_nModuleRow = 0;
    m_nLock = kLockFree;
    m_nFace = 0;
    m_bCycleDone = 1;
    m_nReadingIndex = 0;
    m_bResultsWritten = 0;
    // The frames of a reply cut short would otherwise swallow the next reply's first frames.
    m_nFramesToSkip = 0;
    // Restored once: a later reset (every schedule poll) must not undo a dimming set since.
    if (m_bLightSaved) {
        m_bLightSaved = 0;
        (void)g_Peripheral.m_Light.SetMode(m_bSavedLightMode != 0, m_nSavedBrightness);
    }
}

void CDiagnostics::SaveLight(bool bAutomatic, uint8_t nBrightness)
{
    m_bLightSaved = 1;
    m_bSavedLightMode = bAutomatic ? 1 : 0;
    m_nSavedBrightness = nBrightness;
}

// ---- Connection ----

CDiagnostics::CStatusArray* CDiagnostics::Statuses(uint8_t nType, uint8_t nFace)
{
    if (nType >= kTypes || nFace >= kFaces || !m_aTypes[nType].m_aFaces[nFace].IsAllocated())
        return nullptr;
    return &m_aTypes[nType].m_aFaces[nFace];
}

void CDiagnostics::FailedConnection(uint8_t nType, uint8_t nFace)
{
    if (CStatusArray* pStatuses = Statuses(nType, nFace))
        pStatuses->Put(0, kStatusNoConnection);
}

uint8_t CDiagnostics::IsConnected(uint8_t nType) const
{
    for (uint8_t nFace = 0; nFace < m_nFaces && nFace < kFaces; ++nFace)
        if (GetStatus(nType, nFace, 0) == kStatusNoConnection)
            return uint8_t(nFace + 1);
    return 0;
}

uint8_t CDiagnostics::GetStatus(uint8_t nType, uint8_t nFace, uint32_t nIndex) const
{
    return nType < kTypes && nFace < kFaces ? m_aTypes[nType].m_aFaces[nFace].Get(nIndex) : kStatusOk;
}

uint32_t CDiagnostics::GetStatusCount(uint8_t nType, uint8_t nFace) const
{
    return nType < kTypes && nFace < kFaces ? m_aTypes[nType].m_aFaces[nFace].Size() : 0;
}

// ---- The report ----

void CDiagnostics::ClearFailures(uint8_t nType)
{
    for (CStatusArray& statuses : m_aTypes[nType].m_aFaces)
        for (uint32_t i = 1; i < statuses.Size(); ++i)
            statuses.Put(i, kStatusOk);
}

uint32_t CDiagnostics::GetNextError(uint32_t nStart, uint8_t nType, uint8_t nFace, int* pWidth)
{
    if (pWidth != nullptr)
        *pWidth = 0;
    if (nType >= kTypes || nFace >= kFaces)
        return kNoError;
    if (GetStatus(nType, m_nFaces == 2 ? 1 : 0, 0) == kStatusNoConnection) {
        ClearFailures(nType);
        return kNoError;
    }
    const CStatusArray& statuses = m_aTypes[nType].m_aFaces[nFace];
    // The spare last pixel item belongs to no pixel.
    const uint32_t nEnd = nType == kTypePixels && statuses.Size() > 0 ? statuses.Size() - 1 : statuses.Size();
    uint32_t nFirst = nStart;
    while (nFirst < nEnd && !IsFailure(statuses.Get(nFirst)))
        ++nFirst;
    if (nFirst >= nEnd)
        return kNoError;
    uint32_t nWidth = 1;
    if (nType == kTypePixels) {
        const uint32_t nRow = nFirst / PixelColumns();
        while (nFirst + nWidth < nEnd && IsFailure(statuses.Get(nFirst + nWidth)) &&
               (nFirst + nWidth) / PixelColumns() == nRow)
            ++nWidth;
    }
    if (pWidth != nullptr)
        *pWidth = int(nWidth);
    return nFirst;
}

const char* CDiagnostics::FormatError(uint32_t nIndex, uint8_t nType, uint8_t nFace, uint32_t nWidth)
{
    if (nType == kTypeSupplies)
        (void)std::snprintf(m_szReport, sizeof m_szReport, "PS num=\"%u\" face=\"%u\"", unsigned(nIndex + 1),
                            unsigned(nFace + 1));
    else
        (void)std::snprintf(m_szReport, sizeof m_szReport, "PX x=\"%u\" y=\"%u\" w=\"%u\" face=\"%u\"",
                            unsigned(nIndex % PixelColumns()), unsigned(nIndex / PixelColumns()), unsigned(nWidth),
                            unsigned(nFace + 1));
    return m_szReport;
}
