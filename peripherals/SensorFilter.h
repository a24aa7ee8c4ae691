// The jump filter of the temperature and humidity nodes: a reading that lies more than a limit
// away from the one in force is taken as a spike and absorbed, but only twice in a row, so a real
// change is taken at the third reading that shows it. A reading within the limit, or the first
// reading of all, is taken at once and ends the run of absorbed ones.
//
// Calling context: the peripheral thread (reply handling); no lock.
#pragma once
#include <cstdint>

class CSensorJumpFilter {
public:
    static constexpr uint8_t kAbsorbedInARow = 2;

    // nLimit: the largest step taken at once, in the reading's own unit.
    explicit constexpr CSensorJumpFilter(int nLimit) : m_nLimit(nLimit) {}

    // Whether a reading nStep away from the one in force is taken; bHaveReading is false while
    // none is in force. An absorbed reading counts towards the run.
    bool Take(bool bHaveReading, int nStep)
    {
        const bool bJump = nStep > m_nLimit || nStep < -m_nLimit;
        if (bHaveReading && bJump && m_nAbsorbed < kAbsorbedInARow) {
            ++m_nAbsorbed;
            return false;
        }
        m_nAbsorbed = 0;
        return true;
    }

private:
    int m_nLimit;
    uint8_t m_nAbsorbed = 0;
};
