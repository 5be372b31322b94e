#pragma once

// Finding a stretch of what was sent (or of a reference play) in a play.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// The best match of ref[from, from + count) in played within lags [least,
// most] of from (played index less ref index), by normalised correlation:
// the lag, in samples.
inline int BestLag(const std::vector<int16_t>& ref, size_t from, size_t count,
                   const std::vector<int16_t>& played, int least, int most) {
    double best = -1e300;
    int lag = least;
    for (int d = least; d <= most; ++d) {
        if (static_cast<long>(from) + d < 0 || from + d + count > played.size() ||
            from + count > ref.size()) {
            continue;
        }
        double cross = 0, energy = 0;
        for (size_t i = 0; i < count; ++i) {
            const double p = played[from + d + i];
            cross += p * ref[from + i];
            energy += p * p;
        }
        const double score = energy > 0 ? cross / std::sqrt(energy) : 0;
        if (score > best) {
            best = score;
            lag = d;
        }
    }
    return lag;
}
