// CONFIG.XML, the configuration document (type 5), the global g_ConfigFile. FromFile reads the
// file at start-up: the CFG element's geometry goes into the reader's kept CConfig, which is
// handed to AddEntry; every other setting is applied to the live objects through the handlers of
// the CFG attribute and child element tables in ConfigFile.cpp. ToFile writes the factory file
// and parses it back.
//
// Provisional: the tables hold the whole vocabulary in its order of trial, but the handlers that
// apply settings to live objects (display, light, clock, ports, network, log, playlist, outputs,
// diagnostics) are still empty; those settings are matched and left unapplied.
//
// Calling context: start-up (and the factory reset) before the threads run.
#pragma once
#include <cstdint>

#include "core/Config.h"
#include "core/J4XMLParser.h"

// What the CFG type text names besides the geometry.
struct TypeTextResult {
    int8_t m_nProVariant = -1;   // family code: NIM 0, NP 1, -1 none or another code
    bool m_bAuto = false;        // the colour keyword was AUTO (kind and depth left unchanged)
};

// Reads a CFG type text ("64x256RGB32K.NIM.J4": rows, x or X, columns, a colour keyword, one
// separator, a family code) into rows, columns, colour kind and bits per pixel of cfg.
TypeTextResult ReadTypeText(const char* pText, CConfig& cfg);

class CConfigFile : public CJ4XMLParser {
public:
    CConfigFile() : CJ4XMLParser(true) {}
    XmlFileType GetFileType(void) const override { return kXmlConfig; }

    // Copies every member of the record handed over by the reader. Returns 1.
    int AddEntry(const CConfig& config);

    CConfig m_Config;   // the configured geometry

protected:
    // The factory CONFIG.XML: stored under pName with the flag "p", then parsed back in the
    // current parse state (so the defaults take effect when FromFile found the file missing).
    // Returns 1 when stored and parsed to its end, else 0; a failed store applies nothing.
    int WriteDocument(const char* pName, uint32_t nSize) override;
    void ReadRootElement(const char** ppAttributes) override;
    void ReadChildElement(const char* pName, const char** ppAttributes) override;

private:
    // The reader's kept record: a CFG element leaves what it does not name as the previous
    // CONFIG.XML (or the constructor) left it.
    CConfig m_ReaderConfig;
};
