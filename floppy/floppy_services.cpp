// Stand-ins for the services of floppy_services.h: a private 4 MB ST RAM, a
// DMA address, a GPIP byte and a message line. Each function is the one place
// to rewire when the machine's own memory, MFP, controller, on-screen lines
// and STX bridge exist.
#include "floppy/floppy_services.h"
#include "floppy/word_swap.h"
#include "machine/io_registers.h"
#include "machine/mfp.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t>& StandInRam() {
  static std::vector<uint8_t> ram(FloppyServicesStandIn::kRamBytes);
  return ram;
}
uint32_t g_standInDmaAddress = 0;
// A plain array: the drives post from their destructors at exit.
char g_standInMessage[256];

}  // namespace

namespace FloppyServices {

void ReadRam(uint32_t stAddress, uint8_t* out, size_t count) {
  const std::vector<uint8_t>& ram = StandInRam();
  size_t inside = stAddress < ram.size() ? std::min<size_t>(count, ram.size() - stAddress) : 0;
  if (stAddress % 2 == 0 && inside % 2 == 0) {
    std::memcpy(out, ram.data() + stAddress, inside);
    SwapBytePairs(out, inside);
  } else {
    for (size_t i = 0; i < inside; ++i) out[i] = ram[(stAddress + i) ^ 1];
  }
  std::memset(out + inside, 0, count - inside);
}

uint32_t DmaAddress() { return g_standInDmaAddress; }

void ClearControllerIrqLine() { g_mfpRegs[MfpReg::Gpip] &= static_cast<uint8_t>(~0x20); }

void PostMessage(const char* text) {
  std::snprintf(g_standInMessage, sizeof(g_standInMessage), "%s", text ? text : "");
  std::fprintf(stderr, "floppy: %s\n", g_standInMessage);
}

bool LoadStxImage(const uint8_t*, size_t) { return false; }

}  // namespace FloppyServices

namespace FloppyServicesStandIn {

uint8_t* Ram() { return StandInRam().data(); }
void SetDmaAddress(uint32_t address) { g_standInDmaAddress = address; }
const char* LastMessage() { return g_standInMessage; }

}  // namespace FloppyServicesStandIn
