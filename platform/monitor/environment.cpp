// The boot monitor's environment variables (see environment.h). Each variable keeps its slot
// from set to unset, so a pointer MonGetenv handed out never moves while the variable lives.
#include "platform/monitor/environment.h"

#include <algorithm>
#include <cstring>

#include "platform/monitor/monitor.h"

namespace {

// Variables live in a fixed array of slots, searched in sequence by name, and a lookup hands out a
// pointer straight into the slot's value. MonSetenv makes its checks before it writes, so a
// refusal leaves the array as it was. Listing sorts pointers to the used slots, never the slots
// themselves.
struct CEnvSlot {
    bool m_bUsed = false;
    char m_szName[kEnvMaxNameLength + 1] = {};
    char m_szValue[kEnvMaxValueLength + 1] = {};
};

CEnvSlot s_aSlots[kEnvMaxVariables];

bool ValidName(const char* pName)
{
    if (pName == nullptr)
        return false;
    const size_t nLen = std::strlen(pName);
    return nLen > 0 && nLen <= size_t(kEnvMaxNameLength) && std::strpbrk(pName, " \t=") == nullptr;
}

CEnvSlot* FindSlot(const char* pName)
{
    for (CEnvSlot& slot : s_aSlots) {
        if (slot.m_bUsed && std::strcmp(slot.m_szName, pName) == 0)
            return &slot;
    }
    return nullptr;
}

CEnvSlot* FreeSlot(void)
{
    for (CEnvSlot& slot : s_aSlots) {
        if (!slot.m_bUsed)
            return &slot;
    }
    return nullptr;
}

}  // namespace

char* MonGetenv(const char* pName)
{
    if (pName == nullptr)
        return nullptr;
    CEnvSlot* pSlot = FindSlot(pName);
    return pSlot ? pSlot->m_szValue : nullptr;
}

int MonSetenv(const char* pName, const char* pValue)
{
    if (!ValidName(pName))
        return -1;
    CEnvSlot* pSlot = FindSlot(pName);
    if (pValue == nullptr || *pValue == '\0') {
        // Resetting the whole slot frees it and also wipes the text, so a pointer obtained earlier
        // reads as an empty string until the slot is reused.
        if (pSlot != nullptr)
            *pSlot = CEnvSlot();
        return 0;
    }
    const size_t nLen = std::strlen(pValue);
    if (nLen > size_t(kEnvMaxValueLength))
        return -1;
    // A name already set needs no free slot, so its value can still change when all 64 are taken.
    if (pSlot == nullptr) {
        pSlot = FreeSlot();
        if (pSlot == nullptr)
            return -1;
        pSlot->m_bUsed = true;
        std::strcpy(pSlot->m_szName, pName);
    }
    // The extra byte carries the terminator; a 255-character value fills the 256-byte field
    // exactly.
    std::memmove(pSlot->m_szValue, pValue, nLen + 1);   // the value may be this slot's own text
    return 0;
}

void MonEnvClear(void)
{
    for (CEnvSlot& slot : s_aSlots)
        slot = CEnvSlot();
}

void MonEnvForEach(MonEnvVisitor pfnVisit, void* pContext)
{
    const CEnvSlot* apUsed[kEnvMaxVariables];
    int nUsed = 0;
    for (const CEnvSlot& slot : s_aSlots) {
        if (slot.m_bUsed)
            apUsed[nUsed++] = &slot;
    }
    // No two used slots share a name, because MonSetenv reuses the slot it finds, so the order has
    // no ties.
    std::sort(apUsed, apUsed + nUsed, [](const CEnvSlot* pA, const CEnvSlot* pB) {
        return std::strcmp(pA->m_szName, pB->m_szName) < 0;
    });
    for (int i = 0; i < nUsed; ++i)
        pfnVisit(apUsed[i]->m_szName, apUsed[i]->m_szValue, pContext);
}
