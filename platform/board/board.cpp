// platform/board/board.cpp: the board's own devices and inputs (see board.h).
#include "platform/board/board.h"

#include <cstdio>

#include "platform/board/board_registers.h"
#include "platform/board/cpu.h"
#include "platform/board/fpga.h"
#include "platform/board/gpio.h"
#include "platform/board/uic_regs.h"

namespace {

// The bus keeps borrowed pointers to the devices attached to it, so these objects have static
// lifetime and stay valid between resets.
CUic s_uic;
CFit s_fit;
CBoardRegisters s_registers;
CGpio s_gpio;
CFpga s_fpga;

// Set once and never cleared: a second Build would find the board's ranges taken by its own
// devices and report refusals.
bool s_bBuilt = false;
uint8_t s_nAddressSwitch = kPowerOnAddressSwitch;
int s_nTemperature = kPowerOnTemperatureCelsius;
BoardEpldProgrammer s_pfnProgrammer = nullptr;

// The board's address map is fixed; a refusal means another model took a board address.
void ReportRefusal(int nAttached, const char* pWhat)
{
    // A refusal is only printed; Build carries on with the other devices and still marks the board
    // as built.
    if (!nAttached)
        std::fprintf(stderr, "board: %s overlaps a device already on the bus\n", pWhat);
}

void Build(void)
{
    ReportRefusal(BusAttachDcr(uic::kDcrBase, uic::kDcrCount, &s_uic), "the interrupt controller");
    ReportRefusal(BusAttach(boardregs::kBase, boardregs::kSize, &s_registers), "the board registers");
    ReportRefusal(BusAttach(gpio::kBase, gpio::kSize, &s_gpio), "the GPIO controller");
    ReportRefusal(s_fpga.Attach(), "the display FPGA");
    s_fit.InstallTickHook();
    s_bBuilt = true;
}

}  // namespace

void BoardReset(void)
{
    // Attachment happens once, while the resets below run on every call. They also drop the
    // interrupt handlers, so BoardInstallHandlers has to come after this call.
    if (!s_bBuilt)
        Build();
    s_uic.Reset();
    s_fit.Reset();
    s_registers.Reset();
    s_gpio.Reset();
    s_fpga.Reset();
    CpuReset();
    s_nAddressSwitch = kPowerOnAddressSwitch;
    s_nTemperature = kPowerOnTemperatureCelsius;
}

CUic& BoardUic(void) { return s_uic; }
CFit& BoardFit(void) { return s_fit; }
CFpga& BoardFpga(void) { return s_fpga; }

void BoardWireFpga(FpgaLogicReader pfnReader)
{
    // Wiring may come before the first BoardReset; the flag then keeps that reset from attaching
    // the devices again.
    if (!s_bBuilt)
        Build();
    s_fpga.SetLogicReader(pfnReader);
    // The lambda captures nothing, because s_fpga is static, and so converts to the plain function
    // pointer the hook takes.
    BoardSetEpldProgrammer([](const char* pLogicFile) { return s_fpga.Program(pLogicFile); });
}

void BoardInstallHandlers(void (*pfnExternal)(void), void (*pfnFit)(void))
{
    s_uic.SetHandler(pfnExternal);
    s_fit.SetHandler(pfnFit);
}

void BoardSetAddressSwitch(uint8_t nValue) { s_nAddressSwitch = nValue; }
uint8_t BoardAddressSwitch(void) { return s_nAddressSwitch; }

void BoardSetTemperature(int nCelsius) { s_nTemperature = nCelsius; }
int BoardTemperature(void) { return s_nTemperature; }

// The latch is the upper half of the first register word: a word of 0x01800000 gives 0x0180.
uint16_t BoardCs3Latch(void) { return s_registers.Cs3Latch(); }

int BoardGpioRead(int nPort, int nPin)
{
    // The port must be checked here, since only the pin number is passed on to s_gpio.
    if (!gpio::ValidPin(nPort, nPin))
        return -1;
    return s_gpio.Level(nPin) ? 1 : 0;
}

int BoardGpioSetExternal(int nPort, int nPin, bool bHigh)
{
    if (!gpio::ValidPin(nPort, nPin))
        return 0;
    s_gpio.SetExternal(nPin, bHigh);
    return 1;
}

void BoardSetEpldProgrammer(BoardEpldProgrammer pfnProgrammer) { s_pfnProgrammer = pfnProgrammer; }

int BoardProgramEpld(const char* pLogicFile)
{
    // A missing programmer and a null name both give -1, which callers see as a failure like any
    // other nonzero result.
    if (s_pfnProgrammer == nullptr || pLogicFile == nullptr)
        return -1;
    return s_pfnProgrammer(pLogicFile);
}
