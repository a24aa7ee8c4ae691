// The schedule entry's parameter areas: bounded, byte-order-independent field access.
#include "core/ScheduleEntry.h"

#include <cstring>

#include "platform/base/byte_order.h"
#include "platform/base/text_field.h"

// Reads and writes the numbers and the message name that a schedule entry keeps in two raw byte
// areas. Each numeric accessor passes its area and that area's limit to a shared helper, which
// checks offset and width before it touches a byte. The name and the clearing methods bypass those
// helpers and keep their own bounds. The assertions tie the offsets to the area sizes: 4 + 110 + 1
// = 115 for the action.
static_assert(action_field::kMessageName + CScheduleEntry::kNameLength + 1 == CScheduleEntry::kActionSize,
              "the message name ends the action parameters");
// The last TIME field, the u16 at offset 15, ends exactly at byte 17, so a field added behind it
// needs a larger area.
static_assert(trigger_field::kMonths + 2 == trigger_field::kTimeSize && trigger_field::kTimeSize == CScheduleEntry::kTriggerSize,
              "the TIME fields fill the trigger parameters");

namespace {

// The bytes an accessor may touch: the whole trigger area; the action area but its last byte,
// which terminates the message name.
constexpr size_t kActionLimit = CScheduleEntry::kActionSize - 1;
constexpr size_t kTriggerLimit = CScheduleEntry::kTriggerSize;

// Testing the offset first keeps the subtraction from wrapping below zero. With the action limit
// of 114, a u32 at 110 fits (4 <= 4) and one at 111 is refused (4 > 3).
bool Fits(size_t nOffset, size_t nWidth, size_t nLimit) { return nOffset <= nLimit && nWidth <= nLimit - nOffset; }

// A refused read gives the same 0 as a stored zero, so callers cannot tell a wrong offset from an
// empty field.
uint8_t Get8(const uint8_t* pArea, size_t nLimit, size_t nOffset)
{
    return Fits(nOffset, 1, nLimit) ? pArea[nOffset] : 0;
}
uint16_t Get16(const uint8_t* pArea, size_t nLimit, size_t nOffset)
{
    return Fits(nOffset, 2, nLimit) ? GetBe16(pArea + nOffset) : 0;
}
uint32_t Get32(const uint8_t* pArea, size_t nLimit, size_t nOffset)
{
    return Fits(nOffset, 4, nLimit) ? GetBe32(pArea + nOffset) : 0;
}
void Set8(uint8_t* pArea, size_t nLimit, size_t nOffset, uint8_t nValue)
{
    if (Fits(nOffset, 1, nLimit))
        pArea[nOffset] = nValue;
}
void Set16(uint8_t* pArea, size_t nLimit, size_t nOffset, uint16_t nValue)
{
    if (Fits(nOffset, 2, nLimit))
        PutBe16(pArea + nOffset, nValue);
}
void Set32(uint8_t* pArea, size_t nLimit, size_t nOffset, uint32_t nValue)
{
    if (Fits(nOffset, 4, nLimit))
        PutBe32(pArea + nOffset, nValue);
}

}  // namespace

uint8_t CScheduleEntry::GetActionU8(size_t nOffset) const { return Get8(m_aAction, kActionLimit, nOffset); }
uint16_t CScheduleEntry::GetActionU16(size_t nOffset) const { return Get16(m_aAction, kActionLimit, nOffset); }
uint32_t CScheduleEntry::GetActionU32(size_t nOffset) const { return Get32(m_aAction, kActionLimit, nOffset); }
void CScheduleEntry::SetActionU8(size_t nOffset, uint8_t nValue) { Set8(m_aAction, kActionLimit, nOffset, nValue); }
void CScheduleEntry::SetActionU16(size_t nOffset, uint16_t nValue)
{
    Set16(m_aAction, kActionLimit, nOffset, nValue);
}
// Signed fields such as CSET's step pass through as their 32-bit pattern: -1 is stored as four FF
// bytes.
void CScheduleEntry::SetActionU32(size_t nOffset, uint32_t nValue)
{
    Set32(m_aAction, kActionLimit, nOffset, nValue);
}
// Unlike the setters, this may reach the last byte, since a zero there keeps the name terminated.
// Clearing CSET's 16 bytes also wipes the name's first 12 characters.
void CScheduleEntry::ClearAction(size_t nCount)
{
    std::memset(m_aAction, 0, nCount < kActionSize ? nCount : kActionSize);
}

uint8_t CScheduleEntry::GetTriggerU8(size_t nOffset) const { return Get8(m_aTrigger, kTriggerLimit, nOffset); }
uint16_t CScheduleEntry::GetTriggerU16(size_t nOffset) const { return Get16(m_aTrigger, kTriggerLimit, nOffset); }
uint32_t CScheduleEntry::GetTriggerU32(size_t nOffset) const { return Get32(m_aTrigger, kTriggerLimit, nOffset); }
void CScheduleEntry::SetTriggerU8(size_t nOffset, uint8_t nValue) { Set8(m_aTrigger, kTriggerLimit, nOffset, nValue); }
void CScheduleEntry::SetTriggerU16(size_t nOffset, uint16_t nValue)
{
    Set16(m_aTrigger, kTriggerLimit, nOffset, nValue);
}
void CScheduleEntry::SetTriggerU32(size_t nOffset, uint32_t nValue)
{
    Set32(m_aTrigger, kTriggerLimit, nOffset, nValue);
}
void CScheduleEntry::ClearTrigger(size_t nCount)
{
    std::memset(m_aTrigger, 0, nCount < kTriggerSize ? nCount : kTriggerSize);
}

// The pointer leads into the entry itself, so later writes to the action area show through it.
const char* CScheduleEntry::GetMessageName(void) const
{
    return reinterpret_cast<const char*>(m_aAction + action_field::kMessageName);
}

void CScheduleEntry::SetMessageName(const char* pName)
{
    // The 111 bytes start behind the playlist id, which stays as it was.
    char* pField = reinterpret_cast<char*>(m_aAction + action_field::kMessageName);
    (void)CopyTextField(pField, kNameLength + 1, pName);
}

// These members lie outside the action area, so ClearAction does not reset them.
void CScheduleEntry::ClearPlaylistAttributes(void)
{
    m_nOptions = 0;
    m_nPosition = 0;
    m_nInsertMode = 0;
    m_nExpiry = 0;
    m_nPriority = 0;
    m_nPlayLimit = 0;
    m_nRotation = 0;
}

bool CScheduleEntry::HasSameSettings(const CScheduleEntry& other) const
{
    // Both areas are compared whole, so bytes left over from an earlier action or trigger make two
    // entries differ.
    return m_nAction == other.m_nAction && m_nTrigger == other.m_nTrigger && m_nOwner == other.m_nOwner &&
           std::memcmp(m_aAction, other.m_aAction, kActionSize) == 0 &&
           std::memcmp(m_aTrigger, other.m_aTrigger, kTriggerSize) == 0 && m_nOptions == other.m_nOptions &&
           m_nPosition == other.m_nPosition && m_nInsertMode == other.m_nInsertMode && m_nExpiry == other.m_nExpiry &&
           m_nPriority == other.m_nPriority && m_nPlayLimit == other.m_nPlayLimit && m_nRotation == other.m_nRotation;
}
