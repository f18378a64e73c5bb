// The YM2149's level tables: the given rows, growth with each level, symmetry.
#include <gtest/gtest.h>

#include "sound/ym_tables.h"

namespace {

// Checks the level tables that YmTables::Build fills, against fixed numbers and against general
// rules. Three levels from 0 to 15 pick an entry: the mix tables take them as a 12-bit index with
// the first level in the top four bits, while the level lists are reached through
// YmTables::TripleIndex. A row gives one triple and its expected entry in both lists.
struct Row {
    int a, b, c;
    uint16_t allTonesOff, zeroPeriod;
};
constexpr Row GivenRows[] = {
    {15, 15, 15, 65119, 46602}, {15, 15, 0, 55377, 33613}, {15, 0, 0, 34469, 16375}, {14, 0, 0, 22931, 11385},
    {13, 0, 0, 14634, 7396},    {8, 0, 0, 2536, 1265},     {1, 0, 0, 120, 56},       {10, 10, 10, 14111, 7536},
    {5, 5, 5, 2640, 1327},      {0, 0, 0, 0, 0},
};
// Entry a belongs to the triple (a, 0, 0), so index 15 repeats the 34469 of the row {15, 0, 0}.
constexpr uint16_t SingleAllOff[16] = {0,    120,  251,  385,  598,   840,   1258,  1725,
                                       2536, 3483, 5151, 7054, 10367, 14634, 22931, 34469};
constexpr uint16_t SingleZero[16] = {0,    56,   115,  177,  292,  406,  620,   856,
                                     1265, 1749, 2603, 3582, 5233, 7396, 11385, 16375};

class YmTablesTest : public ::testing::Test {
protected:
    void SetUp() override { YmTables::Build(); }
};

TEST_F(YmTablesTest, ChannelLevelsAndTheSummedTable) {
    const uint16_t levels[16] = {0, 53, 88, 125, 193, 258, 385, 525, 753, 1029, 1523, 2077, 3110, 4395, 7073, 10922};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(g_ymLevels[i], levels[i]) << i;
    // Three channels at 15 give 3 x 10922 = 32766, which still fits a signed 16-bit sample.
    EXPECT_EQ(g_ymSumTable[0xFFF], 32766);
    EXPECT_EQ(g_ymSumTable[0xF00], 10922);
    EXPECT_EQ(g_ymSumTable[0x123], 53 + 88 + 125);
}

TEST_F(YmTablesTest, TiedOutputListsHitEveryGivenRow) {
    // The list starts with the loudest triple, (15, 15, 15), and ends with silence.
    EXPECT_EQ(g_ymAllTonesOffLevels.front(), 65119);
    EXPECT_EQ(g_ymAllTonesOffLevels.back(), 0);
    for (const Row& r : GivenRows) {
        EXPECT_EQ(g_ymAllTonesOffLevels[YmTables::TripleIndex(r.a, r.b, r.c)], r.allTonesOff) << r.a << r.b << r.c;
        EXPECT_EQ(g_ymZeroPeriodLevels[YmTables::TripleIndex(r.a, r.b, r.c)], r.zeroPeriod) << r.a << r.b << r.c;
    }
    for (int a = 0; a < 16; ++a) {
        EXPECT_EQ(g_ymAllTonesOffLevels[YmTables::TripleIndex(a, 0, 0)], SingleAllOff[a]) << a;
        EXPECT_EQ(g_ymZeroPeriodLevels[YmTables::TripleIndex(a, 0, 0)], SingleZero[a]) << a;
    }
    // The tables hold smaller values than the lists, in one proportion: 49152 / 65119 and 35175 /
    // 46602 are both about 0.7548.
    EXPECT_EQ(g_ymAllTonesOffTable[0xFFF], 49152);
    EXPECT_EQ(g_ymZeroPeriodTable[0xFFF], 35175);
}

// Raising any one level raises the stored level; every order of a triple
// reads the same table entry.
TEST_F(YmTablesTest, TiedOutputTablesGrowAndAreSymmetric) {
    for (const YmLevelList* list : {&g_ymAllTonesOffLevels, &g_ymZeroPeriodLevels})
        for (int a = 0; a < 16; ++a)
            for (int b = 0; b < 16; ++b)
                for (int c = 0; c < 15; ++c) {
                    ASSERT_LT((*list)[YmTables::TripleIndex(a, b, c)], (*list)[YmTables::TripleIndex(a, b, c + 1)])
                        << a << "," << b << "," << c;
                }
    for (const YmMixTable* t : {&g_ymAllTonesOffTable, &g_ymZeroPeriodTable})
        for (int a = 0; a < 16; ++a)
            for (int b = 0; b < 16; ++b)
                for (int c = 0; c < 16; ++c) {
                    const uint16_t v = (*t)[a * 256 + b * 16 + c];
                    // Two rotations and one swap, checked for every triple, together cover all six
                    // orders. Raising c alone below therefore covers a and b as well.
                    ASSERT_EQ(v, (*t)[b * 256 + c * 16 + a]);
                    ASSERT_EQ(v, (*t)[c * 256 + a * 16 + b]);
                    ASSERT_EQ(v, (*t)[a * 256 + c * 16 + b]);
                    if (c < 15) {
                        // Equal neighbours pass here, while the lists above must rise at each
                        // step.
                        ASSERT_LE(v, (*t)[a * 256 + b * 16 + c + 1]);
                    }
                }
}

}  // namespace
