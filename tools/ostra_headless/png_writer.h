// A small PNG writer for the headless tool's screenshots: 8-bit RGB, no
// interlace, every row with filter 0, the image data compressed with zlib.
// The file is made whole in memory, for the caller to write in one go.
#pragma once

#include <cstdint>
#include <vector>

// `rgb` holds width x height pixels of three bytes, rows top first; `file`
// gets the whole PNG file. False, with errno telling why, when the sizes do
// not match or memory runs out.
bool EncodePng(int width, int height, const std::vector<uint8_t>& rgb, std::vector<uint8_t>& file);
