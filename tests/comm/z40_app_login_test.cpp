// tests/comm/z40_app_login_test.cpp: mirrors comm/Z40Login.cpp: the proof each login method
// takes, the password's layout, the codes for a zero time-out and a logout, the time-out of
// "Authentication_Timer" on virtual time, and a new session forgetting the login.
#include <gtest/gtest.h>
#include <md5.h>

#include <functional>
#include <string>

#include "platform/rtos/tx_host.h"
#include "tests/comm/z40_app_fixture.h"
#include "tests/support/log_reader.h"

namespace z40app {
namespace {

// The 40-byte proof a peer builds: each character one UTF-16LE code unit, zero-filled.
Bytes Layout(const std::u16string& sPassword)
{
    Bytes b(40, 0);
    for (size_t i = 0; i < sPassword.size() && i < 20; ++i)
        PutLe16(&b[2 * i], uint16_t(sPassword[i]));
    return b;
}

Bytes Digest(const Bytes& data)
{
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, data.data(), data.size());
    Bytes d(16);
    MD5Final(d.data(), &context);
    return d;
}

// A login request: method, time-out in seconds, the proof from byte 5.
Bytes Login(uint8_t nMethod, uint16_t nSeconds, const Bytes& proof)
{
    Bytes b = J4(App::kAuthenticate, nMethod, 5);
    PutLe16(&b[3], nSeconds);
    for (uint8_t nByte : proof)   // byte by byte: GCC 12 misreads a range insert's bounds here
        b.push_back(nByte);
    return b;
}

class Z40AppLoginTest : public CZ40AppTest {
protected:
    void SetUp() override
    {
        CZ40AppTest::SetUp();
        g_Enet.SetAuthentication(true);
        g_Enet.SetWebPassword("secret");
        m_App.ResetSession();
    }
    void TearDown() override
    {
        g_Enet.SetAuthentication(false);
        g_Enet.SetWebPassword("");
        CZ40AppTest::TearDown();
    }
    bool LoggedIn(void) const { return m_App.GetAccess() != 0; }
};

TEST(Z40AppMd5, DigestsTheReferenceVectors)
{
    struct Case { std::string text; const char* hex; };
    const Case kCases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        uint8_t aDigest[16];
        App::MD5_H(aDigest, reinterpret_cast<const uint8_t*>(c.text.data()), uint32_t(c.text.size()));
        char aHex[33];
        for (int i = 0; i < 16; ++i)
            std::snprintf(&aHex[2 * i], 3, "%02x", aDigest[i]);
        EXPECT_STREQ(c.hex, aHex);
    }
}

TEST_F(Z40AppLoginTest, EachMethodTakesItsProof)
{
    const Bytes layout = Layout(u"secret");
    const Bytes digest = Digest(layout);
    Bytes wrong = layout;
    wrong[0] ^= 1;
    struct Case { const char* name; Bytes request; uint8_t code; bool loggedIn; };
    const Case kCases[] = {
        {"digest", Login(1, 30, digest), App::kJ4Done, true},
        {"digest of another password", Login(1, 30, Digest(wrong)), App::kJ4LoginRefused, false},
        {"digest cut short", Login(1, 30, Bytes(digest.begin(), digest.begin() + 15)),
         App::kJ4LoginRefused, false},
        {"digest, zero time-out", Login(1, 0, digest), App::kJ4ZeroTimeout, false},
        {"plain layout", Login(0, 30, layout), App::kJ4Done, true},
        {"plain layout, other method", Login(7, 30, layout), App::kJ4Done, true},
        {"plain, wrong", Login(0, 30, wrong), App::kJ4LoginRefused, false},
        {"plain, text only", Login(0, 30, Bytes{'s', 'e', 'c', 'r', 'e', 't'}), App::kJ4LoginRefused, false},
        {"plain, zero time-out", Login(0, 0, layout), App::kJ4ZeroTimeout, false},
        {"method 2", Login(2, 30, layout), App::kJ4LoginRefused, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        m_App.ResetSession();
        EXPECT_EQ(J4Reply(App::kAuthenticate, c.code), Send(c.request));
        EXPECT_EQ(c.loggedIn, LoggedIn());
    }
}

TEST_F(Z40AppLoginTest, PasswordsAreLaidOutAsUtf16CodeUnits)
{
    struct Case { const char* utf8; std::u16string units; };
    const Case kCases[] = {
        {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
        {"\xE2\x82\xAC" "5", u"\u20AC5"},
        {"abcdefghijklmnopqrstuvwxyz", u"abcdefghijklmnopqrst"},   // 20 characters at most
        {"", u""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.utf8);
        g_Enet.SetWebPassword(c.utf8);
        m_App.ResetSession();
        EXPECT_EQ(J4Reply(App::kAuthenticate, App::kJ4Done), Send(Login(1, 10, Digest(Layout(c.units)))));
    }
}

TEST_F(Z40AppLoginTest, FailedLoginsAreLoggedWithoutThePassword)
{
    Bytes guess(40, 0);
    std::memcpy(guess.data(), "hunter2", 7);
    EXPECT_EQ(J4Reply(App::kAuthenticate, App::kJ4LoginRefused), Send(Login(0, 30, guess)));
    EXPECT_EQ(1, CountLogEntries(logcode::kNetworkError, "Z40 login refused"));
    const std::string sLog = ReadLogText();
    EXPECT_EQ(std::string::npos, sLog.find("secret"));
    EXPECT_EQ(std::string::npos, sLog.find("hunter2"));
}

TEST_F(Z40AppLoginTest, LogoutClosesTheLogin)
{
    ASSERT_EQ(J4Reply(App::kAuthenticate, App::kJ4Done), Send(Login(1, 30, Digest(Layout(u"secret")))));
    EXPECT_EQ(128u, Send(Bytes{2}).size());
    EXPECT_EQ(J4Reply(App::kCloseAuthentication, App::kJ4Done), Send(J4(App::kCloseAuthentication)));
    EXPECT_FALSE(LoggedIn());
    EXPECT_EQ(Bytes{}, Send(Bytes{2}));
}

TEST_F(Z40AppLoginTest, WithoutTheRuleLoginAndLogoutChangeNothing)
{
    g_Enet.SetAuthentication(false);
    m_App.ResetSession();
    for (const Bytes& b : {Login(1, 30, Bytes(16, 0)), J4(App::kCloseAuthentication), Login(2, 0, Bytes{})}) {
        SCOPED_TRACE(int(b[1]));
        EXPECT_EQ(J4Reply(b[1], App::kJ4Done), Send(b));
        EXPECT_TRUE(LoggedIn());
    }
    EXPECT_EQ(128u, Send(Bytes{2}).size());
    EXPECT_EQ(0u, m_App.GetLoginTimeout());
}

TEST_F(Z40AppLoginTest, ANewSessionForgetsTheLogin)
{
    ASSERT_EQ(J4Reply(App::kAuthenticate, App::kJ4Done), Send(Login(0, 30, Layout(u"secret"))));
    m_App.ResetSession();
    EXPECT_FALSE(LoggedIn());
    EXPECT_EQ((Bytes{0x80, 0x19, 0x17, 0, 0, 0, 0, 0}), Send(J4(App::kGetRunningMsgName)));
}

// The login's time-out runs on the RTOS timer: a kernel on virtual time that the test moves, the
// payloads handed up on the CPU.
class Z40AppLoginTimeoutTest : public Z40AppLoginTest {
protected:
    void SetUp() override
    {
        Z40AppLoginTest::SetUp();
        TxHostStart(TxHostOptions(), [](void*) {});
        TxHostWaitIdle();
    }
    void TearDown() override
    {
        TxHostStop();
        Z40AppLoginTest::TearDown();
    }
    static void OnCpu(const std::function<void()>& fn)
    {
        TxHostCallInInterrupt([](void* p) { (*static_cast<const std::function<void()>*>(p))(); },
                              const_cast<std::function<void()>*>(&fn));
    }
    Bytes SendOnCpu(const Bytes& payload)
    {
        Bytes reply;
        OnCpu([&] { reply = Send(payload); });
        return reply;
    }
    static void Seconds(ULONG n) { TxHostAdvance(n * TX_TIMER_TICKS_PER_SECOND); }
};

TEST_F(Z40AppLoginTimeoutTest, J4CommandsKeepTheLoginOpenLegacyOnesDoNot)
{
    ASSERT_EQ(J4Reply(App::kAuthenticate, App::kJ4Done), SendOnCpu(Login(1, 30, Digest(Layout(u"secret")))));
    EXPECT_EQ(3000u, m_App.GetLoginTimeout());
    for (int i = 0; i < 4; ++i) {   // 80 s in all, never 30 s without a J4 command
        Seconds(20);
        ASSERT_TRUE(LoggedIn()) << i;
        EXPECT_EQ(128u, SendOnCpu(J4(App::kGetRunningMsgName)).size());
    }
    Seconds(20);
    EXPECT_EQ(128u, SendOnCpu(Bytes{2}).size());   // legacy: heard, but the timer runs on
    Seconds(9);
    EXPECT_TRUE(LoggedIn());
    Seconds(2);
    EXPECT_FALSE(LoggedIn());
    EXPECT_EQ(Bytes{}, SendOnCpu(Bytes{2}));
    EXPECT_EQ((Bytes{0x80, 0x19, 0x17, 0, 0, 0, 0, 0}), SendOnCpu(J4(App::kGetRunningMsgName)));
    // The next login opens it again, with its own time-out.
    ASSERT_EQ(J4Reply(App::kAuthenticate, App::kJ4Done), SendOnCpu(Login(0, 5, Layout(u"secret"))));
    Seconds(4);
    EXPECT_TRUE(LoggedIn());
    Seconds(2);
    EXPECT_FALSE(LoggedIn());
}

TEST_F(Z40AppLoginTimeoutTest, ANewSessionStopsTheTimer)
{
    // A login while the rule is on, then the session of a peer the rule no longer guards: its
    // access must not be closed by the previous peer's timer.
    ASSERT_EQ(J4Reply(App::kAuthenticate, App::kJ4Done), SendOnCpu(Login(0, 5, Layout(u"secret"))));
    g_Enet.SetAuthentication(false);
    OnCpu([this] { m_App.ResetSession(); });
    EXPECT_EQ(0u, m_App.GetLoginTimeout());
    EXPECT_EQ(128u, SendOnCpu(J4(App::kGetRunningMsgName)).size());
    Seconds(10);
    EXPECT_TRUE(LoggedIn());
}

TEST_F(Z40AppLoginTimeoutTest, ALinkWhoseRuleWasSwitchedOffStaysOpen)
{
    ASSERT_EQ(J4Reply(App::kAuthenticate, App::kJ4Done), SendOnCpu(Login(0, 5, Layout(u"secret"))));
    g_Enet.SetAuthentication(false);   // the serial link has no new session to reopen it
    Seconds(10);
    EXPECT_TRUE(LoggedIn());
    EXPECT_EQ(128u, SendOnCpu(Bytes{2}).size());
}

}  // namespace
}  // namespace z40app
