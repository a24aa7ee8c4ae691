// tests/core/config_fixture.h: the configuration tests' fixture: the content store's fixture plus
// the live settings that CONFIG.XML reaches, put back to their start-up values before each test
// (the objects are the firmware's globals, shared by every test of the program), and a reader
// that applies a CONFIG.XML text the way start-up does.
#pragma once
#include <string>

#include "comm/Z40ApplicationLayer.h"
#include "comm/server.h"
#include "core/ConfigFile.h"
#include "core/globals.h"
#include "platform/monitor/environment.h"
#include "tests/core/store_fixture.h"

class CConfigTest : public CStoreTest {
protected:
    static constexpr ULONG kDefaultTcpTimeout = 9000;
    static constexpr MonTm kNoAutoReset = {0, -1, -1, -1, -1, -1, 0, 0, 0};   // as constructed

    void SetUp() override
    {
        CStoreTest::SetUp();
        ResetLiveSettings();
    }

    static void ResetLiveSettings(void)
    {
        MonEnvClear();
        g_ConfigSettings = CConfigSettings();
        // The port table as constructed: the two serial ports.
        g_Comm.m_aEntries[0] = CCommEntry(CCommEntry::DIRECT, 1, 19200, CCommEntry::Z40);
        g_Comm.m_aEntries[1] = CCommEntry(CCommEntry::DIRECT, 2, 19200, CCommEntry::RTD);
        g_Comm.m_nEntries = 2;
        g_Comm.SetModemInitString("");
        g_Comm.SetZ40Multiplier(CComm::kDefaultMultiplier);
        server_thread_set_tcp_timeout(kDefaultTcpTimeout);
        g_ScheduleManager.SetCommLossLimits(kCommLossOff, kCommLossOff);
        CPeripheral& peripheral = g_Peripheral;
        peripheral.m_Light.SetBrightnessLimits(1, CLight::kMaxLevel);
        peripheral.m_Light.SetThermalThresholds(65, 55);
        peripheral.m_Temperature.SetTemperatureOffset(0);
        CClock& clock = peripheral.m_Clock;
        clock.EnableDaylightSavings(true);
        clock.SetTimeZoneOffset(0);
        (void)clock.SetClockSource(CClock::kSourceRtc);
        clock.SetZoneName("");
        clock.m_SntpClient.SetServerName(0, "");
        clock.m_SntpClient.SetServerName(1, "");
        clock.m_SntpClient.SetPollInterval(120);
        clock.m_SntpClient.SetEnabled(true);
        (void)peripheral.m_Address.SetSoftwareAddress(0);
        peripheral.m_Address.SetErtdAddress(1);
        g_Enet.SetHostName("");
        g_Enet.SetDynDnsAccount("", "", "");
        g_Enet.SetRouterMode(0);
        g_Enet.SetWebUser("Admin");
        g_Enet.SetWebPassword("");
        g_Enet.SetAuthentication(false);
        g_Enet.SetPingAnswering(true);
        g_Enet.SetWebServer(true);
        g_Enet.SetLinkSpeed(CJ4Enet::kLinkSpeed10);
        g_Enet.SetLinkDuplex(CJ4Enet::kDuplexHalf);
        CZ40ApplicationLayer::m_bUseFlashFileSystem = 0;
        (void)g_Enet.SetDnsAddress("0.0.0.0", 0);
        (void)g_Enet.SetDnsAddress("0.0.0.0", 1);
        g_Display.SetFrameRate(120);
        g_Display.SetProVariant(0);
        g_Display.SetFullSequence(1);
        g_Display.m_Driver.SetModuleID("QN40112.RBF-011");
        g_Display.SetAutoReset(kNoAutoReset, -1);
        g_PlaylistManager.SetSaveInterval(0);
        g_ConfigFile.m_Config = CConfig();
    }

    // Stores sText as CONFIG.XML and reads it with a fresh document, whose geometry then becomes
    // the configured one. Returns FromFile's result.
    int ReadConfig(const std::string& sText)
    {
        PutFile("CONFIG.XML", sText, "p");
        CConfigFile doc;
        const int nResult = doc.FromFile(nullptr);
        (void)g_ConfigFile.AddEntry(doc.m_Config);
        return nResult;
    }
    // A CFG element with sInside as its children.
    int ReadChildren(const std::string& sInside) { return ReadConfig("<CFG>" + sInside + "</CFG>"); }

    static std::string Env(const char* pName)
    {
        const char* pValue = mon_getenv(pName);
        return pValue != nullptr ? pValue : "(unset)";
    }
};
