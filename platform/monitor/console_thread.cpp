// The interactive console thread "monitor console": the prompt, the line editor and the command
// interpreter on standard I/O (see MonConsoleStart in console.h). It is the one reader of
// standard input. Least urgent of all threads, it runs only when the firmware's threads wait.
#include "platform/monitor/console.h"
#include "platform/monitor/console_line_editor.h"
#include "platform/rtos/tx_api.h"

namespace {

constexpr UINT kConsolePriority = 30;
constexpr ULONG kConsoleStackSize = 16 * 1024;
constexpr ULONG kInputPollTicks = 1;    // while on standard I/O and nothing was typed
constexpr ULONG kAwayPollTicks = 50;    // while the console is on a UART: only a move back matters
constexpr char kPrompt[] = "uMON>";

TX_THREAD s_thread;
alignas(16) uint8_t s_aStack[kConsoleStackSize];

void ShowPrompt(void) { MonConsoleWrite(kPrompt, int(sizeof kPrompt - 1)); }

void ConsoleThreadEntry(ULONG)
{
    CConsoleLineEditor editor;
    bool bPromptShown = false;
    for (;;) {
        // Away from standard I/O the firmware owns the UART: never read it here, and show no
        // prompt there.
        if (MonConsoleDevice() != EConsoleDevice::StdIo) {
            bPromptShown = false;
            (void)tx_thread_sleep(kAwayPollTicks);
            continue;
        }
        if (!bPromptShown) {
            ShowPrompt();
            bPromptShown = true;
        }
        if (!MonGotachar()) {
            if (ConsoleInputHasEnded())
                return;
            (void)tx_thread_sleep(kInputPollTicks);
            continue;
        }
        if (editor.Feed(char(MonGetchar())) == CConsoleLineEditor::EResult::LineDone) {
            (void)MonDoCommand(editor.Line(), 0);
            editor.Clear();
            bPromptShown = false;
        }
    }
}

}  // namespace

void MonConsoleStart(void)
{
    const UINT nStatus = tx_thread_create(&s_thread, "monitor console", &ConsoleThreadEntry, 0, s_aStack,
                                          kConsoleStackSize, kConsolePriority, kConsolePriority,
                                          TX_NO_TIME_SLICE, TX_AUTO_START);
    if (nStatus != TX_SUCCESS)
        MonConsolePrintf("monitor: cannot start the console thread (status %u)\n", nStatus);
}
