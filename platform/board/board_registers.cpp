// platform/board/board_registers.cpp: the board register block (see board_registers.h).
#include "platform/board/board_registers.h"

void CBoardRegisters::Reset(void)
{
    for (uint32_t& nWord : m_aWords)
        nWord = 0;
}
