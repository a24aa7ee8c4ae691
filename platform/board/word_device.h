// platform/board/word_device.h: the base of device models whose registers are 32-bit words.
// Byte and halfword accesses reach the byte lanes of the word that holds them, most significant
// byte at the lowest offset, as on the big-endian board; the subclass sees only aligned words.
#pragma once
#include <cstdint>

#include "platform/board/bus.h"

class CWordDevice : public CBusDevice {
public:
    uint8_t Read8(uint32_t nOffset) override
    {
        return uint8_t(ReadWord(WordOf(nOffset)) >> LaneShift(nOffset));
    }
    void Write8(uint32_t nOffset, uint8_t nValue) override
    {
        const uint32_t nShift = LaneShift(nOffset);
        const uint32_t nWord = ReadWord(WordOf(nOffset)) & ~(uint32_t(0xFF) << nShift);
        WriteWord(WordOf(nOffset), nWord | (uint32_t(nValue) << nShift));
    }
    // An unaligned word is composed from its bytes, which may span two registers.
    uint32_t Read32(uint32_t nOffset) override
    {
        return (nOffset & kLaneMask) ? CBusDevice::Read32(nOffset) : ReadWord(nOffset);
    }
    void Write32(uint32_t nOffset, uint32_t nValue) override
    {
        if (nOffset & kLaneMask)
            CBusDevice::Write32(nOffset, nValue);
        else
            WriteWord(nOffset, nValue);
    }

protected:
    // nOffset is a multiple of 4 inside the attached window.
    virtual uint32_t ReadWord(uint32_t nOffset) = 0;
    virtual void WriteWord(uint32_t nOffset, uint32_t nValue) = 0;

private:
    static constexpr uint32_t kLaneMask = 3;
    static uint32_t WordOf(uint32_t nOffset) { return nOffset & ~kLaneMask; }
    static uint32_t LaneShift(uint32_t nOffset) { return 8 * (kLaneMask - (nOffset & kLaneMask)); }
};
