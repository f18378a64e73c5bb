// A small PNG writer for the headless tool's screenshots: 8-bit RGB, no
// interlace, every row with filter 0, the image data compressed with zlib.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// `rgb` holds width x height pixels of three bytes, rows top first. False,
// with errno telling why, when the file cannot be written.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);
