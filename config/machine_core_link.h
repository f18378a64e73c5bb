// What the ROM loader and the settings use of the machine core: the memory
// block with its ROM and cartridge areas and their loader and the move of the
// ROM's records in the processor's region lists (machine/memory.h), and the
// command line's autorun option (machine/app.h).
#pragma once

#include "machine/memory.h"
#include "machine/app.h"
