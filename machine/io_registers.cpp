// The I/O register images and their contents at program start.
#include "machine/io_registers.h"

namespace {

using Image = IoImage;

// Builds the starting contents of the I/O register images: each page is filled with 0xFF, then the
// offsets listed for it are cleared to 0, so the remaining offsets hold all ones.
constexpr Image ShifterImage() {
    Image image{};
    image.fill(0xFF);
    for (int o : {0x01, 0x03, 0x05, 0x07, 0x09, 0x0a, 0x0d, 0x0f, 0x64, 0x65}) image[o] = 0;
    for (int o = 0x40; o <= 0x60; ++o) image[o] = 0;
    return image;
}

constexpr Image MfpImage() {
    Image image{};
    image.fill(0xFF);
    for (int o = 0x01; o <= 0x2f; o += 2) image[o] = 0;
    return image;
}

constexpr Image DmaSoundImage() {
    Image image{};
    image.fill(0xFF);
    for (int o = 0x01; o <= 0x13; o += 2) image[o] = 0;
    for (int o = 0x21; o <= 0x25; ++o) image[o] = 0;
    return image;
}

constexpr Image BlitterImage() {
    Image image{};
    image.fill(0xFF);
    for (int o = 0x00; o <= 0x3f; ++o) image[o] = 0;
    return image;
}

}  // namespace

uint8_t g_memoryConfig = 0;
int32_t g_ymSelect = 0;
int32_t g_ymWaitCounter = 0;
uint8_t g_ymRegs[16] = {};

// The builders are constexpr, so the four images are already filled before any run-time
// initialiser in the program can look at them.
IoImage g_shifterRegs = ShifterImage();
IoImage g_mfpRegs = MfpImage();
IoImage g_dmaSoundRegs = DmaSoundImage();
IoImage g_blitterRegs = BlitterImage();
