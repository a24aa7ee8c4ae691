// CDiagnostics: the sign diagnostics node, one per sign face (CAN 0x42B01 face 1, 0x42B02 face
// 2), a CCANNode. It turns the nodes' readings into one status byte per item: power-supply
// voltages (type 0) and pixel readings (type 1, one reading per LED module for one pixel
// position at a time). The first complete pass of each type is the reference (the average of
// its readings); every later pass compares each reading with limits and latches high and low
// failures. The schedule's diagnostics poll and the pixel test drive the exchange: a poller takes
// the node's lock for a type with CheckLock, polls, and sleeps until the reply handling sets the
// cycle-done flag; a node that never answers is marked with FailedConnection. The diagnostics
// report lists the failures with GetNextError and FormatError.
//
// Reply frames (data bytes 3..7 of a type-1 command-0 reply): [0] reading type, [1..4] four
// readings. A supply reply is 2 frames (up to 8 readings), a pixel reply 3 frames (up to 12, one
// per module); the frames after a group's last reading are swallowed, and the end of the reply
// marks the cycle done.
//
// Calling context: Set on the peripheral thread; polls, CheckLock, FailedConnection and
// ResetDiagnostics on the schedule and display threads; the report calls on comm, server or web
// threads; configuration at start-up. No lock guards the fields (one CPU, byte flags): a poller
// waits by sleeping a tick at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/Config.h"
#include "peripherals/CANNode.h"

// The tolerances of one face (the configuration's PMB element; the reader's values before the
// attributes are read).
struct Diagnostics {
    uint8_t m_nPixelTolerance = 50;   // percent of the pixel average
    uint8_t m_nVoltsHigh = 60;        // tenths of a volt
    uint8_t m_nVoltsLow = 30;
};

class CDiagnostics : public CCANNode {
public:
    static constexpr uint8_t kTypeSupplies = 0;   // power-supply voltages ("PS")
    static constexpr uint8_t kTypePixels = 1;     // pixel readings ("PX")
    static constexpr uint8_t kTypes = 2;
    static constexpr uint8_t kLockFree = 2;       // no type's cycle runs
    static constexpr uint8_t kFaces = 2;
    // Status of one item.
    static constexpr uint8_t kStatusOk = 0, kStatusHigh = 1, kStatusLow = 2;
    static constexpr uint8_t kStatusNoConnection = 3;   // only item 0 of a face carries it
    // What GetNextError returns when no failure is left (item indexes are 32 bits: a large sign
    // has more than 65,535 pixels).
    static constexpr uint32_t kNoError = 0xFFFFFFFF;
    // The most pixel items a geometry may give (one status byte each per face, and indexes that
    // stay far inside 32 bits); no sign comes near it.
    static constexpr uint32_t kMaxPixelItems = 1u << 24;
    static constexpr size_t kReportSize = 150;

    CDiagnostics();

    // No reading state to fall back to: the statuses stand until cleared.
    void SetDefault(void) override {}
    // A reading reply: pData[0] the type (others are ignored), pData[1..4] four readings.
    void Set(uint8_t* pData) override;

    // ---- Configuration ----
    // A PMB entry for face nFace (2: the second face; anything else the first), the geometry
    // from the configured sign (g_ConfigFile). The geometry is taken first, so every status
    // array has the computed size. Face 2 makes the sign two-faced; the first face-1 entry marks
    // the node configured and sets the tolerances. A null entry changes nothing.
    void AddEntry(const Diagnostics* pEntry, uint8_t nFace);
    // The same with the geometry given.
    void AddEntry(const Diagnostics* pEntry, uint8_t nFace, const CConfig& geometry);
    // Modules M = (columns / module columns) x (rows / module rows), the item counts and the
    // readings per reply. Returns 1 when taken; 0 when refused and nothing changes: a module size
    // or the sign columns 0, no whole module on the sign, or more than kMaxPixelItems items. A
    // changed geometry gives every allocated array its new size, cleared, and starts the passes
    // over (the reference is taken again); the same geometry again keeps everything.
    [[nodiscard]] int SetModuleInfo(const CConfig& geometry);
    // Marks the node configured and allocates face 1's arrays, cleared.
    void Init(void);
    using CCANNode::Init;
    // Makes the sign two-faced and allocates face 2's arrays, cleared.
    void AllocateFace2(void);
    // A voltage text "d.d" in tenths of a volt ("6.5" gives 65): the leading number x 10 plus
    // the number after the point, at most 255 (other forms are not supported).
    static uint8_t CalcVTol(const char* pText);
    const Diagnostics& GetTolerance(void) const { return m_Tolerance; }

    // ---- The exchange ----
    // Whether a frame or a poll of type nType may be processed now: 0 while the other type's
    // cycle runs (or for an unknown type); otherwise the lock goes to nType, and the frames left
    // to skip of a reply are swallowed (the last one marks the cycle done and, with results
    // written, frees the lock).
    [[nodiscard]] int CheckLock(uint8_t nType);
    // One reply frame admitted by CheckLock: pData as for Set. Averages until the type is
    // calibrated, then compares.
    void ProcessData(const uint8_t* pData, uint8_t nType);
    // Four readings of the reference pass.
    void AverageData(const uint8_t* pReadings, uint8_t nType);
    // Four readings compared with the limits.
    void WriteData(const uint8_t* pReadings, uint8_t nType);
    // Ends a cycle: lock free, first face, first position, cycle done, nothing averaged or written,
    // no frame left to swallow; the light the pixel test saved (if any) is restored, once.
    void ResetDiagnostics(void);
    // The pixel test's light before it drives the sign at full; ResetDiagnostics restores it.
    void SaveLight(bool bAutomatic, uint8_t nBrightness);

    // ---- Connection ----
    // Marks face nFace (0 or 1) as not answering readings of nType.
    void FailedConnection(uint8_t nType, uint8_t nFace);
    // The 1-based number of the first face marked as not answering readings of nType; 0 when
    // none (or no face is configured). Non-zero means a face is NOT connected.
    uint8_t IsConnected(uint8_t nType) const;

    // ---- The report ----
    // The next failing item of type nType and face nFace (0 or 1) at or after nStart, kNoError
    // when none; *pWidth (may be null) the run's length: pixels that fail next to each other in
    // one sign row, one supply. When the last face of the type is marked not connected, every
    // face's failures of that type are cleared (the mark stays) and the answer is kNoError: the
    // report shows no item failures of a node that does not answer. Nothing else is cleared.
    uint32_t GetNextError(uint32_t nStart, uint8_t nType, uint8_t nFace, int* pWidth);
    // The report text of a failure, in a buffer of the node (valid until the next call):
    // "PS num=\"n\" face=\"f\"" or "PX x=\"x\" y=\"y\" w=\"w\" face=\"f\"" (numbers from 1 for
    // the supply and the face, x and y the sign pixel of the item).
    const char* FormatError(uint32_t nIndex, uint8_t nType, uint8_t nFace, uint32_t nWidth);

    // ---- State for tests and the report ----
    uint8_t GetStatus(uint8_t nType, uint8_t nFace, uint32_t nIndex) const;
    // Status items of the face's array of nType; 0 when it has none.
    uint32_t GetStatusCount(uint8_t nType, uint8_t nFace) const;
    uint32_t GetItemCount(uint8_t nType) const { return nType < kTypes ? m_aTypes[nType].m_nItems : 0; }
    uint32_t GetReadingsPerReply(uint8_t nType) const { return nType < kTypes ? m_aTypes[nType].m_nPerReply : 0; }
    uint32_t GetAverage(uint8_t nType) const { return nType < kTypes ? m_aTypes[nType].m_nAverage : 0; }
    bool IsCalibrated(uint8_t nType) const { return nType < kTypes && m_aTypes[nType].m_bCalibrated != 0; }
    uint32_t GetModules(void) const { return m_nModules; }
    // One module's size in pixels, and the pixel within every module the pass reads next (the
    // pixel test lights it).
    uint32_t GetModuleRows(void) const { return m_nModuleRows; }
    uint32_t GetModuleColumns(void) const { return m_nModuleColumns; }
    uint32_t GetPassRow(void) const { return m_nModuleRow; }
    uint32_t GetPassColumn(void) const { return m_nModuleColumn; }

    // The cycle's flags, read and set by the pollers.
    uint8_t m_nFace = 0;             // the face whose readings arrive: 0 face 1, 1 face 2
    uint8_t m_nFaces = 1;            // faces of the sign: 1 or 2
    uint8_t m_bConfigured = 0;       // 1 once the configuration named face 1's node
    uint8_t m_bAveragingDone = 0;    // the reference pass of the running type is complete
    uint8_t m_bResultsWritten = 0;   // a comparison pass is complete: the cycle may end
    uint8_t m_nLock = kLockFree;     // the type whose cycle runs, or kLockFree
    uint8_t m_nFramesToSkip = 0;     // frames of the current reply still to swallow
    uint8_t m_bCycleDone = 1;        // the last reply has been handled

private:
    // One status byte per item, owned; reads outside it answer ok, writes outside it are dropped.
    class CStatusArray {
    public:
        // Replaces the array by nItems cleared items: 1; none when memory runs out: 0.
        [[nodiscard]] int Allocate(uint32_t nItems);
        bool IsAllocated(void) const { return m_pItems != nullptr; }
        uint32_t Size(void) const { return m_nSize; }
        uint8_t Get(uint32_t nIndex) const { return nIndex < m_nSize ? m_pItems[nIndex] : kStatusOk; }
        void Put(uint32_t nIndex, uint8_t nStatus)
        {
            if (nIndex < m_nSize)
                m_pItems[nIndex] = nStatus;
        }

    private:
        std::unique_ptr<uint8_t[]> m_pItems;
        uint32_t m_nSize = 0;
    };
    // One reading type: its reference, its per-face statuses and its counts.
    struct TypeRecord {
        TypeRecord(uint32_t nAverage, uint8_t nFrames) : m_nAverage(nAverage), m_nFrames(nFrames) {}
        uint32_t m_nAverage;
        uint8_t m_nFrames;          // frames one reply takes
        uint32_t m_nItems = 0;      // status items per face
        uint32_t m_nPerReply = 0;   // readings one reply carries
        uint8_t m_bCalibrated = 0;
        uint64_t m_nSum = 0;        // the reference pass's readings of at least 18
        uint32_t m_nCounted = 0;
        CStatusArray m_aFaces[kFaces];
    };

    // The modules and the counts they give; the arrays are the caller's to resize.
    void ApplyGeometry(uint32_t nModules, uint32_t nAcross, uint32_t nModuleRows, uint32_t nModuleColumns);
    void AllocateFace(uint8_t nFace);
    // A failed allocation is logged and leaves the array empty.
    void AllocateStatuses(CStatusArray& statuses, uint32_t nItems);
    CStatusArray* Statuses(uint8_t nType, uint8_t nFace);
    // Readings the current group of nType holds.
    uint8_t ExpectedInGroup(uint8_t nType) const;
    // The frames of the reply after a group of nExpected readings; with none left, its end.
    void SkipRestOfReply(uint8_t nType, uint8_t nExpected);
    // The reply is over: the cycle is done, and with results written the lock is free.
    void EndOfReply(void);
    // The next pixel position of the pass; true when the pass has wrapped to its start.
    bool AdvancePixelPosition(void);
    // The pixel item of reading nReading of the current group.
    uint32_t PixelItem(uint32_t nReading) const;
    // The status a reading gives against the type's limits.
    uint8_t Judge(uint8_t nReading, uint8_t nType) const;
    // Every face's items of nType back to ok, item 0 (the connection mark) kept.
    void ClearFailures(uint8_t nType);
    void StartPassesOver(void);
    // Pixels per sign row in the status layout: the columns of whole modules.
    uint32_t PixelColumns(void) const { return m_nModulesAcross * m_nModuleColumns; }

    TypeRecord m_aTypes[kTypes];
    Diagnostics m_Tolerance;
    // Geometry: modules M, one module's size in pixels, modules across the sign.
    uint32_t m_nModules = 0;
    uint32_t m_nModuleColumns = 0;
    uint32_t m_nModuleRows = 0;
    uint32_t m_nModulesAcross = 0;
    // Position of the running pass: reading within the group, the group of modules, the pixel
    // within a module.
    uint8_t m_nReadingIndex = 0;
    uint32_t m_nModuleGroup = 0;
    uint32_t m_nModuleColumn = 0;
    uint32_t m_nModuleRow = 0;
    // The pixel test's light, restored once by ResetDiagnostics.
    uint8_t m_bLightSaved = 0;
    uint8_t m_bSavedLightMode = 0;
    uint8_t m_nSavedBrightness = 0;
    char m_szReport[kReportSize] = {};
};
