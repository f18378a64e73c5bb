// GIF87a writer for one 8-bit picture with a global colour table of 256
// entries. The LZW compressor keeps whole strings in a fixed store found
// through a 5003-slot hash table, and starts a new dictionary when the codes,
// the strings or the store run out; the output is an ordinary GIF stream.
// The encoder's state is module-global: one file is written at a time.
#pragma once

#include <cstdint>
#include <cstdio>

namespace GifEncoder {

// Where the code width grows around a forced clear and at the end of the
// picture. Decoders widen their codes after every code that fills the table
// up to 2^width, so the clear and end codes must follow the same rule;
// BeforeWidthRule writes them at the width in force before that last code
// (the way a decoder loses step), kept only to show the difference in tests.
enum class ClearOrder { AfterWidthRule, BeforeWidthRule };

// Writes width x height palette indices (rows from the top) as a GIF file
// and closes `file`. `colourTable` is 768 bytes {R, G, B} or null for a grey
// ramp. 0 when `file` is null (nothing written) or when a write or the close
// failed; 1 when the whole file was written.
int WriteFile(std::FILE* file, int width, int height, const uint8_t* pixels, const uint8_t* colourTable,
              ClearOrder order = ClearOrder::AfterWidthRule);
// The errno of the last WriteFile's first failing write or close; 0 when
// the file was written whole.
int LastWriteErrno();

// Appends one code of the current width to the output bits and writes a
// sub-block when one is due.
void PutCode(uint16_t code, std::FILE* file);

}  // namespace GifEncoder
