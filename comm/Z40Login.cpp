// The Z40 login: J4 commands 24 (login) and 26 (logout), the proof built from the web password,
// and the MD5 digest of method 1. The forms are the authoring software's and cannot change: the
// digest carries no challenge and method 0 sends the password laid out in clear, so both are only
// as strong as the link they travel on. Failed logins are logged (never the password).
#include <md5.h>

#include <cstring>

#include "comm/Z40ApplicationLayer.h"
#include "platform/base/byte_order.h"
#include "core/globals.h"
#include "display/Render.h"

namespace {

constexpr uint32_t kProofBytes = 40;          // 20 UTF-16LE code units
constexpr uint32_t kPasswordUnits = kProofBytes / 2;
constexpr uint32_t kDigestBytes = 16;
constexpr uint32_t kMethodOffset = 2, kTimeoutOffset = 3, kProofOffset = 5;
constexpr uint8_t kMethodDigest = 1;
constexpr uint8_t kMethodLogout = 2;

// Compares without an early exit, so the time taken does not tell how much of a guess was right.
bool SameBytes(const uint8_t* pA, const uint8_t* pB, uint32_t nLength)
{
    uint8_t nDiff = 0;
    for (uint32_t i = 0; i < nLength; ++i)
        nDiff = uint8_t(nDiff | (pA[i] ^ pB[i]));
    return nDiff == 0;
}

}  // namespace

bool CZ40ApplicationLayer::LoginRequired(void)
{
    return g_Enet.GetAuthentication();
}

const char* CZ40ApplicationLayer::WebPassword(void)
{
    return g_Enet.GetWebPassword();
}

void CZ40ApplicationLayer::MD5_H(uint8_t aDigest[16], const uint8_t* pData, uint32_t nLength)
{
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, pData, nLength);
    MD5Final(aDigest, &context);
}

void CZ40ApplicationLayer::LayOutPassword(uint8_t aBuffer[40])
{
    std::memset(aBuffer, 0, kProofBytes);
    const char* pText = WebPassword();
    unsigned nLeft = unsigned(std::strlen(pText));
    for (uint32_t nUnit = 0; nUnit < kPasswordUnits && nLeft != 0; ++nUnit) {
        int nCode = 0;
        int nUsed = ConvUTF8toUCS(pText, nLeft, &nCode);
        if (nUsed <= 0) {
            // Not valid UTF-8: the byte stands for itself, as an ISO 8859-1 character would.
            nCode = uint8_t(*pText);
            nUsed = 1;
        }
        PutLe16(&aBuffer[2 * nUnit], uint16_t(nCode));
        pText += nUsed;
        nLeft -= unsigned(nUsed);
    }
}

void CZ40ApplicationLayer::J4CmndAuthenticate(uint8_t* pPayload, uint32_t nLength)
{
    if (!LoginRequired()) {
        J4Reply(kAuthenticate, kJ4Done);
        return;
    }
    const uint8_t nMethod = pPayload[kMethodOffset];
    if (nMethod == kMethodLogout) {
        SetAccess(0);
        J4Reply(kAuthenticate, kJ4LoginRefused);
        return;
    }
    uint8_t aProof[kProofBytes];
    LayOutPassword(aProof);
    bool bRight = false;
    if (nMethod == kMethodDigest) {
        uint8_t aDigest[kDigestBytes];
        MD5_H(aDigest, aProof, kProofBytes);
        bRight = nLength >= kProofOffset + kDigestBytes && SameBytes(aDigest, &pPayload[kProofOffset], kDigestBytes);
    } else {
        bRight = nLength >= kProofOffset + kProofBytes && SameBytes(aProof, &pPayload[kProofOffset], kProofBytes);
    }
    std::memset(aProof, 0, sizeof aProof);
    if (!bRight) {
        (void)g_Log.AddEntry(logcode::kNetworkError, "Z40 login refused");
        J4Reply(kAuthenticate, kJ4LoginRefused);
        return;
    }
    const uint16_t nSeconds = GetLe16(&pPayload[kTimeoutOffset]);
    if (nSeconds == 0) {
        J4Reply(kAuthenticate, kJ4ZeroTimeout);
        return;
    }
    // The dispatch starts "Authentication_Timer" with this time-out once the reply is out.
    m_nLoginTimeout = uint32_t(nSeconds) * TX_TIMER_TICKS_PER_SECOND;
    SetAccess(1);
    J4Reply(kAuthenticate, kJ4Done);
}

void CZ40ApplicationLayer::J4CmndCloseAuthentication(uint8_t* /*pPayload*/, uint32_t /*nLength*/)
{
    J4Reply(kCloseAuthentication, kJ4Done);
    if (LoginRequired())
        SetAccess(0);
}
