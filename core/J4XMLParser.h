// The XML document framework: CJ4XMLParser, base of every XML document, reads a flash file of its
// type into the parse buffer, runs expat over it and drives the element reader shared by every
// readable file; ToFile writes the file of its type through the document's writer. Also here: the
// parse buffer's lock, the text builder every writer formats with (it escapes values so that a
// written file always parses again) and the value conversions every reader uses.
//
// Files are reached only through the boot-monitor wrappers (core/monlib.h). Element and
// attribute vocabularies belong to the documents (ConfigFile, PlaylistManager, ...).
//
// Name matching: element and attribute names are compared case-sensitively over the length of
// the name the reader knows, so a longer name that begins with a known one is taken as that one
// (PORT2 is read as PORT); unknown elements and attributes are ignored.
//
// Calling context: threads and start-up. Lock order: the documents' own locks ("MessagesMutex",
// "ScheduleManagerMutex", "PlaylistManagerMutex"), then "ParseBufferMutex", then the log, then
// "MicromonitorMutex". A document whose writer takes its own lock takes it around FromFile too.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/Expat.h"
#include "platform/rtos/tx_api.h"

// The document types; FromFile and ToFile act by type. 8 is not used.
enum XmlFileType : uint8_t {
    kXmlPlaylist = 1, kXmlSchedule = 2, kXmlLog = 3, kXmlDirectory = 4, kXmlConfig = 5,
    kXmlStatus = 6, kXmlDiagnostics = 7, kXmlSystem = 9, kXmlCurrentConfig = 10,
};

// The reader's state. FromFile sets the "before the root" state of its type; the root element
// moves to the inside state; closing the root gives kStateComplete.
enum XmlParseState : uint8_t {
    kStateNone = 0,            // every element is ignored
    kStatePlaylistRoot = 1,
    kStateConfigRoot = 3,
    kStateScheduleRoot = 4,
    kStatePlaylist = 5,        // inside PL
    kStateConfig = 7,          // inside CFG
    kStateSchedule = 8,        // inside SCH, between entries
    kStateScheduleEntry = 9,   // inside one schedule entry
    kStateSystemRoot = 10,
    kStateSystem = 11,         // inside SYS
    kStateComplete = 20,
};

// The generated files' default names, in the order the directory report lists them (RTD.BIN
// belongs to no document).
constexpr int kXmlFileNameCount = 8;
extern const char* const XmlFileNames[kXmlFileNameCount];
// The default file name of a type, or null (the schedule type has none, 8 is no type).
const char* DefaultXmlFileName(uint8_t nFileType);

// A name beginning with "VOLATILE\" or "volatile\" names a volatile file.
bool IsVolatileName(const char* pName);

// ---- Locks ----

// Holds an RTOS mutex for a scope. Where the RTOS refuses the wait (start-up's initialisation
// context, before any thread runs) the scope runs without it.
class CMutexLock {
public:
    explicit CMutexLock(TX_MUTEX& mutex);
    ~CMutexLock();
    CMutexLock(const CMutexLock&) = delete;
    CMutexLock& operator=(const CMutexLock&) = delete;

private:
    TX_MUTEX& m_Mutex;
    bool m_bHeld;
};

// "ParseBufferMutex" (created by start-up, with priority inheritance): serialises every use of
// the parse buffer gpbuffer2 (core/filebuffers.h): each XML read and write, message image
// unpacking, the Z40 work areas and the web file calls hold it for their whole use, so that no
// two users corrupt each other's text. Recursive for its owner.
extern TX_MUTEX g_ParseBufferMutex;

class CParseBufferLock : public CMutexLock {
public:
    CParseBufferLock() : CMutexLock(g_ParseBufferMutex) {}
};

// ---- Writing ----

// Builds a file's text in a fixed buffer. Once a piece does not fit, the text is marked
// overflowed and later pieces are dropped; a writer then stores nothing.
class CXmlWriter {
public:
    CXmlWriter(char* pBuffer, uint32_t nSize) : m_pBuffer(pBuffer), m_nSize(nSize) {}
    CXmlWriter(const CXmlWriter&) = delete;
    CXmlWriter& operator=(const CXmlWriter&) = delete;

    // Appends printf-formatted text as it is (the caller's literals and numbers).
    void Format(const char* pFormat, ...) __attribute__((format(printf, 2, 3)));
    // Appends at most nMaxLength bytes of pText (null: nothing) as an attribute value, so that it
    // can neither end its attribute nor break the document: & < > " become &amp; &lt; &gt; &quot;,
    // tab, line feed and carriage return numeric references, bytes above 0x7F &#xNN; (read back
    // as that byte by CopyXmlText), other control bytes (not allowed in XML) '?'.
    void Escaped(const char* pText, size_t nMaxLength);
    void Raw(const char* pData, uint32_t nLength);

    const char* Text(void) const { return m_pBuffer; }
    uint32_t Length(void) const { return m_nLength; }
    bool Overflowed(void) const { return m_bOverflowed; }

private:
    char* m_pBuffer;
    uint32_t m_nSize;
    uint32_t m_nLength = 0;
    bool m_bOverflowed = false;
};

// ---- Reading ----

// Element and attribute name matching over the known literal's length (see the top).
bool MatchXmlName(const char* pName, const char* pLiteral);
// The index of the first of nCount literals that pName matches, tried in order, or -1.
int FindXmlName(const char* pName, const char* const* ppLiterals, int nCount);
// The standard decimal conversion: leading white space, an optional sign, decimal digits; 0 when
// there are none; saturated far out of range. Callers keep the low bits of their field's width.
int64_t ReadDecimal(const char* pText);
// Copies an attribute value into a text field of nFieldSize bytes (cleared first, always
// terminated, cut to fit). Characters U+0080..U+00FF become the single bytes they stand for, so
// a value CXmlWriter escaped comes back byte for byte; anything else is copied as it is.
void CopyXmlText(char* pField, size_t nFieldSize, const char* pValue);

// The value of a hexadecimal digit, or -1 for another character.
int HexDigitValue(char c);

// ---- Documents ----

class CJ4XMLParser : public CExpat {
public:
    // bReadable: the document is read from a file (it gets an expat parser).
    explicit CJ4XMLParser(bool bReadable) : CExpat(bReadable) {}

    virtual XmlFileType GetFileType(void) const = 0;

    // Reads the file of this document's type (types 1, 2, 5, 9; a null or empty name means the
    // type's default file, and a schedule has none) and applies it. Returns 1 when the root
    // element was closed, else 0.
    virtual int FromFile(const char* pName);
    // Writes the file of this document's type; a null or empty name means the type's default file
    // (a schedule's writer gets the name as given). nSize serves the log only: LOG.XML's fixed
    // size in bytes. Returns the writer's result: 1 stored, 0 not (types without a writer: 0).
    virtual int ToFile(const char* pName, uint32_t nSize);

    // Reads the named file into the parse buffer and runs the reader over it.
    //  - Missing: logged (code 6); when the file is this document's own, its writer creates it.
    //    Returns 1.
    //  - Larger than the parse buffer, or not well formed: logged (code 3); when the file is this
    //    document's own, it is deleted and its writer writes it again. Returns 0.
    //  - Parsed: returns 1 (the parse state tells whether the root element was closed).
    // A writer that parses back what it wrote (the factory CONFIG.XML) does not recover again.
    int ParseFile(const char* pName);

    // Whether a file exists and whether it is volatile. A volatile name is reported volatile and
    // not existing without a look. Otherwise the first file in the monitor's order whose name
    // begins with pName counts (an empty name matches nothing); it is volatile when its header
    // carries the volatile flag.
    static void FileExists(const char* pName, bool& bExists, bool& bVolatile);
    // "0x" (lower-case x) followed by hexadecimal digits, up to the first other character; any
    // other text gives 0. Wraps at 32 bits, as the board's unsigned long.
    static uint32_t ahextoi(const char* pText);

    uint8_t GetParseState(void) const { return m_nParseState; }

protected:
    // The type's writer (ToFile and ParseFile's recovery call it). The base writes nothing.
    virtual int WriteDocument(const char* /*pName*/, uint32_t /*nSize*/) { return 0; }
    // Whether ParseFile may create, delete and rewrite this file: the type's default file.
    virtual bool OwnsFileName(const char* pName) const;
    // The root element's attributes (CFG applies its own), before the inside state is entered.
    virtual void ReadRootElement(const char** /*ppAttributes*/) {}
    // One element inside the root (states 5, 7, 8, 9, 11).
    virtual void ReadChildElement(const char* /*pName*/, const char** /*ppAttributes*/) {}

    void SetParseState(uint8_t nState) { m_nParseState = nState; }

private:
    void startElement(const char* pName, const char** ppAttributes) override;
    void endElement(const char* pName) override;
    int ParseBuffer(const char* pName, int nLength);
    int RecoverFile(const char* pName, bool bUnreadable);

    uint8_t m_nParseState = kStateNone;
    bool m_bRecovering = false;   // ParseFile's recovery is running: its writer's parse-back
                                  // must not recover again
};
