// SYSTEM.XML, the saved system state (type 9): built for one FromFile at start-up or one ToFile
// when the state changes. Provisional: the framework reads its root SYS; the state's elements,
// their writer and the restart of the running schedule come with the schedules.
#pragma once
#include "core/J4XMLParser.h"

class CSystemFile : public CJ4XMLParser {
public:
    CSystemFile() : CJ4XMLParser(true) {}
    XmlFileType GetFileType(void) const override { return kXmlSystem; }
};
