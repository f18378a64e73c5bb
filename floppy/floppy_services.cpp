// Stand-ins for the services of floppy_services.h: a private 4 MB ST RAM, a
// DMA address, a GPIP byte and a message line. Each function is the one place
// to rewire when the machine's own memory, MFP, controller, on-screen lines
// and STX bridge exist.
#include "floppy/floppy_services.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t>& StandInRam() {
  static std::vector<uint8_t> ram(FloppyServicesStandIn::kRamBytes);
  return ram;
}
uint32_t g_standInDmaAddress = 0;
uint8_t g_standInGpip = 0xFF;
std::string g_standInMessage;

}  // namespace

namespace FloppyServices {

void ReadRam(uint32_t stAddress, uint8_t* out, size_t count) {
  const std::vector<uint8_t>& ram = StandInRam();
  for (size_t i = 0; i < count; ++i) {
    uint64_t a = uint64_t{stAddress} + i;
    out[i] = a < ram.size() ? ram[a ^ 1] : 0;
  }
}

uint32_t DmaAddress() { return g_standInDmaAddress; }

void ClearControllerIrqLine() { g_standInGpip &= static_cast<uint8_t>(~0x20); }

void PostMessage(const char* text) {
  g_standInMessage = text ? text : "";
  std::fprintf(stderr, "floppy: %s\n", g_standInMessage.c_str());
}

bool LoadStxImage(const uint8_t*, size_t) { return false; }

}  // namespace FloppyServices

namespace FloppyServicesStandIn {

uint8_t* Ram() { return StandInRam().data(); }
void SetDmaAddress(uint32_t address) { g_standInDmaAddress = address; }
uint8_t& Gpip() { return g_standInGpip; }
const char* LastMessage() { return g_standInMessage.c_str(); }

}  // namespace FloppyServicesStandIn
