// tests/platform/net/nx_http_server_test.cpp: the HTTP server over real loopback sockets: Basic
// authentication accepted and refused (401 with the realm), the notify hook's view of a request
// (type, path, query, content) and its own answers, files served through the file calls (404,
// HEAD, no calls installed), malformed (400), over-long (413) and slow (408) requests refused
// while the rest of the system runs on, and a stop that ends a request in progress.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "platform/host/net_host.h"
#include "platform/net/nx_base64.h"
#include "platform/net/nx_http_server.h"
#include "tests/platform/net/loopback_client.h"
#include "tests/platform/net/test_ip.h"
#include "tests/platform/rtos/kernel_fixture.h"

using nettest::CTcpClient;
using nettest::WaitOnCpu;
using rtos_test::CKernelTest;

namespace {

constexpr UINT kBodyPriority = 20;   // less urgent than the server
// In ticks; the slow-request test divides by it to get the wake-ups it expects.
constexpr ULONG kTickerPeriod = 10;

nettest::CTestIp<32 * 1600> s_net;
alignas(16) uint8_t s_aServerStack[4096];
NX_HTTP_SERVER s_server;

// What the hooks do, set by each test before the kernel starts.
struct CHooks {
    // SetUp restores these defaults, so a test changes only what it needs, and does so before
    // StartServer or through OnCpu once the server runs.
    UINT m_nAuthentication = NX_HTTP_BASIC_AUTHENTICATE;
    CHAR m_aName[16] = "Admin";
    CHAR m_aPassword[16] = "s3cret";
    CHAR m_aRealm[16] = "J4http";
    // What RequestNotify returns for every resource but "/hook".
    UINT m_nNotify = NX_SUCCESS;
    std::string m_sSeen;   // what the notify hook saw, written on the CPU
} s_hooks;

// Hands out pointers into s_hooks, not copies, so the texts must stay in place while the server
// compares them; s_hooks is static for that. The hook does not look at the request: the returned
// value decides whether credentials are demanded at all.
UINT AuthenticationCheck(NX_HTTP_SERVER*, UINT, CHAR*, CHAR** ppName, CHAR** ppPassword, CHAR** ppRealm)
{
    *ppName = s_hooks.m_aName;
    *ppPassword = s_hooks.m_aPassword;
    *ppRealm = s_hooks.m_aRealm;
    return s_hooks.m_nAuthentication;
}

// Turns the request into one line of text for Seen: type, path, then length and content if there
// is any, then each query. A GET of "/hook" gives "1 /hook", as type 1 is a GET and 2 a POST.
UINT RequestNotify(NX_HTTP_SERVER* pServer, UINT nType, CHAR* pResource, NX_PACKET* pPacket)
{
    std::string sSeen = std::to_string(nType) + " " + pResource;
    ULONG nLength = 0;
    // Fails for a request without content, which leaves the length and content out of the text.
    if (nx_http_server_content_length_get(pPacket, &nLength) == NX_SUCCESS) {
        // One byte more than is asked for below, so the array keeps a final NUL. The text is built
        // from nActual instead, so a NUL inside the content would not cut it.
        CHAR aContent[351] = {};
        UINT nActual = 0;
        (void)nx_http_server_content_get(pServer, pPacket, 0, aContent, 350, &nActual);
        sSeen += " length=" + std::to_string(nLength) + " content=" + std::string(aContent, nActual);
    }
    // Small on purpose of the test: 7 characters and a NUL fit, so a longer query is seen cut,
    // "long=123456789" as "long=12". The loop ends at the first index that has no query.
    CHAR aQuery[8];
    for (UINT i = 0; nx_http_server_query_get(pServer, pPacket, i, aQuery, sizeof aQuery) == NX_SUCCESS; ++i)
        sSeen += " q" + std::to_string(i) + "=" + aQuery;
    // Stored before the hook answers, so a client that has the answer finds the text of its own
    // request in Seen.
    s_hooks.m_sSeen = sSeen;
    if (strcmp(pResource, "/hook") == 0) {
        (void)nx_http_server_callback_generate_response_header(pServer, 200, 5, "text/plain");
        (void)nx_http_server_callback_data_send(pServer, "hook!", 5);
        // Tells the server that the response has been sent, so it serves no file for this path.
        // The 5 announced in the header must match the bytes sent.
        return NX_HTTP_CALLBACK_COMPLETED;
    }
    return s_hooks.m_nNotify;
}

// The firmware's files, in memory.
const std::map<std::string, std::string> kFiles = {{"/index.html", "<html>sign</html>"},
                                                   {"/big.xml", std::string(5000, 'x') + "end"}};
// An open file: the text it reads and the offset of the next byte. The text belongs to kFiles,
// which is constant, so the pointer stays valid and closing has nothing to free.
struct CFile {
    const std::string* m_pText;
    size_t m_nAt;
};
// FileOpen writes a CFile straight into the storage the server passes, so a larger object would
// overrun it.
static_assert(sizeof(CFile) <= kNxHttpFileObjectSize, "the file object fits the server's");

// An unknown name returns 4 and leaves *pSize untouched; the server answers such a request with
// 404.
UINT FileSize(VOID*, const CHAR* pName, ULONG* pSize)
{
    const auto it = kFiles.find(pName);
    if (it == kFiles.end())
        return 4;
    *pSize = ULONG(it->second.size());
    return 0;
}
UINT FileOpen(VOID*, VOID* pFile, const CHAR* pName)
{
    const auto it = kFiles.find(pName);
    if (it == kFiles.end())
        return 4;
    *static_cast<CFile*>(pFile) = {&it->second, 0};
    return 0;
}
// Copies at most what is left and moves the offset on. For the 5003 bytes of "/big.xml", reads of
// 2000 give 2000, 2000, 1003 and then 0; the end is reported through *pActual, while the return
// value stays 0.
UINT FileRead(VOID* pFile, VOID* pBuffer, ULONG nSize, ULONG* pActual)
{
    CFile* p = static_cast<CFile*>(pFile);
    const size_t n = std::min<size_t>(nSize, p->m_pText->size() - p->m_nAt);
    memcpy(pBuffer, p->m_pText->data() + p->m_nAt, n);
    p->m_nAt += n;
    *pActual = ULONG(n);
    return 0;
}
UINT FileClose(VOID*) { return 0; }
// The members are filled by position, so the order must follow the structure: size, open, read,
// close.
const NX_HTTP_FILE_CALLS kFileCalls = {&FileSize, &FileOpen, &FileRead, &FileClose};

// Builds the whole header line with its line end, so a test can put it directly before the blank
// line.
std::string Basic(const std::string& sPair)
{
    return "Authorization: Basic " + NxBase64Encode(sPair.data(), sPair.size()) + "\r\n";
}

// Without a line end find returns npos and the whole text comes back, so an empty response gives
// an empty status and fails the comparison.
std::string StatusOf(const std::string& sResponse) { return sResponse.substr(0, sResponse.find("\r\n")); }
// A response without a blank line gives an empty body, just as a real empty body does; tests that
// expect one therefore check the status too.
std::string BodyOf(const std::string& sResponse)
{
    const size_t n = sResponse.find("\r\n\r\n");
    return n == std::string::npos ? "" : sResponse.substr(n + 4);
}

class NxHttpServerTest : public CKernelTest {
protected:
    void SetUp() override
    {
        // The hooks are static and outlive a test, so settings and the seen text of the previous
        // one are cleared here, before the server exists.
        s_hooks = CHooks();
        ASSERT_EQ(1, NetHostStart("127.0.0.1", m_nOffset));
    }
    void TearDown() override
    {
        // Held first, so that no relisten opens the port again after the host's sockets closed.
        rtos_test::OnCpu([] { (void)tx_thread_suspend(&s_server.m_thread); });
        NetHostShutdown();
        CKernelTest::TearDown();
    }
    // The IP instance and the started server (with or without file calls); a ticker thread
    // counts its wake-ups, to show the rest of the system runs while the server waits.
    void StartServer(bool bFiles = true)
    {
        Start({{kBodyPriority,
                [] {
                    for (;;) {
                        (void)tx_thread_sleep(kTickerPeriod);
                        ++s_nTicks;
                    }
                }}},
              rtos_test::EMode::Manual, [bFiles] {
                  // Reset for each start because the counter is static and keeps the last test's
                  // value.
                  s_nTicks = 0;
                  s_net.Create(IP_ADDRESS(127, 0, 0, 1), 0xFF000000);
                  ASSERT_EQ(NX_SUCCESS, nx_tcp_enable(&s_net.m_Ip));
                  ASSERT_EQ(NX_SUCCESS, nx_http_server_create(&s_server, "J4 HTTP Server", &s_net.m_Ip, nullptr,
                                                              s_aServerStack, sizeof s_aServerStack, &s_net.m_Pool,
                                                              &AuthenticationCheck, &RequestNotify));
                  // Installed before the start, so that the first request already finds them.
                  if (bFiles) {
                      ASSERT_EQ(NX_SUCCESS, nx_http_server_file_calls_set(&s_server, &kFileCalls));
                  }
                  ASSERT_EQ(NX_SUCCESS, nx_http_server_start(&s_server));
              });
    }
    // Sends sRequest on a new connection and returns all the server sends until it closes.
    std::string Exchange(const std::string& sRequest)
    {
        CTcpClient client;
        EXPECT_TRUE(client.Connect(HttpPort()));
        client.Send(sRequest);
        return client.Receive(1 << 20);
    }
    // The host moves the server's port by the offset given to NetHostStart, so clients must add
    // the same offset.
    int HttpPort() const { return int(NX_HTTP_SERVER_PORT) + m_nOffset; }
    static std::string Seen()
    {
        std::string s;
        // The copy is made on the CPU, where the hook writes the text, so the two cannot overlap.
        rtos_test::OnCpu([&s] { s = s_hooks.m_sSeen; });
        return s;
    }

    // Static because the ticker's lambda captures nothing.
    static inline ULONG s_nTicks = 0;
    const int m_nOffset = nettest::TestPortOffset();
};

TEST_F(NxHttpServerTest, BasicCredentialsAreCheckedAgainstTheHooksNameAndPassword)
{
    StartServer();
    const std::string kUnauthorized = "HTTP/1.0 401 Unauthorized";
    struct {
        const char* m_pWhat;
        std::string m_sHeaders;
        std::string m_sStatus;
    } const aCases[] = {
        {"no credentials", "", kUnauthorized},
        {"the right pair", Basic("Admin:s3cret"), "HTTP/1.0 200 OK"},
        {"the scheme in lower case", "authorization: basic " + NxBase64Encode("Admin:s3cret", 12) + "\r\n",
         "HTTP/1.0 200 OK"},
        {"a wrong password", Basic("Admin:secret"), kUnauthorized},
        {"a wrong name", Basic("admin:s3cret"), kUnauthorized},
        {"the password alone", Basic("s3cret"), kUnauthorized},
        {"an empty token", "Authorization: Basic \r\n", kUnauthorized},
        {"the pair unencoded", "Authorization: Basic Admin:s3cret\r\n", kUnauthorized},
        {"another scheme", "Authorization: Digest " + NxBase64Encode("Admin:s3cret", 12) + "\r\n", kUnauthorized},
    };
    // Each case is a full exchange on its own connection. A refusal must name the realm the hook
    // gave, and an accepted request must bring the file, not just a 200.
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.m_pWhat);
        const std::string sResponse = Exchange("GET /index.html HTTP/1.0\r\n" + c.m_sHeaders + "\r\n");
        EXPECT_EQ(c.m_sStatus, StatusOf(sResponse));
        if (c.m_sStatus == kUnauthorized) {
            EXPECT_NE(std::string::npos, sResponse.find("\r\nWWW-Authenticate: Basic realm=\"J4http\"\r\n"));
        } else {
            EXPECT_EQ("<html>sign</html>", BodyOf(sResponse));
        }
    }
    // Seven of the nine cases are refused; the right pair and the scheme in lower case are not.
    // The counter belongs to the server thread, so it is waited for on the CPU.
    EXPECT_TRUE(WaitOnCpu([] { return s_server.nx_http_server_unauthorized_requests == 7; }));
}

TEST_F(NxHttpServerTest, WithoutAuthenticationEveryRequestGoesThrough)
{
    s_hooks.m_nAuthentication = NX_HTTP_DONT_AUTHENTICATE;
    StartServer();
    const std::string sResponse = Exchange("GET /index.html HTTP/1.0\r\n\r\n");
    EXPECT_EQ("HTTP/1.0 200 OK", StatusOf(sResponse));
    // 17 is the length of "<html>sign</html>": 6 and 7 for the tags and 4 for the word.
    EXPECT_NE(std::string::npos, sResponse.find("\r\nContent-Type: text/html\r\nContent-Length: 17\r\n\r\n"));
}

TEST_F(NxHttpServerTest, TheNotifyHookSeesTheRequestAndMayAnswerItself)
{
    StartServer();
    const std::string sAuth = Basic("Admin:s3cret");
    // A POST's content, its length and the query, as the hook reads them.
    std::string sResponse = Exchange("POST /index.html?a=1&bb=22&long=123456789 HTTP/1.0\r\n" + sAuth +
                                     "Content-Length: 11\r\n\r\nname=value!");
    EXPECT_EQ("HTTP/1.0 200 OK", StatusOf(sResponse));
    // The query is split from the path and numbered from 0. The third part is cut to the 7
    // characters that the hook's buffer holds.
    EXPECT_EQ("2 /index.html length=11 content=name=value! q0=a=1 q1=bb=22 q2=long=12", Seen());
    // The hook's own answer replaces the file.
    sResponse = Exchange("GET /hook HTTP/1.0\r\n" + sAuth + "\r\n");
    EXPECT_EQ("HTTP/1.0 200 OK", StatusOf(sResponse));
    EXPECT_EQ("hook!", BodyOf(sResponse));
    EXPECT_EQ("1 /hook", Seen());
    // A content that came in pieces, with bytes after it that are not the request's.
    {
        CTcpClient client;
        ASSERT_TRUE(client.Connect(HttpPort()));
        // Two of the six announced bytes go out with the head, so the server has to wait for the
        // rest.
        client.Send("POST /index.html HTTP/1.0\r\n" + sAuth + "Content-Length: 6\r\n\r\nab");
        ASSERT_TRUE(WaitOnCpu([] { return s_server.nx_http_server_requests == 2; }));
        // "cdef" completes the content; "XYZ" lies beyond the announced length and must not reach
        // the hook.
        client.Send("cdefXYZ");
        EXPECT_EQ("HTTP/1.0 200 OK", StatusOf(client.Receive(1 << 20)));
    }
    EXPECT_EQ("2 /index.html length=6 content=abcdef", Seen());
    // A hook's failure is the server's error.
    rtos_test::OnCpu([] { s_hooks.m_nNotify = NX_HTTP_ERROR; });
    // The file exists and the credentials are right, so the 500 comes from the hook's result
    // alone.
    EXPECT_EQ("HTTP/1.0 500 Internal Server Error", StatusOf(Exchange("GET /index.html HTTP/1.0\r\n" + sAuth + "\r\n")));
}

TEST_F(NxHttpServerTest, FilesAreServedThroughTheFileCalls)
{
    s_hooks.m_nAuthentication = NX_HTTP_DONT_AUTHENTICATE;
    StartServer();
    struct {
        const char* m_pRequest;
        const char* m_pStatus;
        std::string m_sBody;
    } const aCases[] = {
        {"GET /big.xml HTTP/1.0", "HTTP/1.0 200 OK", kFiles.at("/big.xml")},
        {"HEAD /index.html HTTP/1.0", "HTTP/1.0 200 OK", ""},
        {"GET /missing.html HTTP/1.0", "HTTP/1.0 404 Not Found", "<HTML><BODY>404 Not Found</BODY></HTML>\r\n"},
        {"PUT /index.html HTTP/1.0", "HTTP/1.0 501 Not Implemented", "<HTML><BODY>501 Not Implemented</BODY></HTML>\r\n"},
        {"DELETE /index.html HTTP/1.1", "HTTP/1.0 501 Not Implemented",
         "<HTML><BODY>501 Not Implemented</BODY></HTML>\r\n"},
    };
    // HEAD succeeds with no body. PUT and DELETE get 501 even for a file that exists, and a
    // request in HTTP/1.1 is answered as HTTP/1.0. The large file ends in "end", so a lost last
    // piece would show.
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.m_pRequest);
        const std::string sResponse = Exchange(std::string(c.m_pRequest) + "\r\n\r\n");
        EXPECT_EQ(c.m_pStatus, StatusOf(sResponse));
        EXPECT_EQ(c.m_sBody, BodyOf(sResponse));
    }
    EXPECT_NE(std::string::npos, Exchange("GET /big.xml HTTP/1.0\r\n\r\n").find("Content-Type: text/xml\r\n"));
}

TEST_F(NxHttpServerTest, WithoutFileCallsEveryFileIsNotFound)
{
    s_hooks.m_nAuthentication = NX_HTTP_DONT_AUTHENTICATE;
    StartServer(false);
    // The same request brings the file in the other tests; only the absence of the file calls
    // makes it a 404.
    EXPECT_EQ("HTTP/1.0 404 Not Found", StatusOf(Exchange("GET /index.html HTTP/1.0\r\n\r\n")));
}

TEST_F(NxHttpServerTest, MalformedAndOverLongRequestsAreRefused)
{
    StartServer();
    const std::string kBad = "HTTP/1.0 400 Bad Request", kLong = "HTTP/1.0 413 Request Entity Too Large";
    // None of these requests carries credentials although the hook demands them, so a 400 or 413
    // in place of a 401 shows that the form is checked first. The ten-digit length is 4294967297,
    // which would wrap to 1 in 32 bits and pass as a small content. The line with the NUL is built
    // with its length of 21, as the literal would otherwise end at the NUL.
    struct {
        const char* m_pWhat;
        std::string m_sRequest;
        std::string m_sStatus;
    } const aCases[] = {
        {"no request line", "\r\n\r\n", kBad},
        {"garbage", "\x16\x03\x01 hello\r\n\r\n", kBad},
        {"no version", "GET /index.html\r\n\r\n", kBad},
        {"a bad version", "GET /index.html HTTP/one\r\n\r\n", kBad},
        {"no leading slash", "GET index.html HTTP/1.0\r\n\r\n", kBad},
        {"an unknown method", "BREW /pot HTTP/1.0\r\n\r\n", kBad},
        {"a header without a colon", "GET / HTTP/1.0\r\nJust text\r\n\r\n", kBad},
        {"a length that is no number", "POST / HTTP/1.0\r\nContent-Length: 12a\r\n\r\n", kBad},
        {"a negative length", "POST / HTTP/1.0\r\nContent-Length: -1\r\n\r\n", kBad},
        {"two lengths that disagree", "POST / HTTP/1.0\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", kBad},
        {"a NUL in the line", std::string("GET /a\0b HTTP/1.0\r\n\r\n", 21), kBad},
        {"a head without end", "GET / HTTP/1.0\r\nX: " + std::string(kNxHttpMaxHeadBytes, 'a'), kLong},
        {"a path too long", "GET /" + std::string(kNxHttpMaxResourceSize, 'p') + " HTTP/1.0\r\n\r\n", kLong},
        {"a content too long", "POST / HTTP/1.0\r\nContent-Length: " + std::to_string(kNxHttpMaxContentBytes + 1) +
                                   "\r\n\r\n",
         kLong},
        {"a length of ten digits", "POST / HTTP/1.0\r\nContent-Length: 4294967297\r\n\r\n", kLong},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.m_pWhat);
        // The test does not advance the clock, so the head without end must be refused for its
        // size and not by the timeout.
        EXPECT_EQ(c.m_sStatus, StatusOf(Exchange(c.m_sRequest)));
    }
    EXPECT_EQ("", Seen());   // no malformed request reached the hooks
    // The server still answers.
    EXPECT_EQ("HTTP/1.0 200 OK", StatusOf(Exchange("GET /index.html HTTP/1.0\r\n" + Basic("Admin:s3cret") + "\r\n")));
}

TEST_F(NxHttpServerTest, ASlowRequestTimesOutWhileTheRestRunsOn)
{
    StartServer();
    CTcpClient slow;
    ASSERT_TRUE(slow.Connect(HttpPort()));
    // Makes sure the server's socket holds the slow client before the other one connects;
    // otherwise the second could be served first.
    ASSERT_TRUE(WaitOnCpu([] { return s_server.m_socket.nx_tcp_socket_state == NX_TCP_ESTABLISHED; }));
    slow.Send("GET /index.html HTTP/1.0\r\n");   // the head never ends
    CTcpClient next;
    ASSERT_TRUE(next.Connect(HttpPort()));
    next.Send("GET /index.html HTTP/1.0\r\n" + Basic("Admin:s3cret") + "\r\n");
    // One tick before the limit nothing may have been sent to the slow client, which the short
    // read below checks.
    TxHostAdvance(kNxHttpRequestTicks - 1);
    EXPECT_EQ("", slow.Receive(1, 50));
    // The division rounds down, as the ticker counts only full periods: 999 ticks, for example,
    // would give 99 wake-ups.
    EXPECT_EQ(ULONG((kNxHttpRequestTicks - 1) / kTickerPeriod), s_nTicks);   // the ticker ran meanwhile
    TxHostAdvance(1);
    EXPECT_EQ("HTTP/1.0 408 Request Timeout", StatusOf(slow.Receive(1 << 20)));
    EXPECT_EQ("HTTP/1.0 200 OK", StatusOf(next.Receive(1 << 20)));   // the queued one is served next
    // Only the slow request counts as timed out, although the queued client was connected during
    // the whole wait.
    EXPECT_TRUE(WaitOnCpu([] { return s_server.nx_http_server_timeouts == 1; }));
}

TEST_F(NxHttpServerTest, AStopEndsTheRequestInProgressAndAStartServesAgain)
{
    s_hooks.m_nAuthentication = NX_HTTP_DONT_AUTHENTICATE;
    StartServer();
    CTcpClient slow;
    ASSERT_TRUE(slow.Connect(HttpPort()));
    // Not even a full request line, so the server is still reading when the stop comes.
    slow.Send("GET /");
    ASSERT_TRUE(WaitOnCpu([] { return s_server.m_socket.nx_tcp_socket_state == NX_TCP_ESTABLISHED; }));
    // The stop and the start come from a thread more urgent than the server's: the stop waits.
    static TX_THREAD s_controller;
    // The stack and the result are static, like the thread's control block, because the thread's
    // entry captures nothing and the kernel goes on using them after OnCpu returns.
    static uint8_t s_aStack[2048];
    static std::string s_sResults;
    // Static storage keeps the last run's text, which would satisfy fnDone at once if the test
    // were repeated.
    s_sResults.clear();
    rtos_test::OnCpu([] {
        (void)tx_thread_create(
            &s_controller, "controller",
            [](ULONG) {
                // Written in two steps, so fnDone looks for "start": that word appears only once
                // both calls have returned.
                s_sResults = "stop=" + std::to_string(nx_http_server_stop(&s_server));
                s_sResults += " start=" + std::to_string(nx_http_server_start(&s_server));
            },
            0, s_aStack, sizeof s_aStack, 5, 5, TX_NO_TIME_SLICE, TX_AUTO_START);
    });
    // A server thread that was not waiting at the abort is aborted again a tick later.
    const auto fnDone = [] { return s_sResults.find("start") != std::string::npos; };
    // Gives the controller a short wait first and moves the clock only if it is not done, at most
    // three ticks.
    for (int nTick = 0; nTick < 3 && !WaitOnCpu(fnDone, 100); ++nTick)
        TxHostAdvance(1);
    ASSERT_TRUE(WaitOnCpu(fnDone));
    EXPECT_EQ("stop=0 start=0", s_sResults);
    // The unfinished request gets no chance to complete: the stop closes its connection.
    EXPECT_TRUE(slow.WaitClosed());
    // The file is served again without another call to set the file calls, so a stop leaves the
    // server's set-up in place.
    EXPECT_EQ("HTTP/1.0 200 OK", StatusOf(Exchange("GET /index.html HTTP/1.0\r\n\r\n")));
}

}  // namespace
