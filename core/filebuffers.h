// The three large static work buffers and the display's DMA staging region. Each has owners that
// share it without a lock (see each line); a user that can run beside another takes care itself.
#pragma once
#include <cstdint>

constexpr uint32_t kBuffer1Size = 2097152;   // Z40 receive buffer and image inflation
constexpr uint32_t kBuffer2Size = 1572864;   // XML parse buffer, image unpacking, Z40 work, web files
constexpr uint32_t kBuffer3Size = 1572864;   // the display thread's message buffer
constexpr uint32_t kDisplayDmaStagingSize = 98304;

extern uint8_t gpbuffer1[kBuffer1Size];
extern uint8_t gpbuffer2[kBuffer2Size];
extern uint8_t gpbuffer3[kBuffer3Size];
extern uint8_t gbyDisplayDmaStaging[kDisplayDmaStagingSize];   // display thread only
