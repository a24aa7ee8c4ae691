// tests/platform/net/nx_dns_test.cpp: the DNS client. The codec against hand-built answers
// (every way an answer can lie about its lengths); the client against small DNS servers on
// loopback: an answer, a silent first server and the second asked, stray and garbled datagrams
// dropped while the real answer is awaited, "no such name", every try timing out in virtual
// time, and the server list's and the names' errors.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/byte_order.h"
#include "platform/host/net_host.h"
#include "platform/net/nx_dns.h"
#include "platform/net/nx_dns_message.h"
#include "tests/platform/net/loopback_client.h"
#include "tests/platform/net/test_ip.h"
#include "tests/platform/rtos/kernel_fixture.h"
#include "tests/support/append_field.h"

using nettest::WaitOnCpu;
using rtos_test::CKernelTest;

namespace {

using CBytes = std::vector<uint8_t>;

// Tests the DNS message codec on hand-built bytes, then the whole client against UDP servers that
// run on host threads. The builders at the top make well-formed answers, which the cases then
// damage in one place. A look-up runs as a simulated thread and logs its status and address, and
// the test compares that log line. Datagrams travel in host time while the client's timeouts count
// virtual ticks, so a test first waits for a query to arrive and only then advances the ticks. The
// server port must be set before the look-up starts.
constexpr uint16_t kId = 0x4A34;
constexpr uint32_t kAddress = IP_ADDRESS(192, 168, 7, 42);

void Append16(CBytes& a, uint16_t n) { testbytes::AppendField(a, PutBe16, n); }
void Append32(CBytes& a, uint32_t n) { testbytes::AppendField(a, PutBe32, n); }

// Writes each label behind its length byte and ends with a zero: "a.bc" becomes 1 a 2 b c 0.
// Lengths are not checked, so callers must pass labels of at most 63 characters.
void AppendName(CBytes& a, const std::string& sName)
{
    size_t nStart = 0;
    while (nStart < sName.size()) {
        size_t nDot = sName.find('.', nStart);
        // The last label has no dot behind it, so the end of the name stands in for one.
        if (nDot == std::string::npos)
            nDot = sName.size();
        a.push_back(uint8_t(nDot - nStart));
        a.insert(a.end(), sName.begin() + long(nStart), sName.begin() + long(nDot));
        nStart = nDot + 1;
    }
    a.push_back(0);
}

// A response header (flags 0x8180 | rcode) with one question for sName, type A class IN.
CBytes Header(uint16_t nId, uint16_t nAnswers, uint16_t nRcode = 0, const std::string& sName = "sign.example.com")
{
    CBytes a;
    Append16(a, nId);
    // Rcode 3, for example, gives 0x8183.
    Append16(a, uint16_t(0x8180 | nRcode));
    Append16(a, 1);
    Append16(a, nAnswers);
    Append16(a, 0);
    Append16(a, 0);
    // Six 16-bit fields come before the name, so it starts at offset 12. The default name takes 18
    // bytes, and with type and class the message is 34 bytes long.
    AppendName(a, sName);
    Append16(a, 1);
    Append16(a, 1);
    return a;
}

// A record whose name points back at the question's name (offset 12).
void AppendRecord(CBytes& a, uint16_t nType, const CBytes& data)
{
    // The two top bits mark a pointer and the other 14 hold the offset, here 12.
    Append16(a, 0xC00C);
    Append16(a, nType);
    Append16(a, 1);
    Append32(a, 300);
    // The length is taken from the data, so a record starts out consistent. With the 12 bytes up
    // to here, an address record is 16 bytes long; the cases below count back from the end by
    // that.
    Append16(a, uint16_t(data.size()));
    a.insert(a.end(), data.begin(), data.end());
}

CBytes AddressData(uint32_t nAddress)
{
    CBytes a;
    Append32(a, nAddress);
    return a;
}

// A well-formed answer with a CNAME first, then the A record.
CBytes GoodAnswer(uint16_t nId, uint32_t nAddress = kAddress)
{
    CBytes a = Header(nId, 2);
    CBytes cname;
    AppendName(cname, "alias.example.com");
    // The CNAME comes first so that the parser has to step over a record that is not an address.
    AppendRecord(a, 5, cname);
    AppendRecord(a, 1, AddressData(nAddress));
    return a;
}

struct CAnswerCase {
    const char* m_pName;
    CBytes m_aMessage;
    EDnsAnswer m_eExpected;
};

// Builds the table of messages and verdicts. NotOurs is for another id or a query, NoAddress for a
// sound message without a usable address, and Malformed for lengths or names that do not hold.
std::vector<CAnswerCase> AnswerCases()
{
    std::vector<CAnswerCase> aCases;
    aCases.push_back({"a CNAME, then the address", GoodAnswer(kId), EDnsAnswer::Address});
    aCases.push_back({"another id", GoodAnswer(kId + 1), EDnsAnswer::NotOurs});
    CBytes query = GoodAnswer(kId);
    query[2] &= 0x7F;   // the response bit cleared: a query, not an answer
    aCases.push_back({"a query", query, EDnsAnswer::NotOurs});
    aCases.push_back({"no such name", Header(kId, 0, 3), EDnsAnswer::NoAddress});
    aCases.push_back({"no answer records", Header(kId, 0), EDnsAnswer::NoAddress});
    CBytes aaaa = Header(kId, 1);
    AppendRecord(aaaa, 28, CBytes(16, 1));
    aCases.push_back({"only an AAAA record", aaaa, EDnsAnswer::NoAddress});
    CBytes shortA = Header(kId, 1);
    // The record's length is honest, only wrong for an address, so it is passed over and the
    // message is not malformed.
    AppendRecord(shortA, 1, CBytes(3, 1));
    aCases.push_back({"an A record of three bytes", shortA, EDnsAnswer::NoAddress});
    // One byte short of a header. The id in it does not match either, so the size has to be judged
    // before the id.
    aCases.push_back({"shorter than a header", CBytes(11, 0), EDnsAnswer::Malformed});
    const CBytes good = GoodAnswer(kId);
    // A cut at 13 leaves one byte of the question, and at 30 the name is whole but type and class
    // are gone. The last two lose one byte of the address, or all four and a byte of the length.
    for (size_t nCut : {size_t(13), size_t(30), good.size() - 1, good.size() - 5})
        aCases.push_back({"cut short", CBytes(good.begin(), good.begin() + long(nCut)), EDnsAnswer::Malformed});
    // The header announces two records and only one follows.
    CBytes claimsMore = Header(kId, 2);
    AppendRecord(claimsMore, 5, CBytes(4, 'x'));
    aCases.push_back({"more records announced than sent", claimsMore, EDnsAnswer::Malformed});
    CBytes longData = Header(kId, 1);
    AppendRecord(longData, 1, AddressData(kAddress));
    // The last 4 bytes are the address and the 2 before them the length, hence 6 from the end.
    PutBe16(&longData[longData.size() - 6], 200);   // the data length runs past the end
    aCases.push_back({"a data length past the end", longData, EDnsAnswer::Malformed});
    CBytes loop = Header(kId, 1);
    const size_t nLoopAt = loop.size();
    // The question ends at 34, so the pointer is 0xC022 and stands at offset 0x22 itself;
    // following it without a limit would never end. The rest of the record is sound.
    Append16(loop, uint16_t(0xC000 | nLoopAt));     // a name that points at itself
    Append16(loop, 1);
    Append16(loop, 1);
    Append32(loop, 1);
    Append16(loop, 4);
    Append32(loop, kAddress);
    aCases.push_back({"a pointer loop", loop, EDnsAnswer::Malformed});
    CBytes intoHeader = Header(kId, 1);
    AppendRecord(intoHeader, 1, AddressData(kAddress));
    // 16 from the end is the start of the record, where its name pointer stands. Offset 2 lies
    // inside the header, where no name can be.
    PutBe16(&intoHeader[intoHeader.size() - 16], 0xC002);   // the record's name points into the header
    aCases.push_back({"a pointer into the header", intoHeader, EDnsAnswer::Malformed});
    CBytes past = Header(kId, 1);
    AppendRecord(past, 1, AddressData(kAddress));
    // 0x3FFF is the largest offset a pointer can hold.
    PutBe16(&past[past.size() - 16], 0xC000 | 0x3FFF);
    aCases.push_back({"a pointer past the end", past, EDnsAnswer::Malformed});
    CBytes labelPast = Header(kId, 0);
    // 60 is a legal label length, but only 21 bytes follow it in this message.
    labelPast[kDnsHeaderSize] = 60;   // the question's first label runs past the end
    aCases.push_back({"a label past the end", labelPast, EDnsAnswer::Malformed});
    CBytes reserved = Header(kId, 0);
    // The top bits 10 are neither a plain length (00) nor a pointer (11).
    reserved[kDnsHeaderSize] = 0x80;   // a reserved label kind
    aCases.push_back({"a reserved label kind", reserved, EDnsAnswer::Malformed});
    return aCases;
}

TEST(DnsMessage, AnswersAreReadWithEveryLengthChecked)
{
    for (const CAnswerCase& c : AnswerCases()) {
        SCOPED_TRACE(c.m_pName);
        uint32_t nAddress = 0;
        // Compared as int, so a failure prints the numbers of the two verdicts.
        EXPECT_EQ(int(c.m_eExpected), int(DnsParseAnswer(c.m_aMessage.data(), c.m_aMessage.size(), kId, &nAddress)));
        if (c.m_eExpected == EDnsAnswer::Address) {
            EXPECT_EQ(kAddress, nAddress);
        }
    }
}

TEST(DnsMessage, AQueryCarriesTheNameAsLabels)
{
    uint8_t aBuffer[kDnsMaxMessageSize];
    // The name ends in a dot here and has none in the expected bytes: a trailing dot adds no
    // label.
    const size_t nLen = DnsBuildQuery(kId, "sign.example.com.", aBuffer, sizeof aBuffer);
    // A query without answers has the same layout as the response header, so only the two flag
    // bytes are changed.
    CBytes expected = Header(kId, 0);
    expected[2] = 0x01;   // a query with recursion desired
    expected[3] = 0x00;
    ASSERT_EQ(expected.size(), nLen);
    EXPECT_EQ(expected, CBytes(aBuffer, aBuffer + nLen));
    const std::string sLabel63(63, 'a');
    // A label may have 63 characters but not 64, and an empty label is refused wherever it stands.
    struct {
        std::string m_sName;
        bool m_bBuilt;
    } const aNames[] = {
        {"", false}, {".", false}, {"a..b", false}, {".a", false}, {sLabel63 + ".b", true}, {sLabel63 + "a.b", false},
        {std::string(253, 'a').replace(60, 1, "."), false},   // a label of 192 characters
        {[] {
             // Cut to 253 characters this is 63 labels of "abc" and one "a". Encoded that makes 63
             // * 4 + 2 + 1 = 255 bytes, the longest a DNS name may be.
             std::string s;
             for (int i = 0; i < 64; ++i)
                 s += "abc.";
             return s.substr(0, 253);
         }(),
         true},
        {std::string(127, 'a').replace(1, 125, std::string(125, '.')), false},
    };
    for (const auto& name : aNames) {
        SCOPED_TRACE("name of " + std::to_string(name.m_sName.size()) + " characters");
        // A length of 0 is how the builder reports a refused name.
        EXPECT_EQ(name.m_bBuilt, DnsBuildQuery(kId, name.m_sName.c_str(), aBuffer, sizeof aBuffer) != 0);
    }
    // This query needs 34 bytes.
    EXPECT_EQ(0u, DnsBuildQuery(kId, "sign.example.com", aBuffer, 20));   // no room
}

// ---- The client against loopback servers ----

// A DNS server on a loopback address: answers each query through fnAnswer (a list of datagrams to
// send back, possibly none) on a host thread of its own.
class CDnsServer {
public:
    using FnAnswer = std::function<std::vector<CBytes>(const CBytes& query)>;
    // Port 0 lets the system pick a free one, which Port() then reports. A second server can take
    // the same port on another loopback address; Bound() tells whether that worked.
    CDnsServer(const char* pAddress, int nPort, FnAnswer fnAnswer) : m_fnAnswer(std::move(fnAnswer))
    {
        m_nFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = nettest::Loopback(nPort);
        inet_pton(AF_INET, pAddress, &address.sin_addr);
        m_bBound = bind(m_nFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        m_nPort = nettest::LocalPort(m_nFd);
        // Started last, because Serve uses the socket at once.
        m_thread = std::thread([this] { Serve(); });
    }
    CDnsServer(const CDnsServer&) = delete;
    CDnsServer& operator=(const CDnsServer&) = delete;
    ~CDnsServer()
    {
        // Serve looks at the flag at least every 10 ms or so between datagrams. The join comes
        // before the close, so the thread never polls a closed descriptor.
        m_bStop = true;
        m_thread.join();
        close(m_nFd);
    }
    bool Bound() const { return m_bBound; }
    int Port() const { return m_nPort; }
    int Queries() const { return m_nQueries; }
    CBytes LastQuery()
    {
        // The server thread writes m_lastQuery, so the copy is made under the lock.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lastQuery;
    }

private:
    void Serve()
    {
        while (!m_bStop) {
            pollfd pfd{m_nFd, POLLIN, 0};
            // The short timeout lets the loop see m_bStop when no query comes.
            if (poll(&pfd, 1, 10) <= 0)
                continue;
            uint8_t aBuffer[1024];
            sockaddr_in peer{};
            socklen_t nLen = sizeof peer;
            const ssize_t n = recvfrom(m_nFd, aBuffer, sizeof aBuffer, 0, reinterpret_cast<sockaddr*>(&peer), &nLen);
            if (n <= 0)
                continue;
            const CBytes query(aBuffer, aBuffer + n);
            {
                // The lock covers only the store; fnAnswer runs without it.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_lastQuery = query;
            }
            // Counted after the query is stored and before any reply goes out, so a test that sees
            // the count or the client's result finds both up to date.
            ++m_nQueries;
            for (const CBytes& reply : m_fnAnswer(query))
                (void)sendto(m_nFd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&peer), nLen);
        }
    }

    // Called on the server's thread, not on the test's.
    FnAnswer m_fnAnswer;
    int m_nFd = -1;
    int m_nPort = 0;
    bool m_bBound = false;
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_nQueries{0};
    std::mutex m_mutex;
    CBytes m_lastQuery;
    std::thread m_thread;
};

// A datagram too short to hold an id gives 0.
uint16_t IdOf(const CBytes& query) { return query.size() >= 2 ? GetBe16(query.data()) : 0; }

// The reply repeats the query's own id; with a fixed one the client would drop it as not its own.
const CDnsServer::FnAnswer kAnswerWell = [](const CBytes& q) { return std::vector<CBytes>{GoodAnswer(IdOf(q))}; };
// The query is still received and counted, so a test can tell that it arrived.
const CDnsServer::FnAnswer kSilent = [](const CBytes&) { return std::vector<CBytes>{}; };

constexpr UINT kBodyPriority = 10;
constexpr ULONG kWait = 40;   // two servers, two rounds: 10 ticks a try

nettest::CTestIp<16 * 1600> s_net;
NX_DNS s_dns;

class NxDnsTest : public CKernelTest {
protected:
    // The port offset keeps test processes that run side by side off each other's ports.
    void SetUp() override { ASSERT_EQ(1, NetHostStart("127.0.0.1", nettest::TestPortOffset())); }
    void TearDown() override
    {
        NetHostShutdown();
        CKernelTest::TearDown();
        // The port is a global setting, so it is put back lest the next test ask for this one's
        // server.
        NxDnsSetServerPort(0);
    }
    // The IP instance and a DNS client with the given servers; fnBody runs as a thread.
    void StartClient(std::vector<ULONG> aServers, std::function<void()> fnBody)
    {
        Start({{kBodyPriority,
                [aServers, fnBody] {
                    // The servers and fnBody are captured by value because the thread may run
                    // after StartClient has returned.
                    ASSERT_EQ(NX_SUCCESS, nx_dns_create(&s_dns, &s_net.m_Ip, "DNS Instance"));
                    for (ULONG nServer : aServers)
                        ASSERT_EQ(NX_SUCCESS, nx_dns_server_add(&s_dns, nServer));
                    fnBody();
                }}},
              rtos_test::EMode::Manual, [] {
                  s_net.Create(IP_ADDRESS(127, 0, 0, 1), 0xFF000000);
                  ASSERT_EQ(NX_SUCCESS, nx_udp_enable(&s_net.m_Ip));
              });
    }
    static void LookUp(const char* pName = "sign.example.com", ULONG nWait = kWait)
    {
        // Starts at 0, so a failed look-up logs address=0 unless the client writes something
        // there.
        ULONG nAddress = 0;
        const UINT nStatus = nx_dns_host_by_name_get(&s_dns, reinterpret_cast<const UCHAR*>(pName), &nAddress, nWait);
        Log("status=" + std::to_string(nStatus) + " address=" + std::to_string(nAddress));
    }
    // Waits in host time with the ticks standing still, so a look-up cannot time out while its
    // answer is on the way.
    bool LogHas(const std::string& s) { return WaitOnCpu([&] { return LogText().find(s) != std::string::npos; }); }
    static std::string Expect(UINT nStatus, ULONG nAddress)
    {
        // Must stay in the same form as the line LookUp logs.
        return "status=" + std::to_string(nStatus) + " address=" + std::to_string(nAddress);
    }
};

TEST_F(NxDnsTest, TheServerAnswersWithTheAddress)
{
    CDnsServer server("127.0.0.1", 0, kAnswerWell);
    NxDnsSetServerPort(UINT(server.Port()));
    StartClient({IP_ADDRESS(127, 0, 0, 1)}, [] { LookUp(); });
    ASSERT_TRUE(LogHas("status="));
    EXPECT_EQ(Expect(NX_SUCCESS, kAddress), LogText());
    const CBytes query = server.LastQuery();
    ASSERT_GT(query.size(), kDnsHeaderSize);
    // The name goes out as labels: 4 and "sign", then 7, the length of "example".
    EXPECT_EQ(CBytes({4, 's', 'i', 'g', 'n', 7}), CBytes(query.begin() + kDnsHeaderSize, query.begin() + kDnsHeaderSize + 6));
}

TEST_F(NxDnsTest, ASilentServerTimesOutAndTheSecondIsAsked)
{
    CDnsServer silent("127.0.0.1", 0, kSilent);
    // The client has one port setting for all its servers, so the second must listen on the first
    // one's port at its own address.
    CDnsServer second("127.0.0.2", silent.Port(), kAnswerWell);
    ASSERT_TRUE(second.Bound());
    NxDnsSetServerPort(UINT(silent.Port()));
    StartClient({IP_ADDRESS(127, 0, 0, 1), IP_ADDRESS(127, 0, 0, 2)}, [] { LookUp(); });
    // Ticks moved before the query arrived could count against a try that had not yet begun.
    ASSERT_TRUE(WaitOnCpu([&] { return silent.Queries() == 1; }));
    // Nine of the ten ticks of the first try: the second server must not have been asked yet. The
    // next tick ends the try.
    TxHostAdvance(kWait / 4 - 1);
    EXPECT_EQ(0, second.Queries());
    TxHostAdvance(1);
    ASSERT_TRUE(LogHas("status="));
    EXPECT_EQ(Expect(NX_SUCCESS, kAddress), LogText());
    EXPECT_EQ(1, second.Queries());
}

TEST_F(NxDnsTest, StrayAndGarbledDatagramsAreDroppedWhileTheAnswerIsAwaited)
{
    CDnsServer server("127.0.0.1", 0, [](const CBytes& q) {
        const CBytes good = GoodAnswer(IdOf(q));
        CBytes loop = good;
        PutBe16(&loop[kDnsHeaderSize], 0xC00C);   // the question's name points at itself
        // The stray answer carries address 1, so accepting it would show in the log. No ticks pass
        // in this test, so the client has to read on through all four bad datagrams within one try
        // to reach the good one.
        return std::vector<CBytes>{GoodAnswer(uint16_t(IdOf(q) + 1), 1), CBytes{0xde, 0xad},
                                   CBytes(good.begin(), good.end() - 3), loop, good};
    });
    NxDnsSetServerPort(UINT(server.Port()));
    StartClient({IP_ADDRESS(127, 0, 0, 1)}, [] { LookUp(); });
    ASSERT_TRUE(LogHas("status="));
    EXPECT_EQ(Expect(NX_SUCCESS, kAddress), LogText());
}

TEST_F(NxDnsTest, NoSuchNameIsTheServersWord)
{
    // Rcode 3 settles the look-up at once; the client does not ask a second time.
    CDnsServer server("127.0.0.1", 0, [](const CBytes& q) { return std::vector<CBytes>{Header(IdOf(q), 0, 3)}; });
    NxDnsSetServerPort(UINT(server.Port()));
    StartClient({IP_ADDRESS(127, 0, 0, 1)}, [] { LookUp(); });
    ASSERT_TRUE(LogHas("status="));
    EXPECT_EQ(Expect(NX_DNS_NAME_NOT_FOUND, 0), LogText());
    EXPECT_EQ(1, server.Queries());
}

TEST_F(NxDnsTest, WhenNoServerAnswersEachIsAskedTwiceWithinTheWait)
{
    CDnsServer first("127.0.0.1", 0, kSilent);
    // Garbage counts as no answer, so this server's tries run their full time just as the silent
    // one's do.
    CDnsServer second("127.0.0.2", first.Port(), [](const CBytes&) { return std::vector<CBytes>{CBytes(40, 0xFF)}; });
    ASSERT_TRUE(second.Bound());
    NxDnsSetServerPort(UINT(first.Port()));
    StartClient({IP_ADDRESS(127, 0, 0, 1), IP_ADDRESS(127, 0, 0, 2)}, [] { LookUp(); });
    for (int nTry = 1; nTry <= 4; ++nTry) {
        SCOPED_TRACE("try " + std::to_string(nTry));
        CDnsServer& asked = nTry % 2 == 1 ? first : second;
        // The tries go first, second, first, second, so the asked server's count must be 1, 1, 2,
        // 2.
        ASSERT_TRUE(WaitOnCpu([&] { return asked.Queries() == (nTry + 1) / 2; }));
        // No result may appear before the fourth try has run out.
        EXPECT_EQ(std::string::npos, LogText().find("status="));
        // 10 ticks end one try; four of them use up the wait of 40.
        TxHostAdvance(kWait / 4);
    }
    ASSERT_TRUE(LogHas("status="));
    EXPECT_EQ(Expect(NX_DNS_QUERY_FAILED, 0), LogText());
    EXPECT_EQ(2, first.Queries());
    EXPECT_EQ(2, second.Queries());
}

TEST_F(NxDnsTest, TheServerListAndTheNamesRefuseBadInput)
{
    StartClient({}, [] {
        // The calls run while the table is being filled, from top to bottom, and later rows build
        // on earlier ones: the list is full at the sixth address because five were accepted before
        // it. Moving a row changes what the others expect.
        struct {
            const char* m_pWhat;
            UINT m_nGot;
            UINT m_nExpected;
        } const aCases[] = {
            {"no server yet", [] { ULONG n; return nx_dns_host_by_name_get(&s_dns, reinterpret_cast<const UCHAR*>("a.b"), &n, 5); }(), NX_DNS_NO_SERVER},
            {"address 0", nx_dns_server_add(&s_dns, 0), NX_IP_ADDRESS_ERROR},
            {"broadcast", nx_dns_server_add(&s_dns, 0xFFFFFFFF), NX_IP_ADDRESS_ERROR},
            {"first", nx_dns_server_add(&s_dns, IP_ADDRESS(10, 0, 0, 1)), NX_SUCCESS},
            {"twice", nx_dns_server_add(&s_dns, IP_ADDRESS(10, 0, 0, 1)), NX_DNS_DUPLICATE_ENTRY},
            {"second", nx_dns_server_add(&s_dns, IP_ADDRESS(10, 0, 0, 2)), NX_SUCCESS},
            {"third", nx_dns_server_add(&s_dns, IP_ADDRESS(10, 0, 0, 3)), NX_SUCCESS},
            {"fourth", nx_dns_server_add(&s_dns, IP_ADDRESS(10, 0, 0, 4)), NX_SUCCESS},
            {"fifth", nx_dns_server_add(&s_dns, IP_ADDRESS(10, 0, 0, 5)), NX_SUCCESS},
            {"sixth", nx_dns_server_add(&s_dns, IP_ADDRESS(10, 0, 0, 6)), NX_DNS_SERVER_LIST_FULL},
            {"remove one not there", nx_dns_server_remove(&s_dns, IP_ADDRESS(10, 0, 0, 6)), NX_DNS_SERVER_NOT_FOUND},
            {"remove the first", nx_dns_server_remove(&s_dns, IP_ADDRESS(10, 0, 0, 1)), NX_SUCCESS},
            {"the order kept", s_dns.nx_dns_server_ip_array[0] == IP_ADDRESS(10, 0, 0, 2) ? 1u : 0u, 1u},
            {"create twice", nx_dns_create(&s_dns, &s_net.m_Ip, "again"), NX_PTR_ERROR},
            {"pool area while created", nx_dns_set_pool_area(&s_dns, nullptr), NX_PTR_ERROR},
        };
        // The calls are already made by now; this loop only compares their results.
        for (const auto& c : aCases) {
            SCOPED_TRACE(c.m_pWhat);
            EXPECT_EQ(c.m_nExpected, c.m_nGot);
        }
        ULONG nAddress = 0;
        // Four servers are still listed here, so the refusal comes from the name and not from an
        // empty list.
        for (const char* pName : {"", "a..b", "-.."}) {
            SCOPED_TRACE(pName);
            EXPECT_EQ(NX_DNS_BAD_NAME,
                      nx_dns_host_by_name_get(&s_dns, reinterpret_cast<const UCHAR*>(pName), &nAddress, 5));
        }
        // Over the 253 characters a name may have, and a single label as well.
        const std::string sLong(300, 'a');
        EXPECT_EQ(NX_DNS_BAD_NAME,
                  nx_dns_host_by_name_get(&s_dns, reinterpret_cast<const UCHAR*>(sLong.c_str()), &nAddress, 5));
        EXPECT_EQ(NX_PTR_ERROR, nx_dns_host_by_name_get(&s_dns, nullptr, &nAddress, 5));
        EXPECT_EQ(NX_SUCCESS, nx_dns_delete(&s_dns));
        // After the first delete the block no longer counts as a created client.
        EXPECT_EQ(NX_PTR_ERROR, nx_dns_delete(&s_dns));
        // Logged last, so the wait below also shows that no call in the body blocked for good.
        Log("done");
    });
    ASSERT_TRUE(LogHas("done"));
}

}  // namespace
