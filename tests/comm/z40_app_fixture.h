// tests/comm/z40_app_fixture.h: what the Z40 application-layer tests share: a lower layer that
// keeps every reply, request builders for both command sets, the names no command may take, and a
// fixture with a fresh flash, a fresh application layer and the controller's objects back at their
// defaults. Payloads go straight into ProcessData, as the data link hands them up.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "comm/Z40ApplicationLayer.h"
#include "platform/base/byte_order.h"
#include "core/globals.h"
#include "tests/core/store_fixture.h"

namespace z40app {

using Bytes = std::vector<uint8_t>;
using App = CZ40ApplicationLayer;

// The data link's place: keeps what the application layer sends down.
class CReplyRecorder : public CProtocol {
public:
    int SendData(uint8_t* pData, uint32_t nLength) override
    {
        m_aReplies.emplace_back(pData, pData + nLength);
        return 0;
    }
    int ProcessData(uint8_t*, uint32_t) override { return -1; }
    std::vector<Bytes> m_aReplies;
};

// A J4 request: 0x80, code, option byte, then zeros up to nLength (at least 3 bytes).
inline Bytes J4(uint8_t nCode, uint8_t nOption = 0, size_t nLength = 8)
{
    Bytes b(nLength < 3 ? 3 : nLength, 0);
    b[0] = App::kJ4Command;
    b[1] = nCode;
    b[2] = nOption;
    return b;
}
// The usual 8-byte J4 reply.
inline Bytes J4Reply(uint8_t nCode, uint8_t nResult)
{
    return Bytes{App::kJ4Command, nCode, nResult, 0, 0, 0, 0, 0};
}
// A name into a request's name field (zero-padded by the request).
inline void PutName(Bytes& b, size_t nOffset, const std::string& sName)
{
    std::memcpy(&b[nOffset], sName.data(), sName.size());
}

// Names no command takes: each holds a control character, the edges of that class included (a
// name listed with a line feed in it reads as two lines, the second one a command).
struct BadName { const char* what; const char* name; };
inline constexpr BadName kBadNames[] = {
    {"line feed", "A\nset X 1"},
    {"carriage return", "A.J4M\r"},
    {"first control character", "\x01" "A.J4M"},
    {"last control character below the blank", "A\x1F.J4M"},
    {"tab", "A\t.J4M"},
    {"delete", "A\x7F.J4M"},
};
// The characters either side of those: the blank, the tilde and the first byte past delete.
inline constexpr const char* kEdgeNames[] = {" A.J4M", "A~.J4M", "A\x80.J4M"};

// The flash's file names that hold a control character, each written with its bytes below the
// blank and delete as \xNN and ended by a line feed; "" when there is none.
inline std::string NamesWithControlCharacters(void)
{
    const auto IsControl = [](char c) { return uint8_t(c) < 0x20 || c == 0x7F; };
    std::string sFound;
    for (TFILE* pHdr = mon_tfsnext(nullptr); pHdr != nullptr; pHdr = mon_tfsnext(pHdr)) {
        const std::string sName = pHdr->name;
        if (std::none_of(sName.begin(), sName.end(), IsControl))
            continue;
        for (char c : sName) {
            char szEscape[8];
            std::snprintf(szEscape, sizeof szEscape, "\\x%02X", unsigned(uint8_t(c)));
            sFound += IsControl(c) ? std::string(szEscape) : std::string(1, c);
        }
        sFound += '\n';
    }
    return sFound;
}

class CZ40AppTest : public CStoreTest {
protected:
    void SetUp() override
    {
        CStoreTest::SetUp();
        g_Enet.SetAuthentication(false);
        g_Enet.SetWebPassword("");
        (void)g_PlaylistManager.RemoveAllEntries();
        (void)g_ScheduleManager.StopSchedule();
        g_Display.SetMode(NORMAL, 0);
        (void)g_Display.UseCurrentMessageName("");
        (void)g_Peripheral.m_Light.SetMode(true, 0);
        (void)g_Peripheral.m_Clock.SetClockSource(CClock::kSourceRtc);
        g_Peripheral.m_Clock.SetActiveSource(CClock::kSourceRtc);
        m_App.SetLayers(nullptr, &m_Lower);
    }
    void TearDown() override
    {
        (void)g_PlaylistManager.RemoveAllEntries();
        g_Display.SetMode(NORMAL, 0);
        CStoreTest::TearDown();
    }

    // Hands the payload up and returns what came back (empty: no reply); exactly one reply or none.
    Bytes Send(Bytes payload)
    {
        m_Lower.m_aReplies.clear();
        EXPECT_EQ(int(payload.size()), m_App.ProcessData(payload.data(), uint32_t(payload.size())));
        EXPECT_LE(m_Lower.m_aReplies.size(), 1u);
        return m_Lower.m_aReplies.empty() ? Bytes{} : m_Lower.m_aReplies.front();
    }
    // A playlist entry made the way a peer makes it; returns the entry id (0 refused).
    uint32_t AddEntry(const std::string& sName)
    {
        Bytes b = J4(App::kAddToPlaylist, 0, 123);
        PutName(b, 3, sName);
        b[120] = 1;   // append
        const Bytes r = Send(b);
        return r.size() == 16 && r[2] == App::kJ4Done ? GetLe32(&r[3]) : 0;
    }
    std::string PlaylistNames(void) const
    {
        std::string s;
        for (int i = 0; const CPlaylistEntry* p = g_PlaylistManager.GetEntry(i); ++i)
            s += std::string(i ? " " : "") + p->m_szName;
        return s;
    }

    CReplyRecorder m_Lower;
    CZ40ApplicationLayer m_App;
};

}  // namespace z40app
