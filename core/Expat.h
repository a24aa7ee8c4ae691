// CExpat: a thin handler class over one expat parser. It owns the parser and turns expat's
// callbacks into virtual operations, so a document class overrides only what it reads.
//
// Only the handlers the documents need are registered: element start and end (the reader), the
// default handler (registered so that references to entities declared in a document's own DTD
// are not expanded) and the not-standalone handler, which answers 0 so that a document referring
// to an external DTD or parameter entity is rejected. No document carries text content.
//
// Calling context: any thread; one parse at a time per object (the XML layer serialises parses
// with the parse buffer's lock).
#pragma once
#include <expat.h>

class CExpat {
public:
    // With bCreateParser an expat parser is created (encoding taken from the document); documents
    // that are only written pass false and never parse.
    explicit CExpat(bool bCreateParser);
    CExpat(const CExpat&) = delete;
    CExpat& operator=(const CExpat&) = delete;
    virtual ~CExpat();

    // Resets the parser for a new document and registers this object and its handlers again.
    // Returns 1, or 0 when the object has no parser or expat refuses the reset.
    [[nodiscard]] int XML_Reset(void);
    // Parses nLength bytes of one whole document in one call, marked final. Returns 1 when the
    // document is well formed (and standalone as above), 0 otherwise or without a parser.
    [[nodiscard]] int Parse(const char* pText, int nLength);
    bool HasParser(void) const { return m_pParser != nullptr; }

protected:
    // Attributes: name/value pairs ending with a null name.
    virtual void startElement(const char* /*pName*/, const char** /*ppAttributes*/) {}
    virtual void endElement(const char* /*pName*/) {}

private:
    void RegisterHandlers(void);
    static void XMLCALL OnStartElement(void* pUser, const XML_Char* pName, const XML_Char** ppAttributes);
    static void XMLCALL OnEndElement(void* pUser, const XML_Char* pName);
    static void XMLCALL OnDefault(void* pUser, const XML_Char* pText, int nLength);
    static int XMLCALL OnNotStandalone(void* pUser);

    XML_Parser m_pParser = nullptr;
};
