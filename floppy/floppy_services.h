// What the drive object needs from the rest of the machine: ST RAM (the
// source of written sectors and formatted tracks), the controller's DMA
// address, the controller's interrupt line on the MFP, the on-screen message
// line and the outside STX library. Until the memory, MFP, controller,
// on-screen message and STX bridge code exist, floppy_services.cpp holds
// stand-ins; rewiring one of these means changing one function body there.
#pragma once

#include <cstddef>
#include <cstdint>

namespace FloppyServices {

// Copies count bytes of ST RAM from an ST address on, in ST byte order (the
// machine keeps RAM word-swapped). Bytes past the RAM area read as 0.
void ReadRam(uint32_t stAddress, uint8_t* out, size_t count);
// The controller's DMA address.
uint32_t DmaAddress();
// Clears MFP GPIP bit 5, the controller's interrupt line (active low), in
// the MFP's register image.
void ClearControllerIrqLine();
// Shows a floppy message on the on-screen line the floppy code uses.
void PostMessage(const char* text);
// Hands an STX image to the outside library; false when it is not available.
bool LoadStxImage(const uint8_t* bytes, size_t length);

}  // namespace FloppyServices

// State of the stand-ins, for the tests until the real subsystems land.
namespace FloppyServicesStandIn {

constexpr uint32_t kRamBytes = 0x400000;
// The stand-in ST RAM, word-swapped like the machine's: ST address a at a ^ 1.
uint8_t* Ram();
void SetDmaAddress(uint32_t address);
// The last text given to PostMessage (empty when none).
const char* LastMessage();

}  // namespace FloppyServicesStandIn
