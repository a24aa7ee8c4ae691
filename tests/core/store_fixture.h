// tests/core/store_fixture.h: the content store's test fixture: a fresh flash image in a
// temporary file for each test, the firmware's monitor library connected to the monitor (no
// lock pair: no RTOS runs), the real-time clock at a fixed time and the event log at its
// defaults. Helpers read, write and look up flash files.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/globals.h"
#include "core/monlib.h"
#include "platform/monitor/monitor.h"
#include "platform/monitor/rtc.h"
#include "platform/monitor/tfs.h"

constexpr uint32_t kStoreTestTime = 1700000000u;   // 2023-11-14 22:13:20, local standard time

class CStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_sImage = ::testing::TempDir() + "store_" + std::to_string(getpid()) + ".img";
        std::remove(m_sImage.c_str());
        ASSERT_EQ(kTfsMountOk, TfsMount(m_sImage.c_str()));
        monConnect(MonitorEntryFromBootFlash(), nullptr, nullptr);
        RtcSetSeconds(kStoreTestTime);
        g_Log.SetLogLevel(kLogAllCodes);
        g_Log.SetMaxLogSize(kDefaultLogSize);
    }
    void TearDown() override
    {
        TfsUnmount();
        std::remove(m_sImage.c_str());
    }

    static bool HasFile(const char* pName) { return MonTfsStat(pName) != nullptr; }
    // The file's bytes; "" when it is missing.
    static std::string FileText(const char* pName)
    {
        TFILE* pHdr = MonTfsStat(pName);
        if (pHdr == nullptr)
            return "";
        return std::string(reinterpret_cast<const char*>(TfsFileData(pHdr)), TfsDataSize(pHdr));
    }
    static void PutFile(const char* pName, const std::string& sData, const char* pFlags = "")
    {
        ASSERT_EQ(TFS_OKAY, MonTfsAdd(pName, nullptr, pFlags, reinterpret_cast<const uint8_t*>(sData.data()),
                                      int(sData.size())));
    }

    std::string m_sImage;
};
