// Machine reset, warm as the reset button or cold as power-on; what the
// 68000's RESET instruction does to the chips around the processor; and the
// release of the host devices and the emulated memory before the program ends.
#pragma once

// Only between processor slices. A cold reset also clears RAM above address
// 7; neither kind changes the cycle count, the scheduler's times, the region
// lists, the keyboard processor or the inserted disk.
void ResetMachine(bool cold);

// The processor's reset callback, run by RESET inside a slice: the I/O
// registers and the keyboard processor; the processor and RAM stay.
void OnCpuResetInstruction();

namespace App {
// Leaves the run state, then releases sound, input, display, the menu and the
// memory block; safe after a start-up that failed half way.
void Shutdown();
}  // namespace App
