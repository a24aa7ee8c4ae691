// The controller's address (see Address.h).
#include "peripherals/Address.h"

#include "core/monlib.h"

namespace {
constexpr int kSwitchBits = 0xFF;   // the switch is 8 bits wide
}  // namespace

int CAddress::GetSwitch(void) const { return mon_address() & kSwitchBits; }

int CAddress::GetAddress(void) const
{
    const int nSwitch = GetSwitch();
    // A switch at 0 wins over a stored software address: with 7 stored, switch 0 gives 0 and
    // switch 20 gives 7.
    if (m_nSoftwareAddress != kNoSoftwareAddress && nSwitch != 0)
        return m_nSoftwareAddress;
    return nSwitch;
}

int CAddress::SetSoftwareAddress(uint8_t nAddress)
{
    // Zero passes this test and clears the override.
    if (nAddress > kLastSoftwareAddress)
        return 0;
    m_nSoftwareAddress = nAddress;
    return 1;
}
