// The HTTP server's hooks (see HttpHooks.h).
#include "comm/HttpHooks.h"

#include <cstring>

#include "comm/J4Enet.h"
#include "core/globals.h"
#include "core/monlib.h"
#include "platform/base/text_field.h"

namespace {

constexpr char kRealm[] = "J4http";
constexpr UINT kQueryTextSize = 31;        // a parameter's 30 characters and the NUL
constexpr UINT kPayloadTooLarge = 413;

// The texts handed to the server stay valid until its request is answered: copies of the
// settings, so a web form that changes them meanwhile cannot cut one in half.
char s_szName[CJ4Enet::kCredentialSize];
char s_szPassword[CJ4Enet::kCredentialSize];
char s_szRealm[sizeof kRealm];

void CopySetting(char (&aField)[CJ4Enet::kCredentialSize], const char* pText)
{
    (void)CopyTextField(aField, pText);
}

void WriteMethodLine(UINT nRequestType)
{
    switch (nRequestType) {
    case NX_HTTP_SERVER_HEAD_REQUEST: (void)mon_printf("Head Request\n\r"); break;
    case NX_HTTP_SERVER_PUT_REQUEST: (void)mon_printf("Put_request\n\r"); break;
    case NX_HTTP_SERVER_DELETE_REQUEST: (void)mon_printf("delete_request\n\r"); break;
    default: break;
    }
}

void WriteQueryLines(NX_HTTP_SERVER* pServer, NX_PACKET* pPacket)
{
    char szQuery[kQueryTextSize];
    for (UINT i = 0; nx_http_server_query_get(pServer, pPacket, i, szQuery, sizeof szQuery) == NX_SUCCESS; ++i)
        (void)mon_printf("Query %d is: %s\n", int(i), szQuery);
}

}  // namespace

UINT authentication_check(NX_HTTP_SERVER*, UINT, CHAR*, CHAR** name, CHAR** password, CHAR** realm)
{
    if (g_Enet.GetWebUser()[0] == '\0' && g_Enet.GetWebPassword()[0] == '\0')
        return NX_HTTP_DONT_AUTHENTICATE;
    CopySetting(s_szName, g_Enet.GetWebUser());
    CopySetting(s_szPassword, g_Enet.GetWebPassword());
    std::memcpy(s_szRealm, kRealm, sizeof kRealm);
    *name = s_szName;
    *password = s_szPassword;
    *realm = s_szRealm;
    return NX_HTTP_BASIC_AUTHENTICATE;
}

UINT nx_http_server_request_notify(NX_HTTP_SERVER* server_ptr, UINT request_type, CHAR*, NX_PACKET* packet_ptr)
{
    ULONG nLength = 0;
    // A form the pages cannot take whole is refused rather than applied cut short.
    if (request_type == NX_HTTP_SERVER_POST_REQUEST &&
        nx_http_server_content_length_get(packet_ptr, &nLength) == NX_SUCCESS && nLength > kMaxPostContent) {
        (void)nx_http_server_callback_response_send(server_ptr, kPayloadTooLarge, nullptr);
        return NX_HTTP_CALLBACK_COMPLETED;
    }
    WriteMethodLine(request_type);
    WriteQueryLines(server_ptr, packet_ptr);
    return NX_SUCCESS;
}
