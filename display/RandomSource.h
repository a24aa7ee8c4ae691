// The display engine's pseudo-random numbers (random colours "RDM", random effects): one small
// generator that tests can seed, so a message with random colours renders the same in every run
// and on every host. The sequence is the C standard's example generator, fixed here so it does
// not depend on the host's C library.
//
// Calling context: the display thread only; no lock.
#pragma once
#include <cstdint>

class CRandomSource {
public:
    static constexpr uint32_t kDefaultSeed = 1;   // the C library's rand() starts from seed 1
    static constexpr uint32_t kMax = 32767;       // Next() returns 0 .. kMax, like RAND_MAX 32767

    explicit CRandomSource(uint32_t nSeed = kDefaultSeed) : m_nState(nSeed) {}
    CRandomSource(const CRandomSource&) = delete;
    CRandomSource& operator=(const CRandomSource&) = delete;

    void Seed(uint32_t nSeed) { m_nState = nSeed; }
    uint32_t Next(void)
    {
        m_nState = m_nState * 1103515245u + 12345u;
        return (m_nState >> 16) & kMax;
    }

private:
    uint32_t m_nState;
};

// The display thread's generator.
inline CRandomSource g_DisplayRandom;
