// platform/board/board_registers.h: the model of the board register block (board_regs.h): a
// small file of read/write words, whose first halfword drives the chip-select-3 output latch.
#pragma once
#include <cstdint>

#include "platform/board/board_regs.h"
#include "platform/board/word_device.h"

class CBoardRegisters : public CWordDevice {   // attached over boardregs::kSize at boardregs::kBase
public:
    CBoardRegisters() = default;
    uint16_t Cs3Latch() const { return uint16_t(m_aWords[0] >> 16); }
    void Reset(void);   // power-on: every word 0, the latch released

protected:
    uint32_t ReadWord(uint32_t nOffset) override { return m_aWords[nOffset / sizeof(uint32_t)]; }
    void WriteWord(uint32_t nOffset, uint32_t nValue) override { m_aWords[nOffset / sizeof(uint32_t)] = nValue; }

private:
    uint32_t m_aWords[boardregs::kSize / sizeof(uint32_t)] = {};
};
