// The running configuration (type 10, default name "CONFIG.XML"): ToFile writes CONFIG.XML again
// from the live settings, then the boot monitor's start-up script "monrc", which sets the network
// variables of the monitor's environment at the next boot. A short-lived document: whoever changes
// a setting at run time (web pages, Z40 commands, network start-up, the address switch's 255)
// builds one and calls ToFile.
//
// What a save keeps: the CFG attributes type, mid, ds, gamma, logmax, tph, tpl, ldl, hdl, mode,
// bseq, mult and pwi; ADDR; DYNDNS (only when host, user and password are all set); DNS; the
// ports; TIME (dst, zn, clk); NTP (when a primary server is set); ENET; SCRTY. What it drops:
// STYPE, OUT, LEGIBILITY, COMMLOSS, DIAG, PMB, AUTORESET, TKR, QP, the CFG attributes to, rfr,
// loglevel and tpo, the daylight-saving rule and the zone name; those come back only from a
// CONFIG.XML written by hand or by the authoring software.
//
// Every text value is escaped (a value can neither end its attribute nor add an element); the
// colour keyword is chosen by bits per pixel alone (RGB256 is written as TRI256). "monrc" takes
// only values of the form its variable needs (a MAC address, dotted quads): a line for a value of
// another form is left out, so no value can add a command to the script.
//
// Calling context: any thread (web server, comm thread, start-up); holds the parse buffer's lock
// while it formats and stores.
#pragma once
#include <cstdint>

#include "core/Config.h"
#include "core/J4XMLParser.h"

class CCurrentConfigFile : public CJ4XMLParser {
public:
    CCurrentConfigFile() : CJ4XMLParser(false) {}
    XmlFileType GetFileType(void) const override { return kXmlCurrentConfig; }

    // Writes pName (CONFIG.XML for a null name) from the live settings, then "monrc". Returns 1
    // when both were stored, else 0: nothing is written when pName does not exist (the next start
    // writes the factory file), and "monrc" is left alone when the configuration could not be
    // stored.
    int WriteCurrentConfig(const char* pName);

protected:
    int WriteDocument(const char* pName, uint32_t /*nSize*/) override { return WriteCurrentConfig(pName); }
};

// The colour keyword a sign of this colour kind and depth is saved with.
const char* ColourKeywordFor(uint8_t nColourKind, uint8_t nBitsPerPixel);
// Whether pText is a MAC address: six pairs of hexadecimal digits separated by ':'.
bool IsMacAddress(const char* pText);
