// Reading a whole content file (a font, a picture) from flash into a heap block of its own,
// never more than the caller can use. Files stored plainly are read through a read descriptor
// with an explicit count, so a file that an upload replaces between the size query and the read
// can neither overrun the block nor be mixed with the old one (the descriptor keeps the data it
// opened). A compressed file can only be copied whole by the monitor (its expanded size is known
// from the header, and the copy call takes no capacity): it is refused when that size exceeds the
// limit, and read with the header just checked.
//
// Calling context: any thread (the display thread in practice); blocks on the monitor lock.
#pragma once
#include <cstdint>

constexpr int kFlashCopyOk = 0;
constexpr int kFlashCopyMissing = 1;     // no such file
constexpr int kFlashCopyTooBig = 2;      // compressed, and its expanded size exceeds the limit
constexpr int kFlashCopyNoMemory = 3;    // the heap cannot hold it
constexpr int kFlashCopyReadError = 4;   // the monitor refused the open or the read

// Copies at most nMaxBytes of the file's (uncompressed) data into a block from malloc: *ppData
// and *pnSize receive it (the caller frees it with free). The part of a plainly stored file past
// nMaxBytes is not read. Returns kFlashCopyOk or one of the codes above; on failure *ppData is
// null and *pnSize 0.
[[nodiscard]] int CopyFlashFile(const char* pName, uint32_t nMaxBytes, uint8_t** ppData, uint32_t* pnSize);
