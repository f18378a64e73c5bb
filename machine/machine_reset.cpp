// Machine reset, the RESET instruction's callback and the shutdown.
#include "machine/machine_reset.h"

#include <cstring>

#include "cpu/cpu.h"
#include "machine/app.h"
#include "machine/global_objects.h"
#include "machine/io_bus.h"
#include "machine/memory.h"
#include "machine/mfp.h"
#include "machine/timed_events.h"
#include "floppy/fdc.h"
#include "input/keyboard_processor.h"
#include "input/host_input.h"
#include "sound/audio_out.h"
#include "sound/dma_sound.h"
#include "sound/ym2149.h"
#include "ui/main_window.h"
#include "video/blitter.h"
#include "video/display.h"
#include "video/frame_renderer.h"

void ResetMachine(bool cold) {
    if (cold) std::memset(g_ramBase + 8, 0, RamAreaSize - 8);
    // The 68000 takes its reset stack pointer and PC from addresses 0 and 4,
    // which the ROM's first two longs stand in for.
    std::memcpy(g_ramBase, g_romBase, 8);
    Cpu::Reset();
    IoBus::Reset();
    g_ym.Reset();
    // The frame's sound-chip writes so far went to the chip the reset has
    // just cleared; the first render applies only those that come after.
    TimedEvents::RestartYmList();
    DmaSound::Reset();
    FrameRenderer::Reset();
    Mfp68901::Reset();
    Blitter::Reset();
    Fdc::Reset();
}

void OnCpuResetInstruction() {
    IoBus::Reset();
    KeyboardProcessor::Reset();
}

namespace App {

void Shutdown() {
    if (g_runState != RunState::Shutdown) {
        if (g_runState == RunState::Running || g_runState == RunState::DebugRunning) {
            AudioOut::Stop();
            HostInput::Unacquire();
        }
        g_runState = RunState::Shutdown;
        g_runStateEntered = -1;
    }
    AudioOut::Release();
    HostInput::Release();
    Display3D::Release();
    CloseMenuDialogs();
    FreeEmulatedMemory();
}

}  // namespace App
