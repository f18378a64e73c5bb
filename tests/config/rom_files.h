// Small ROM image files made by the tests: a header that the list recognises
// and, for TOS images, the base address at offset 8.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/config/scratch_dir.h"

inline std::vector<uint8_t> RomImage(std::vector<uint8_t> first, size_t size) {
    first.resize(size, 0);
    return first;
}

// A TOS image of `size` bytes based at `base`; its words after the header
// count up (word i of the file is 0x1000 + i) so any mapping error shows.
inline std::vector<uint8_t> TosImage(uint32_t base, size_t size) {
    std::vector<uint8_t> img(size);
    for (size_t i = 0; i + 1 < size; i += 2) {
        uint16_t w = static_cast<uint16_t>(0x1000 + i / 2);
        img[i] = static_cast<uint8_t>(w >> 8);
        img[i + 1] = static_cast<uint8_t>(w);
    }
    const uint8_t head[] = {0x60, 0x2E, 0x01, 0x04, 0x00, 0xFC, 0x00, 0x30};
    for (size_t i = 0; i < sizeof head && i < size; ++i) img[i] = head[i];
    for (int i = 0; i < 4 && 8 + i < static_cast<int>(size); ++i)
        img[8 + i] = static_cast<uint8_t>(base >> (24 - 8 * i));
    return img;
}

inline std::string WriteRom(const std::string& path, const std::vector<uint8_t>& bytes) {
    ScratchDir::Write(path, std::string(bytes.begin(), bytes.end()));
    return path;
}

// A relative path of exactly `length` characters (at least 130) to a TOS
// image that exists: a folder of 128 characters and a file name of the rest,
// as no single name may be longer than 255.
inline std::string RomAtPathOfLength(size_t length, char fill) {
    const std::string folder(128, fill);
    std::filesystem::create_directories(folder);
    return WriteRom(folder + "/" + std::string(length - folder.size() - 1, fill), TosImage(0xFC0000, 16));
}
