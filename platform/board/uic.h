// platform/board/uic.h: the model of the universal interrupt controller on the DCR bus
// (registers and source bits in uic_regs.h). Devices raise source bits; while a raised source is
// also enabled (SR & ER nonzero) the controller asks the RTOS to run the installed external-
// interrupt handler in interrupt context.
//
// What is modelled: SR latches raised sources until a 1 is written to the bit; a level source
// re-asserts its bit while it is held high; ER masks; MSR = SR & ER. CR, PR and TR are stored for
// the firmware to read back but change nothing: a device model chooses edge (Raise) or level
// (SetLevel) itself, and every source goes to the one external-interrupt handler. VR and VCR read 0.
//
// Requests: one at a time. When the handler returns with SR & ER still nonzero, the controller asks
// again, but only if SR or ER changed while the handler ran; a handler that leaves a source pending
// without touching anything (a source nobody serves) would re-enter forever on the board, so the
// model counts it in UnservedDispatches() and waits for the next change instead of hanging.
//
// Calling context: on the CPU (device models, interrupt handlers, threads), or from a test or the
// host program while the CPU is idle; the host pump reaches it through TxHostCallInInterrupt.
#pragma once
#include <cstdint>

#include "platform/board/bus.h"

class CUic : public CBusDevice {   // attached over uic::kDcrCount DCRs from uic::kDcrBase
public:
    CUic() = default;

    // DCR accesses; nOffset is the DCR number minus uic::kDcrBase.
    uint32_t Read32(uint32_t nOffset) override;
    void Write32(uint32_t nOffset, uint32_t nValue) override;

    // Device side: an edge latches the bits into SR; a level holds them asserted while high
    // (lowering it leaves SR latched until the handler clears it).
    void Raise(uint32_t nBits);
    void SetLevel(uint32_t nBits, bool bHigh);

    // The external-interrupt handler (null: sources only latch, nothing is requested).
    void SetHandler(void (*pfnHandler)(void));

    uint32_t Status() const { return m_nStatus; }
    uint32_t Enabled() const { return m_nEnable; }
    uint32_t MaskedStatus() const { return m_nStatus & m_nEnable; }
    uint32_t Dispatches() const { return m_nDispatches; }                // handler runs
    uint32_t UnservedDispatches() const { return m_nUnserved; }          // runs that changed nothing

    // Power-on state: every register 0, no handler, no request outstanding.
    void Reset(void);

private:
    static void Dispatch(void* pContext);   // the RTOS runs it in interrupt context
    void Serve(void);
    void Changed(void);                      // SR or ER moved: ask for the handler if needed

    uint32_t m_nStatus = 0, m_nEnable = 0, m_nCritical = 0, m_nPolarity = 0, m_nTrigger = 0;
    uint32_t m_nLevels = 0;                 // level sources now held high
    uint32_t m_nChanges = 0;                // bumped on every change of SR or ER
    uint32_t m_nDispatches = 0, m_nUnserved = 0;
    bool m_bRequested = false;              // a request is queued or its handler is running
    void (*m_pfnHandler)(void) = nullptr;
};
