// The chunks the machine registers, in file order.
#pragma once

inline constexpr const char* kRegisteredChunkTags[] = {
    "MAIN", "SHOT", "68K!", "MFP!", "IT! ", "FDC!", "SHFT", "KEYB", "SND!", "RAM!", "BLT!", "DAC!", "ACIA",
};
