// CONFIG.XML, the configuration document (type 5), the global g_ConfigFile. FromFile reads the
// file at start-up: the CFG element's geometry goes into the reader's kept CConfig, which is
// handed to AddEntry; every other setting is handed, as its element is parsed, to the live object
// that owns it (display, light, temperature, clock, address, network, log, playlist, outputs,
// diagnostics) through the handlers of the CFG attribute and child element tables in
// ConfigFile.cpp. ToFile writes the factory file and parses it back.
//
// Values are checked before they reach an owner: no offset leaves its attribute value, numbers
// that would divide by zero, restart the controller in a loop or blank the sign for good are
// refused, and the network addresses that go into the monitor's environment (and from there into
// the start-up script "monrc") must be dotted quads. Passwords are stored, never logged or shown.
//
// Provisional: g_ConfigSettings holds the setting whose owner is not there yet (the schedule
// thread's legibility rule by pixels); that owner is to take it from there.
//
// Calling context: start-up (and the factory reset) before the threads run.
#pragma once
#include <cstddef>
#include <cstdint>

#include "comm/Comm.h"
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

// The frame rate an rfr value gives: the largest of 120, 60, 40, 30, 24, 20, 17, ... (120 divided
// by a whole number) that does not exceed it. Returns 0 for a value outside 1..255 (refused).
uint8_t FrameRateFor(int64_t nWanted);

// Gamma "d.dd" in hundredths: the leading number x 100 plus the decimal fraction cut to
// hundredths ("2.20" and "2.2" give 220, "2.05" 205, "3" 300).
uint16_t ReadGamma(const char* pText);

// Whether pText is a dotted quad ("10.0.0.9"): the only form the monitor's network variables take.
bool IsDottedQuad(const char* pText);

// Provisional: the setting whose owner is not there yet, as the reader converted it.
class CConfigSettings {
public:
    // The schedule thread's legibility rule by failed pixels (lblank).
    uint16_t m_nLegibilityPixels = 0;
    uint8_t m_bLegibilityPixelsEnabled = 0;
};
extern CConfigSettings g_ConfigSettings;

class CConfigFile : public CJ4XMLParser {
public:
    CConfigFile() : CJ4XMLParser(true) {}
    XmlFileType GetFileType(void) const override { return kXmlConfig; }

    // Copies every member of the record handed over by the reader. Returns 1.
    int AddEntry(const CConfig& config);

    CConfig m_Config;   // the configured geometry

    // The reader's kept records: a CFG element leaves what it does not name as the previous
    // CONFIG.XML (or the constructor) left it; a PORT attribute missing from a PORT element keeps
    // the value of the previous PORT element.
    struct ReaderRecords {
        CConfig m_Config;
        CCommEntry m_Port;
    };

protected:
    // The factory CONFIG.XML: stored under pName with the flag "p", then parsed back in the
    // current parse state (so the defaults take effect when FromFile found the file missing).
    // Returns 1 when stored and parsed to its end, else 0; a failed store applies nothing.
    int WriteDocument(const char* pName, uint32_t nSize) override;
    void ReadRootElement(const char** ppAttributes) override;
    void ReadChildElement(const char* pName, const char** ppAttributes) override;

private:
    ReaderRecords m_Reader;
};
