// The expat wrapper: creation, reset and one-call parsing, and the static trampolines that hand
// expat's callbacks to the virtual operations of the object registered as user data.
#include "core/Expat.h"

CExpat::CExpat(bool bCreateParser)
{
    if (!bCreateParser)
        return;
    m_pParser = XML_ParserCreate(nullptr);
    if (m_pParser != nullptr)
        RegisterHandlers();
}

CExpat::~CExpat()
{
    if (m_pParser != nullptr)
        XML_ParserFree(m_pParser);
}

int CExpat::XML_Reset(void)
{
    if (m_pParser == nullptr || XML_ParserReset(m_pParser, nullptr) != XML_TRUE)
        return 0;
    RegisterHandlers();
    return 1;
}

int CExpat::Parse(const char* pText, int nLength)
{
    if (m_pParser == nullptr || nLength < 0)
        return 0;
    return XML_Parse(m_pParser, pText, nLength, 1) == XML_STATUS_OK ? 1 : 0;
}

void CExpat::RegisterHandlers(void)
{
    XML_SetUserData(m_pParser, this);
    XML_SetElementHandler(m_pParser, &OnStartElement, &OnEndElement);
    XML_SetDefaultHandler(m_pParser, &OnDefault);
    XML_SetNotStandaloneHandler(m_pParser, &OnNotStandalone);
}

void XMLCALL CExpat::OnStartElement(void* pUser, const XML_Char* pName, const XML_Char** ppAttributes)
{
    static_cast<CExpat*>(pUser)->startElement(pName, ppAttributes);
}

void XMLCALL CExpat::OnEndElement(void* pUser, const XML_Char* pName)
{
    static_cast<CExpat*>(pUser)->endElement(pName);
}

// Registered for its effect alone: with a default handler expat passes references to internal
// entities through instead of expanding them.
void XMLCALL CExpat::OnDefault(void*, const XML_Char*, int) {}

// 0 makes expat reject a document that depends on an external DTD or parameter entity.
int XMLCALL CExpat::OnNotStandalone(void*) { return 0; }
