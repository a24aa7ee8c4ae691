// tests/platform/net/nx_http_client_test.cpp: the HTTP client against an HTTP responder on
// loopback: the dynamic-DNS update's request bytes and its result text whatever the status line,
// a GET's body read packet by packet within the Content-Length and the receive window, and the
// answers it refuses (garbage, a head too long, a close before the head, silence, no server).
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/host/net_host.h"
#include "platform/net/nx_base64.h"
#include "platform/net/nx_http_client.h"
#include "tests/platform/net/loopback_client.h"
#include "tests/platform/net/test_ip.h"
#include "tests/platform/rtos/kernel_fixture.h"

using nettest::WaitOnCpu;
using rtos_test::CKernelTest;

namespace {

// An HTTP responder on loopback: for each connection it reads the request (up to its blank line
// and the Content-Length's bytes), records it, sends the next scripted answer and closes (or,
// for an answer of kSilence, keeps the connection open without a word).
class CResponder {
public:
    // A marker for Script, compared by its text in Serve and never put on the wire.
    static constexpr const char* kSilence = "<silence>";
    CResponder()
    {
        m_nFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = nettest::Loopback(0);
        (void)bind(m_nFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        (void)listen(m_nFd, 4);
        m_nPort = nettest::LocalPort(m_nFd);
        // The thread starts last because Serve polls m_nFd at once, so the socket must already be
        // bound and listening.
        m_thread = std::thread([this] { Serve(); });
    }
    CResponder(const CResponder&) = delete;
    CResponder& operator=(const CResponder&) = delete;
    // The order matters: the flag ends Serve's loop, the join waits until the thread has left it,
    // and only then is the listening socket closed. Closed earlier, the descriptor number could be
    // reused while Serve still polls it.
    ~CResponder()
    {
        m_bStop = true;
        m_thread.join();
        close(m_nFd);
    }
    int Port() const { return m_nPort; }
    // Answers are used first in, first out, one for each connection, so a test scripts them in the
    // order of its requests.
    void Script(const std::string& sAnswer)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_aAnswers.push_back(sAnswer);
    }
    // Only the newest request is kept; each connection overwrites the one before it. The copy is
    // taken under the lock because Serve writes on its own thread.
    std::string LastRequest()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sLastRequest;
    }

private:
    void Serve()
    {
        // The one connection held open without an answer, or -1. A second silent answer closes the
        // first, and the last is closed when the loop ends, so no descriptor leaks.
        int nSilent = -1;
        while (!m_bStop) {
            pollfd pfd{m_nFd, POLLIN, 0};
            // The 10 ms limit lets the loop look at m_bStop again even when nobody connects.
            if (poll(&pfd, 1, 10) <= 0)
                continue;
            const int nConn = accept(m_nFd, nullptr, nullptr);
            if (nConn < 0)
                continue;
            const std::string sRequest = ReadRequest(nConn);
            // Stays empty when nothing is scripted: the client then sees the connection close
            // without a byte.
            std::string sAnswer;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // Recorded before the answer goes out, so a client that has its answer can rely on
                // LastRequest showing that request.
                m_sLastRequest = sRequest;
                if (!m_aAnswers.empty()) {
                    sAnswer = m_aAnswers.front();
                    m_aAnswers.pop_front();
                }
            }
            if (sAnswer == kSilence) {
                if (nSilent >= 0)
                    close(nSilent);
                nSilent = nConn;
                continue;
            }
            (void)send(nConn, sAnswer.data(), sAnswer.size(), MSG_NOSIGNAL);
            // The close also marks the end of the body for the answers that carry no
            // Content-Length.
            close(nConn);
        }
        if (nSilent >= 0)
            close(nSilent);
    }
    static std::string ReadRequest(int nConn) { return nettest::ReadUntil(nConn, &RequestComplete); }
    // Whether s holds the head up to its blank line and the Content-Length's bytes after it.
    static bool RequestComplete(const std::string& s)
    {
        const size_t nEnd = s.find("\r\n\r\n");
        if (nEnd == std::string::npos)
            return false;
        const size_t nLength = s.find("Content-Length: ");
        // The header name with its colon and space is 16 characters, so the number starts at
        // nLength + 16. With a head of 60 bytes including its blank line and a length of 5, the
        // request is complete at 65 bytes; without the header it is complete at 60.
        const size_t nWant = nLength == std::string::npos ? 0 : std::stoul(s.substr(nLength + 16));
        return s.size() >= nEnd + 4 + nWant;
    }

    int m_nFd = -1;
    int m_nPort = 0;
    // Set by the test's thread and read by the responder's, hence atomic.
    std::atomic<bool> m_bStop{false};
    // Guards m_aAnswers and m_sLastRequest, which the test and the responder thread share.
    std::mutex m_mutex;
    std::deque<std::string> m_aAnswers;
    std::string m_sLastRequest;
    std::thread m_thread;
};

// The cases cover each remainder of the length by three: "f" needs two padding signs, "fo" one,
// "foo" none. The bytes above 127 would show a sign extension, and the string with a leading NUL
// is built with its length because a plain literal would end at the NUL.
TEST(NxBase64, CredentialsOfEveryLengthArePadded)
{
    struct {
        std::string m_sPlain;
        const char* m_pEncoded;
    } const aCases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"Admin:", "QWRtaW46"}, {"\xff\xfe", "//4="}, {std::string("\0a", 2), "AGE="},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.m_pEncoded);
        EXPECT_EQ(c.m_pEncoded, NxBase64Encode(c.m_sPlain.data(), c.m_sPlain.size()));
    }
}

constexpr UINT kBodyPriority = 10;
// The receive window given to the client; the body test relies on it being smaller than its
// 2000-byte answer.
constexpr ULONG kWindow = 570;
// In kernel ticks, which the timeout test advances by hand.
constexpr ULONG kWait = 400;
constexpr ULONG kLoopback = IP_ADDRESS(127, 0, 0, 1);
constexpr char kResource[] = "/nic/update?system=dyndns&hostname=sign.example.org&myip=10.1.2.3&wildcard=NOCHG";

nettest::CTestIp<32 * 1600> s_net;
NX_HTTP_CLIENT s_client;

class NxHttpClientTest : public CKernelTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(1, NetHostStart("127.0.0.1", nettest::TestPortOffset()));
        // The responder is a fixture member, so it is already listening on its port here, before
        // any client is created.
        NxHttpClientSetServerPort(UINT(m_responder.Port()));
    }
    void TearDown() override
    {
        NetHostShutdown();
        CKernelTest::TearDown();
        // The port is a setting outside the fixture and would carry over into later tests,
        // including the port 1 that one test sets.
        NxHttpClientSetServerPort(0);
    }
    // The IP instance and the client "J4 DNS Update Client"; fnBody runs as a thread.
    void StartClient(std::function<void()> fnBody)
    {
        // A failed ASSERT_EQ in this lambda returns from the lambda alone: "finished" is then
        // never logged, and the test fails at its check of Ended().
        Start({{kBodyPriority,
                [fnBody] {
                    ASSERT_EQ(NX_SUCCESS, nx_http_client_create(&s_client, "J4 DNS Update Client", &s_net.m_Ip,
                                                                &s_net.m_Pool, kWindow));
                    fnBody();
                    Log("finished");
                }}},
              rtos_test::EMode::Manual, [] {
                  s_net.Create(kLoopback, 0xFF000000);
                  ASSERT_EQ(NX_SUCCESS, nx_tcp_enable(&s_net.m_Ip));
              });
    }
    // The DNS update as the firmware sends it; logs "status=N result=TEXT".
    static void Update(const CHAR* pUser = "user", const CHAR* pPassword = "pass")
    {
        // Filled beforehand so that the log shows what the client wrote: an empty result after an
        // error means the client cleared the buffer, not that it left it alone.
        CHAR aResult[kNxHttpDnsResultSize] = "xxxxx";
        const UINT nStatus = _nxe_http_client_get_start_DNS(&s_client, kLoopback, "members.dyndns.org", kResource,
                                                            nullptr, 0, pUser, pPassword, kWait, aResult);
        Log("status=" + std::to_string(nStatus) + " result=" + aResult);
    }
    // The body runs as a kernel thread, so its log is the sign of its end; tests read the complete
    // log only after this.
    bool Ended() { return WaitOnCpu([&] { return LogText().find("finished") != std::string::npos; }); }

    CResponder m_responder;
};

TEST_F(NxHttpClientTest, TheUpdateSendsItsFixedHeadersAndReadsTheResultWhateverTheStatus)
{
    m_responder.Script("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\ngood 10.1.2.3");
    m_responder.Script("HTTP/1.1 500 Server Error\r\n\r\nnochg 10.1.2.3");
    // The length is given because of the NUL: 15 bytes of status line, 4 of line ends and 5 of
    // body make 24. The result text then stops at the NUL and reads "go".
    m_responder.Script(std::string("HTTP/1.0 200 OK\r\n\r\ngo\0od", 24));
    // A head with no body: the update ends with status 225 and an empty result, although the
    // status line says 200.
    m_responder.Script("HTTP/1.0 200 OK\r\n\r\n");
    StartClient([] {
        Update();
        Update();
        Update(nullptr, nullptr);
        Update();
    });
    ASSERT_TRUE(Ended());
    EXPECT_EQ("status=0 result=good  status=0 result=nochg status=0 result=go status=225 result= finished", LogText());
    // The last request as the update service is sent it (Base64 of "user:pass"), and no
    // Authorization without credentials (the third request).
    EXPECT_EQ(std::string("GET ") + kResource + " HTTP/1.0 \r\nHost: members.dyndns.org\r\n"
                  "Authorization: Basic dXNlcjpwYXNz\r\nUser-Agent: J4 Firmware/3.11 Korvanelle INC\r\n\r\n",
              m_responder.LastRequest());
}

TEST_F(NxHttpClientTest, WithoutCredentialsTheRequestHasNoAuthorization)
{
    m_responder.Script("HTTP/1.0 200 OK\r\n\r\ngood");
    // An empty user name counts as no credentials even though a password is given, so the password
    // is not sent either.
    StartClient([] { Update("", "pass"); });
    ASSERT_TRUE(Ended());
    EXPECT_EQ("status=0 result=good finished", LogText());
    EXPECT_EQ(std::string("GET ") + kResource + " HTTP/1.0 \r\nHost: members.dyndns.org\r\n"
                  "User-Agent: J4 Firmware/3.11 Korvanelle INC\r\n\r\n",
              m_responder.LastRequest());
}

TEST_F(NxHttpClientTest, ABodyIsReadWithinItsLengthAndTheWindow)
{
    const std::string sLong(2000, 'b');
    m_responder.Script("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n12345678");   // more than announced
    m_responder.Script("HTTP/1.0 200 OK\r\n\r\n" + sLong);                          // more than the window
    // The header name differs in case and has no space after its colon, and must still be
    // understood. The 404 makes the start return 242, yet the body can be read.
    m_responder.Script("HTTP/1.0 404 Not Found\r\nContent-length:3\r\n\r\nno!");
    StartClient([] {
        for (int n = 0; n < 3; ++n) {
            const UINT nStart = nx_http_client_get_start(&s_client, kLoopback, "/ip", nullptr, 0, "u", "p", kWait);
            std::string sBody;
            NX_PACKET* p = nullptr;
            UINT nStatus;
            // Each successful call hands over one packet, which this loop must release; the first
            // other status ends the body.
            while ((nStatus = nx_http_client_get_packet(&s_client, &p, kWait)) == NX_SUCCESS) {
                const std::vector<uint8_t> a(p->nx_packet_prepend_ptr, p->nx_packet_prepend_ptr + p->nx_packet_length);
                sBody.append(a.begin(), a.end());
                (void)nx_packet_release(p);
            }
            Log("start=" + std::to_string(nStart) + " code=" + std::to_string(s_client.nx_http_client_status_code) +
                " body=" + std::to_string(sBody.size()) + ":" + sBody.substr(0, 8) + " end=" + std::to_string(nStatus));
            (void)nx_http_client_disconnect(&s_client, 100);
        }
        // After the disconnect no request is open, so asking for a packet gives 244 rather than
        // the 241 that ends a body.
        NX_PACKET* pNone = nullptr;
        Log("again=" + std::to_string(nx_http_client_get_packet(&s_client, &pNone, 1)));
    });
    ASSERT_TRUE(Ended());
    // Of the 8 bytes sent in the first answer only the announced 5 arrive. The second has no
    // length and 2000 bytes, and is cut at the window's 570.
    EXPECT_EQ("start=0 code=200 body=5:12345 end=241 start=0 code=200 body=570:bbbbbbbb end=241 "
              "start=242 code=404 body=3:no! end=241 again=244 finished",
              LogText());
    // A plain GET carries neither Host nor User-Agent, and has no space after the version, unlike
    // the update's request line. "dTpw" is "u:p" in Base64.
    EXPECT_EQ("GET /ip HTTP/1.0\r\nAuthorization: Basic dTpw\r\n\r\n", m_responder.LastRequest());
}

TEST_F(NxHttpClientTest, BadAnswersAreRefused)
{
    m_responder.Script("garbage\r\n\r\n");
    // The status code holds a letter O in place of a zero, so it is not a number.
    m_responder.Script("HTTP/1.0 2O0 OK\r\n\r\ngood");
    // The header's value alone is as long as the limit, so the whole head is sure to exceed it.
    m_responder.Script("HTTP/1.0 200 OK\r\nX: " + std::string(kNxHttpClientMaxHeadBytes, 'x') + "\r\n\r\ngood");
    m_responder.Script("HTTP/1.0 200 OK\r\n");   // closed before the head ended
    m_responder.Script(CResponder::kSilence);
    StartClient([] {
        for (int n = 0; n < 5; ++n)
            Update();
    });
    // The four refusals must come before the test advances the clock: they follow from the answers
    // themselves, not from a timeout.
    ASSERT_TRUE(WaitOnCpu([&] { return LogText().find("status=243 result= status=243 result= status=243 result= "
                                                      "status=243 result=") != std::string::npos; }));
    // One tick short of the limit the silent request must still be waiting; the next tick ends it
    // with 225.
    TxHostAdvance(kWait - 1);
    EXPECT_EQ(std::string::npos, LogText().find("finished"));
    TxHostAdvance(1);
    ASSERT_TRUE(Ended());
    EXPECT_NE(std::string::npos, LogText().find("status=243 result= status=225 result= finished"));   // NX_HTTP_TIMEOUT
}

TEST_F(NxHttpClientTest, NoServerAndBadArgumentsAreErrors)
{
    StartClient([] {
        NxHttpClientSetServerPort(1);   // nothing listens there
        Update();
        // Not initialised, since the calls that get it are expected to be refused and the test
        // does not read it.
        CHAR aResult[kNxHttpDnsResultSize];
        Log("null-host=" + std::to_string(_nxe_http_client_get_start_DNS(&s_client, kLoopback, nullptr, kResource,
                                                                          nullptr, 0, "u", "p", 1, aResult)));
        Log("null-result=" + std::to_string(_nxe_http_client_get_start_DNS(&s_client, kLoopback, "h", kResource,
                                                                            nullptr, 0, "u", "p", 1, nullptr)));
        Log("create-twice=" +
            std::to_string(nx_http_client_create(&s_client, "again", &s_net.m_Ip, &s_net.m_Pool, kWindow)));
        // The resource alone has the length of the largest request, so the method, version and
        // line ends push it over: status 9.
        const std::string sLong(kNxHttpClientMaxRequestBytes, 'r');
        Log("too-long=" + std::to_string(nx_http_client_get_start(&s_client, kLoopback, sLong.c_str(), nullptr, 0,
                                                                  nullptr, nullptr, 1)));
        // After the delete the same control block is refused with 7, as bad arguments are.
        Log("delete=" + std::to_string(nx_http_client_delete(&s_client)));
        Log("deleted=" + std::to_string(_nxe_http_client_get_start_DNS(&s_client, kLoopback, "h", kResource, nullptr,
                                                                        0, "u", "p", 1, aResult)));
    });
    ASSERT_TRUE(Ended());
    // Status 56 is the failed connection, and its result is empty in spite of the filling in
    // Update. The refused calls return their status without a connection being needed.
    EXPECT_EQ("status=56 result= null-host=7 null-result=7 create-twice=7 too-long=9 delete=0 deleted=7 finished",
              LogText());
}

}  // namespace
