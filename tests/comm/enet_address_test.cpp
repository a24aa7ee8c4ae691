// tests/comm/enet_address_test.cpp: mirrors the address side of comm/J4Enet.cpp: the dotted-quad
// and MAC parsers (a malformed text never writes a byte), the host name derived from the MAC
// text, SetAddresses with its defaults and console warnings, and the DNS server texts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "comm/J4Enet.h"
#include "comm/nx_ppc405_ether.h"
#include "tests/core/store_fixture.h"
#include "tests/platform/monitor/console_test_support.h"

namespace {

// The tests compare these texts with the whole captured console output, so the wording, the "\n\r"
// order and the absence of any other output all count.
const char kIpWarning[] = "Warning: Misformed IP addr - Using Default\n\r";
const char kMacWarning[] = "Warning: Misformed MAC addr - Using Default\n\r";
const char kGatewayWarning[] = "Warning: Misformed GIP addr - Using Default\n\r";
const char kMaskWarning[] = "Warning: Misformed Net Mask addr - Using Default\n\r";
// Installed as the current MAC before each SetAddresses case. A missing or refused MAC text must
// leave exactly these six bytes in force.
const uint8_t kBuiltInMac[CJ4Enet::kMacBytes] = {0x02, 0x7B, 0x4F, 0x05, 0x00, 0x01};

struct ParseCase { const char* text; std::vector<uint8_t> bytes; };   // no bytes: refused

void ExpectParses(int (*pfnParse)(const char*, uint8_t*), const std::vector<ParseCase>& aCases, size_t nBytes)
{
    for (const ParseCase& c : aCases) {
        SCOPED_TRACE(c.text == nullptr ? "(null)" : c.text);
        std::vector<uint8_t> aOut(nBytes + 1, 0xAA);   // one guard byte past the field
        const int nResult = pfnParse(c.text, aOut.data());
        std::vector<uint8_t> aExpected = c.bytes.empty() ? std::vector<uint8_t>(nBytes, 0xAA) : c.bytes;
        aExpected.push_back(0xAA);
        EXPECT_EQ(c.bytes.empty() ? 1 : 0, nResult);
        EXPECT_EQ(aExpected, aOut);
    }
}

}  // namespace

TEST(EnetAddress, DottedQuadParser)
{
    ExpectParses(&CJ4Enet::Address_to_long,
                 {
                     {"10.0.0.9", {10, 0, 0, 9}},
                     {"255.255.255.255", {255, 255, 255, 255}},
                     {"0.0.0.0", {0, 0, 0, 0}},
                     {"01.002.3.4", {1, 2, 3, 4}},
                     {"192.168.1", {}},
                     {"192.168.1.256", {}},
                     {"10.1.2", {}},
                     {"1.2.3.4.", {}},
                     {"1.2.3.4x", {}},
                     {" 1.2.3.4", {}},
                     {"1..2.3", {}},
                     {"1.2.3.-4", {}},
                     {"+1.2.3.4", {}},
                     {"1000.1.1.1", {}},
                     {"0001.1.1.1", {}},
                     {"", {}},
                     {nullptr, {}},
                 },
                 4);
}

// Each group is one or two hex digits in either case, separated by colons only.
// "00:11:22:aa:bb:cg" goes wrong at its very last character, and the output must still be
// untouched.
TEST(EnetAddress, MacParser)
{
    ExpectParses(&CJ4Enet::ParseMac,
                 {
                     {"00:11:22:aa:bb:cc", {0x00, 0x11, 0x22, 0xAA, 0xBB, 0xCC}},
                     {"02:7B:4F:05:00:01", {0x02, 0x7B, 0x4F, 0x05, 0x00, 0x01}},
                     {"0:1:2:a:b:c", {0, 1, 2, 0xA, 0xB, 0xC}},
                     {"00:11:22:aa:bb", {}},
                     {"00:11:22:aa:bb:cc:dd", {}},
                     {"00:11:22:aa:bb:cg", {}},
                     {"00:11:22:aa:bb:ccc", {}},
                     {"00-11-22-aa-bb-cc", {}},
                     {"00:11:22:aa:bb:", {}},
                     {"", {}},
                     {nullptr, {}},
                 },
                 CJ4Enet::kMacBytes);
}

// The name is "kort" followed by six hex digits for the last three MAC bytes. A text with two
// digits in each group lends its own characters, so "aa:bb:cc" stays lower case. "0:1:2:a:b:c" has
// no such digits to copy, and its bytes 0A, 0B, 0C are printed in upper case instead.
TEST(EnetAddress, HostNameFromTheMacText)
{
    struct Case { const char* mac; const char* name; };
    const Case kCases[] = {
        {"00:11:22:aa:bb:cc", "kortaabbcc"},   // the text as written, case kept
        {"02:7B:4F:05:00:01", "kort050001"},
        {"0:1:2:a:b:c", "kort0A0B0C"},         // not in the canonical form: from the bytes
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.mac);
        uint8_t aMac[CJ4Enet::kMacBytes];
        ASSERT_EQ(0, CJ4Enet::ParseMac(c.mac, aMac));
        char szName[CJ4Enet::kHostNameSize];
        CJ4Enet::DeriveHostName(c.mac, aMac, szName, sizeof szName);
        EXPECT_STREQ(c.name, szName);
    }
}

// Adds nothing to the store fixture but a suite name of its own: googletest does not allow TEST
// and TEST_F under one suite name, and EnetAddress is already used with TEST.
class EnetSetAddressesTest : public CStoreTest {};

// A missing text keeps its default silently, a malformed one keeps it with a warning, and
// SetAddresses returns 1 either way. Each address is judged by itself, so one bad text does not
// discard the others.
TEST_F(EnetSetAddressesTest, MalformedOrMissingTextsKeepTheDefaults)
{
    struct Case {
        const char* name;
        const char* mac; const char* ip; const char* mask; const char* gateway;
        uint32_t wantIp, wantMask, wantGateway;
        std::vector<uint8_t> wantMac;
        std::string console;
    };
    const uint32_t kIp = CJ4Enet::kDefaultIpAddress, kMask = CJ4Enet::kDefaultNetMask,
                   kGateway = CJ4Enet::kDefaultGateway;
    const std::vector<uint8_t> kBuiltIn(kBuiltInMac, kBuiltInMac + sizeof kBuiltInMac);
    const Case kCases[] = {
        {"all missing", nullptr, nullptr, nullptr, nullptr, kIp, kMask, kGateway, kBuiltIn, ""},
        {"all good", "00:11:22:aa:bb:cc", "10.0.0.9", "255.255.255.0", "10.0.0.1", IP_ADDRESS(10, 0, 0, 9),
         IP_ADDRESS(255, 255, 255, 0), IP_ADDRESS(10, 0, 0, 1), {0x00, 0x11, 0x22, 0xAA, 0xBB, 0xCC}, ""},
        {"dhcp", nullptr, "0.0.0.0", nullptr, nullptr, 0, kMask, kGateway, kBuiltIn, ""},
        {"short ip", nullptr, "192.168.1", nullptr, nullptr, kIp, kMask, kGateway, kBuiltIn, kIpWarning},
        {"ip octet 256", nullptr, "192.168.1.256", nullptr, nullptr, kIp, kMask, kGateway, kBuiltIn, kIpWarning},
        {"short mac", "00:11:22", nullptr, nullptr, nullptr, kIp, kMask, kGateway, kBuiltIn, kMacWarning},
        {"bad gateway", nullptr, nullptr, nullptr, "10.0.0.1 ", kIp, kMask, kGateway, kBuiltIn, kGatewayWarning},
        {"bad mask", nullptr, nullptr, "255.255.0", nullptr, kIp, kMask, kGateway, kBuiltIn, kMaskWarning},
        {"everything bad", "x", "y", "z", "w", kIp, kMask, kGateway, kBuiltIn,
         std::string(kMacWarning) + kIpWarning + kGatewayWarning + kMaskWarning},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The MAC is kept outside the CJ4Enet object, so a new object alone would not undo the one
        // that the "all good" case sets.
        nx_set_mac_address(kBuiltInMac);
        auto pEnet = std::make_unique<CJ4Enet>();
        CConsoleCapture console;
        EXPECT_EQ(1, pEnet->SetAddresses(c.mac, c.ip, c.mask, c.gateway));
        EXPECT_EQ(c.console, console.Take());
        EXPECT_EQ(c.wantIp, pEnet->GetConfiguredAddress());
        EXPECT_EQ(c.wantMask, pEnet->GetConfiguredMask());
        EXPECT_EQ(c.wantGateway, pEnet->GetConfiguredGateway());
        EXPECT_EQ(c.wantMac, std::vector<uint8_t>(nx_get_mac_address(), nx_get_mac_address() + CJ4Enet::kMacBytes));
    }
}

TEST(EnetAddress, DnsServersAndTheirTexts)
{
    auto pEnet = std::make_unique<CJ4Enet>();
    // Starts at a value no check expects, so the 0 below proves that the call wrote the count.
    uint8_t nCount = 9;
    EXPECT_STREQ("", pEnet->GetDnsAddress(&nCount, 0));
    EXPECT_EQ(0, nCount);
    EXPECT_STREQ("0.0.0.0", pEnet->GetDnsAddress(nullptr, 0));   // the SYSTEM.XML writer's form
    EXPECT_EQ(1, pEnet->SetDnsAddress("10.1.2", 0));            // malformed: stays unset
    EXPECT_STREQ("", pEnet->GetDnsAddress(&nCount, 0));
    // SetDnsAddress returns 0 for success and 1 for a refused text, the reverse of what
    // SetAddresses returns for success.
    ASSERT_EQ(0, pEnet->SetDnsAddress("8.8.4.4", 1));
    EXPECT_STREQ("", pEnet->GetDnsAddress(&nCount, 1));          // no primary: none counts
    EXPECT_EQ(0, nCount);
    ASSERT_EQ(0, pEnet->SetDnsAddress("10.1.2.3", 0));
    EXPECT_STREQ("10.1.2.3", pEnet->GetDnsAddress(&nCount, 0));
    EXPECT_STREQ("8.8.4.4", pEnet->GetDnsAddress(&nCount, 7));   // any other index: the secondary
    EXPECT_EQ(2, nCount);
    EXPECT_STREQ("0.0.0.0", pEnet->GetIPAddress());              // no running address before the bring-up
}
