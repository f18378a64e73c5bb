// The chunks the machine registers today, in file order: the thirteen of a
// snapshot less those whose owners have not landed their bodies yet ("SHOT"
// and "DAC!" take their places here when they do).
#pragma once

inline constexpr const char* kRegisteredChunkTags[] = {
    "MAIN", "68K!", "MFP!", "IT! ", "FDC!", "SHFT", "KEYB", "SND!", "RAM!", "BLT!", "ACIA",
};
