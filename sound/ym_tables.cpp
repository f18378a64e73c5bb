// The YM2149's level tables.
//
// The tied-output levels come from a model of the output stage. Each channel
// alone gives a known level y (the single-channel rows below). We give a
// channel at level y a drive u(y) = y^alpha / (1 - y / k)^gamma, and the tied
// output of three channels is H(u(a) + u(b) + u(c)), where H maps drive back
// to level: H passes through every single-channel point and through four
// measured triple rows (two equal channels at the top, three equal channels
// at levels 5, 10 and 15), and between those points it is a power law (a
// straight line in log-log). Drive adds, H grows, so every table grows with
// each of its three levels, is symmetric, and hits every given row exactly.
#include "sound/ym_tables.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

std::array<uint16_t, 16> g_ymLevels = {62,   161,  265,  377,  580,  774,   1155,  1575,
                                       2260, 3088, 4570, 6233, 9330, 13187, 21220, 32767};
YmMixTable g_ymSumTable;
YmMixTable g_ymAllTonesOffTable;
YmMixTable g_ymZeroPeriodTable;
YmLevelList g_ymAllTonesOffLevels;
YmLevelList g_ymZeroPeriodLevels;

namespace {

bool g_built = false;

struct OutputStageModel {
    std::array<double, 16> single;  // the level of one channel alone, (a,0,0)
    double alpha, kFactor, gamma;   // the drive law; k = kFactor x the top level
    double twoAtTop;                // (15,15,0)
    double threeAt5, threeAt10, threeAt15;
};

constexpr OutputStageModel AllTonesOff = {
    {0, 120, 251, 385, 598, 840, 1258, 1725, 2536, 3483, 5151, 7054, 10367, 14634, 22931, 34469},
    0.935,
    2.0,
    2.1,
    55377,
    2640,
    14111,
    65119};
constexpr OutputStageModel ZeroPeriod = {
    {0, 56, 115, 177, 292, 406, 620, 856, 1265, 1749, 2603, 3582, 5233, 7396, 11385, 16375},
    0.915,
    2.0,
    1.6,
    33613,
    1327,
    7536,
    46602};

class TiedOutput {
public:
    explicit TiedOutput(const OutputStageModel& m) {
        const double k = m.kFactor * m.threeAt15;
        auto drive = [&](double y) { return std::pow(y, m.alpha) / std::pow(1.0 - y / k, m.gamma); };
        for (int l = 1; l < 16; ++l) drive_[l] = drive(m.single[l]);
        for (int l = 1; l < 16; ++l) points_.push_back({drive_[l], m.single[l]});
        points_.push_back({2 * drive_[15], m.twoAtTop});
        points_.push_back({3 * drive_[5], m.threeAt5});
        points_.push_back({3 * drive_[10], m.threeAt10});
        points_.push_back({3 * drive_[15], m.threeAt15});
        std::sort(points_.begin(), points_.end());
    }

    uint16_t Level(int a, int b, int c) const {
        const double u = drive_[a] + drive_[b] + drive_[c];
        if (u <= 0) return 0;
        // Below the first point, and above the last, the nearest segment's law.
        size_t i = 1;
        while (i + 1 < points_.size() && points_[i].first < u) ++i;
        const auto [u0, y0] = points_[i - 1];
        const auto [u1, y1] = points_[i];
        const double t = (std::log(u) - std::log(u0)) / (std::log(u1) - std::log(u0));
        const double y = std::exp(std::log(y0) + t * (std::log(y1) - std::log(y0)));
        return static_cast<uint16_t>(std::clamp(std::lround(y), 0L, 65535L));
    }

private:
    std::array<double, 16> drive_{};
    std::vector<std::pair<double, double>> points_;  // {drive, level}
};

void BuildList(const OutputStageModel& m, YmLevelList& list) {
    const TiedOutput out(m);
    int i = 0;
    for (int a = 15; a >= 0; --a)
        for (int b = a; b >= 0; --b)
            for (int c = b; c >= 0; --c) list[i++] = out.Level(a, b, c);
}

// Every stored level v becomes v x 49152 / 65119, written to all six orders
// of its triple.
void Expand(const YmLevelList& list, YmMixTable& table) {
    int i = 0;
    for (int a = 15; a >= 0; --a)
        for (int b = a; b >= 0; --b)
            for (int c = b; c >= 0; --c) {
                const auto v = static_cast<uint16_t>(uint32_t{list[i++]} * 49152u / 65119u);
                const int t[3] = {a, b, c};
                const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
                for (const auto& o : orders) table[t[o[0]] * 256 + t[o[1]] * 16 + t[o[2]]] = v;
            }
}

}  // namespace

namespace YmTables {

int TripleIndex(int a, int b, int c) {
    int t[3] = {a, b, c};
    std::sort(t, t + 3, std::greater<int>());
    // Triples before a: those with a larger first level; before b within a;
    // then c counts down from b.
    int index = 0;
    for (int x = 15; x > t[0]; --x) index += (x + 1) * (x + 2) / 2;
    for (int y = t[0]; y > t[1]; --y) index += y + 1;
    return index + (t[1] - t[2]);
}

void Build() {
    if (g_built) return;
    g_built = true;
    // A third of each level, so that three channels at the top sum to 32766;
    // the lowest level is silence.
    for (auto& l : g_ymLevels) l = static_cast<uint16_t>(l / 3);
    g_ymLevels[0] = 0;
    for (int i = 0; i < 4096; ++i)
        g_ymSumTable[i] = static_cast<uint16_t>(g_ymLevels[i >> 8] + g_ymLevels[(i >> 4) & 15] + g_ymLevels[i & 15]);
    BuildList(AllTonesOff, g_ymAllTonesOffLevels);
    BuildList(ZeroPeriod, g_ymZeroPeriodLevels);
    Expand(g_ymAllTonesOffLevels, g_ymAllTonesOffTable);
    Expand(g_ymZeroPeriodLevels, g_ymZeroPeriodTable);
}

}  // namespace YmTables
