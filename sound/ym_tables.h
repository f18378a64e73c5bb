// The YM2149's level tables: the sixteen channel levels and the three
// 16x16x16 tables that turn the three channel terms into one output level.
//
// Three channels tied to one output do not simply add: the summed table adds
// the channel levels, the two others hold levels of the tied output, one for
// the chip with every tone switched off and one for tone periods of zero. We
// derive those two from a model of the output stage (below, in the .cpp).
#pragma once

#include <array>
#include <cstdint>

using YmMixTable = std::array<uint16_t, 4096>;  // index A x 256 + B x 16 + C

// One level per triple a >= b >= c, a from 15 down to 0, b from a down to 0,
// c from b down to 0: (15,15,15) first, (0,0,0) last.
constexpr int YmLevelTripleCount = 816;
using YmLevelList = std::array<uint16_t, YmLevelTripleCount>;

extern std::array<uint16_t, 16> g_ymLevels;
extern YmMixTable g_ymSumTable;
extern YmMixTable g_ymAllTonesOffTable;
extern YmMixTable g_ymZeroPeriodTable;
extern YmLevelList g_ymAllTonesOffLevels;
extern YmLevelList g_ymZeroPeriodLevels;

namespace YmTables {
// Builds every table; later calls do nothing.
void Build();
// Position of the triple (a, b, c), in any order, in a YmLevelList.
int TripleIndex(int a, int b, int c);
}  // namespace YmTables
