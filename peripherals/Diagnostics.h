// CDiagnostics: the sign diagnostics node, one per sign face (CAN 0x42B01, 0x42B02), whose
// power-supply and pixel readings are averaged and then compared with their limits. The
// schedule's diagnostics poll and the pixel test drive the exchange: a poller takes the node's
// lock for a reading type with CheckLock, polls, and sleeps until the reply handling (peripheral
// thread) sets the cycle-done flag; a node that never answers is marked with FailedConnection.
// Provisional: the lock, the cycle flags, the no-connection marks and the configuration (PMB:
// faces and tolerances) exist, as the pollers and the configuration reader use them; the reply
// handling and the status arrays are not there yet.
//
// Calling context: the schedule, display and peripheral threads; no lock guards the fields (one
// CPU, single-byte flags), as the pollers wait by sleeping a tick at a time.
#pragma once
#include <cstdint>

// The tolerances of one face (the configuration's PMB element).
struct Diagnostics {
    uint8_t m_nPixelTolerance = 50;   // percent
    uint8_t m_nVoltsHigh = 60;        // tenths of a volt
    uint8_t m_nVoltsLow = 30;
};

class CDiagnostics {
public:
    static constexpr uint8_t kTypeSupplies = 0;   // power-supply voltages
    static constexpr uint8_t kTypePixels = 1;     // pixel readings
    static constexpr uint8_t kLockFree = 2;
    static constexpr uint8_t kFaces = 2;

    CDiagnostics() = default;
    CDiagnostics(const CDiagnostics&) = delete;
    CDiagnostics& operator=(const CDiagnostics&) = delete;
    virtual ~CDiagnostics() = default;

    // Whether a frame or a poll of reading type nType may be processed now: 0 while the other
    // type's cycle runs; otherwise the lock goes to nType, and the frames left to skip of a reply
    // are swallowed (the last one marks the cycle done and, with results written, frees the lock).
    int CheckLock(uint8_t nType)
    {
        if (m_nLock != nType && m_nLock != kLockFree)
            return 0;
        m_nLock = nType;
        if (m_nFramesToSkip == 0)
            return 1;
        if (--m_nFramesToSkip == 0) {
            m_bCycleDone = 1;
            if (m_bResultsWritten)
                m_nLock = kLockFree;
        }
        return 0;
    }
    // Ends a cycle: lock free, face 1, cycle done, nothing averaged or written.
    void ResetDiagnostics(void)
    {
        m_bAveragingDone = 0;
        m_nLock = kLockFree;
        m_nFace = 0;
        m_bCycleDone = 1;
        m_bResultsWritten = 0;
    }
    // Marks face nFace (0 or 1) as not answering readings of nType.
    void FailedConnection(uint8_t nType, uint8_t nFace)
    {
        if (nType < 2 && nFace < kFaces)
            m_aNotConnected[nType][nFace] = 1;
    }
    // The 1-based number of the first face not answering readings of nType; 0 when none.
    uint8_t IsConnected(uint8_t nType) const
    {
        for (uint8_t nFace = 0; nType < 2 && nFace < m_nFaces && nFace < kFaces; ++nFace)
            if (m_aNotConnected[nType][nFace])
                return uint8_t(nFace + 1);
        return 0;
    }

    // A voltage text "d.d" in tenths of a volt ("6.5" gives 65): the leading digit x 10 plus the
    // number after the point; a text without a point gives its leading number x 10.
    static uint8_t CalcVTol(const char* pText);
    // The configuration of face nFace (1 or 2; anything else counts as 1): face 2 makes the sign
    // two-faced; the first entry of face 1 marks the node configured and sets the tolerances.
    void AddEntry(const Diagnostics* pEntry, uint8_t nFace)
    {
        if (pEntry == nullptr)
            return;
        if (nFace == 2) {
            m_nFaces = 2;
            return;
        }
        if (m_bConfigured)
            return;
        m_bConfigured = 1;
        m_Tolerance = *pEntry;
    }
    const Diagnostics& GetTolerance(void) const { return m_Tolerance; }

    uint8_t m_nFace = 0;             // the face whose readings arrive: 0 face 1, 1 face 2
    uint8_t m_nFaces = 1;            // faces of the sign: 1 or 2
    uint8_t m_bConfigured = 0;       // 1 once the configuration named a diagnostics node
    uint8_t m_bAveragingDone = 0;    // the reference pass of the running type is complete
    uint8_t m_bResultsWritten = 0;   // a comparison pass is complete: the cycle may end
    uint8_t m_nLock = kLockFree;     // the reading type whose cycle runs, or kLockFree
    uint8_t m_nFramesToSkip = 0;     // frames of the current reply still to swallow
    uint8_t m_bCycleDone = 1;        // the last reply has been handled

private:
    uint8_t m_aNotConnected[2][kFaces] = {};
    Diagnostics m_Tolerance;
};
