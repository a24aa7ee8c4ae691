// The monitor's version text and number.
#include "platform/monitor/versions.h"
#include <cstring>
#include "platform/monitor/monitor.h"
#include "platform/base/text_field.h"

namespace {
constexpr int kMonitorNumber = 1;
constexpr int kVersionTextSize = 80;
// __DATE__ has the monitor's date form: "Mmm dd yyyy", the day space-padded.
const char kBuiltInVersion[] = __DATE__ " J4 host monitor 1.0";
char s_szVersion[kVersionTextSize] = {};
}  // namespace

void MonSetVersionText(const char* pText)
{
    (void)CopyTextField(s_szVersion, pText ? pText : kBuiltInVersion);
}

char* MonVersion(void)
{
    if (s_szVersion[0] == '\0')
        MonSetVersionText(nullptr);
    return s_szVersion;
}

int MonKorVersion(void) { return kMonitorNumber; }
