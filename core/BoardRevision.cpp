// core/BoardRevision.cpp: the board revision from the PLATFORM variable.
#include "core/BoardRevision.h"

#include <cstdlib>
#include <cstring>

#include "core/monlib.h"

namespace {
// Reads the board revision as a decimal number at a fixed offset in a monitor variable.
constexpr size_t kPlatformRevisionOffset = 17;
constexpr int kDecimal = 10;
}  // namespace

uint8_t BoardRevision(void)
{
    const char* pPlatform = mon_getenv("PLATFORM");
    // Exactly 17 characters pass this check, and strtol gives 0 for the empty rest.
    if (pPlatform == nullptr || std::strlen(pPlatform) < kPlatformRevisionOffset)
        return 0;
    return uint8_t(std::strtol(pPlatform + kPlatformRevisionOffset, nullptr, kDecimal));
}
