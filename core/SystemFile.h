// SYSTEM.XML, the saved system state (type 9): the running schedule and when it last started or
// stopped, the dimming, the display mode and the address state DHCP reached. A short-lived
// document: start-up builds one for FromFile, which restores the state and then starts the
// schedule the file names; whoever changes that state builds one for ToFile. Six lines, each but
// the last ended by CR LF, values escaped:
//   <SYS>
//   <SCH name="DAY.J4S" tstamp="1700000000"/>
//   <DIM mod="1" val="100"/>
//   <DSP mod="0" tp="0"/>
//   <ADDR dhcp="kort000001" ip="10.0.0.9" pri="10.0.0.1" rtime="0"/>
//   </SYS>
//
// Restoring the display mode: only standby (1), a test pattern (2) and freeze (7) come back as
// they were; any other saved mode (normal, and those that would restart the sign or move the
// console at every start: reset, reboot, 8) comes back as the boot screens (4).
//
// Calling context: start-up (FromFile, before the threads run), and the comm, schedule and DHCP
// threads (ToFile). Writers are kept apart by the parse buffer's lock: each file is formatted
// once and stored whole, so two writers cannot mix their lines or leave a short file.
#pragma once
#include <cstdint>

#include "core/J4XMLParser.h"
#include "core/ScheduleEntry.h"

class CSystemFile : public CJ4XMLParser {
public:
    CSystemFile() : CJ4XMLParser(true) {}
    XmlFileType GetFileType(void) const override { return kXmlSystem; }

    // Reads the file (a null or empty name: SYSTEM.XML) and applies it as it is read; after a
    // complete file starts the schedule it names (a name ending in .OSC as a legacy schedule, any
    // other, even an empty one, with RunSchedule). Returns 1 for a complete file, else 0.
    int FromFile(const char* pName) override;
    // The schedule name the last read found.
    const char* GetScheduleName(void) const { return m_szScheduleName; }

    // The display mode a saved mode restores (see the top).
    static uint8_t RestoredDisplayMode(uint8_t nSaved);

protected:
    // Writes the state as it stands; in the switch-selected test pattern it writes nothing and
    // returns 1. Returns 1 when stored, 0 when the file could not be created.
    int WriteDocument(const char* pName, uint32_t nSize) override;
    void ReadChildElement(const char* pName, const char** ppAttributes) override;

private:
    char m_szScheduleName[CScheduleEntry::kNameLength + 1] = {};
    // The values read so far within the file: DIM's val and DSP's tp apply with them.
    uint8_t m_bDimAutomatic = 0;
    uint8_t m_nDisplayMode = 0;
};
