// STATUS.XML, the status report document (type 6), the global g_StatusFile. It holds a copy of
// the sign geometry that start-up makes member by member from g_ConfigFile after CONFIG.XML is
// read; the boot screens and the Z40 status command read its description. Not there yet: the
// report's writer.
#pragma once
#include "core/Config.h"
#include "core/J4XMLParser.h"

class CStatusFile : public CJ4XMLParser {
public:
    CStatusFile() : CJ4XMLParser(false) {}
    XmlFileType GetFileType(void) const override { return kXmlStatus; }

    CConfig m_Config;
};
