// Storage of the large work buffers; aligned so DMA and word access work on them.
#include "core/filebuffers.h"

alignas(16) uint8_t gpbuffer1[kBuffer1Size];
alignas(16) uint8_t gpbuffer2[kBuffer2Size];
alignas(16) uint8_t gpbuffer3[kBuffer3Size];
alignas(16) uint8_t gbyDisplayDmaStaging[kDisplayDmaStagingSize];
