// The chunks the machine registers today, in file order: the thirteen of a
// snapshot less the one whose owner has not landed its body yet ("SHOT" takes
// its place here when it does).
#pragma once

inline constexpr const char* kRegisteredChunkTags[] = {
    "MAIN", "68K!", "MFP!", "IT! ", "FDC!", "SHFT", "KEYB", "SND!", "RAM!", "BLT!", "DAC!", "ACIA",
};
