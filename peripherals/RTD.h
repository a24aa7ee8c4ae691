// The RTD (real-time data) area: 20,000 bytes of plain text (no terminator) that data systems
// write over the ERTD and Z40 protocols and that messages show in their RTD fields. Two copies:
// the live buffer, which the display reads, and the pending buffer, which receives every write.
// A deferred write goes to the pending buffer only and becomes visible, together with every
// other deferred write, when the display thread calls UpdateRTD; an immediate write goes to both.
//
// No lock: writers run on the comm, server and UDP threads, the reader on the display thread, and
// one CPU runs one thread at a time, so a write is never torn by another write; a display pass
// may show an immediate write that a later write of the same text completes. Both copies are part
// of the object (built with the static g_Peripheral), so no allocation can fail at start-up.
#pragma once
#include <cstdint>

class CRTD {
public:
    static constexpr uint16_t kSize = 20000;   // offsets 0..19999

    CRTD();   // both copies filled with spaces, nothing pending
    CRTD(const CRTD&) = delete;
    CRTD& operator=(const CRTD&) = delete;
    virtual ~CRTD() = default;

    // Writes nLength bytes at nOffset: with bNow into the live and the pending copy, else into the
    // pending copy only (then the pending flag is set). Returns 1, or 0 when nOffset >= 20000, the
    // range runs past the end or pData is null with a length: then nothing is written (a write is
    // never clipped).
    [[nodiscard]] int Write(uint16_t nOffset, const char* pData, uint16_t nLength, bool bNow);
    // The same rules, filling the range with c.
    [[nodiscard]] int WriteAll(uint16_t nOffset, char c, uint16_t nLength, bool bNow);

    // The live text from nOffset, with nAvailable := the bytes that may be read there
    // (20000 - nOffset); null with nAvailable 0 when nOffset >= 20000.
    const char* Read(uint16_t nOffset, uint16_t& nAvailable) const;
    // The whole live copy, kSize bytes: the content of RTD.BIN.
    const char* GetFilePointer(void) const { return m_aLive; }

    // Applies the pending copy to the live one when writes are pending (copying all 20,000 bytes,
    // and only then). Display thread.
    void UpdateRTD(void);
    bool IsPending(void) const { return m_bPending; }

private:
    // Checks the range; on success copies pSource (or fills with c when pSource is null).
    int Store(uint16_t nOffset, const char* pSource, char c, uint16_t nLength, bool bNow);

    char m_aLive[kSize];
    char m_aPending[kSize];
    bool m_bPending = false;
};
