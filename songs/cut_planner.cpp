#include "songs/cut_planner.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace songs {

namespace {

constexpr double kSilence = 1e-7;  // -70 dB full scale

qsizetype nearestFrame(const std::vector<double>& starts, double time) {
    const auto at = std::lower_bound(starts.begin(), starts.end(), time);
    qsizetype index = at - starts.begin();
    if (index > 0 && (index == static_cast<qsizetype>(starts.size()) ||
                      time - starts[index - 1] < starts[index] - time)) {
        --index;
    }
    return index;
}

}  // namespace

qsizetype quietestCut(const std::vector<double>& starts, const std::vector<double>& durations,
                      const std::vector<double>& energy, double nominal, double search,
                      double window) {
    const auto count = static_cast<qsizetype>(starts.size());
    if (count == 0) {
        return 0;
    }
    const double frameSeconds = durations.front() > 0 ? durations.front() : window;
    const qsizetype span = std::max<qsizetype>(1, std::llround(window / frameSeconds));
    std::vector<qsizetype> first;
    std::vector<double> score;
    for (qsizetype s = 0; s + span <= count; ++s) {
        const double end = starts[s + span - 1] + durations[s + span - 1];
        if (starts[s] < nominal - search - 1e-9 || end > nominal + search + 1e-9) {
            continue;
        }
        double sum = 0;
        for (qsizetype i = s; i < s + span; ++i) {
            sum += std::isfinite(energy[i]) ? energy[i] : 1.0;
        }
        first.push_back(s);
        score.push_back(sum / static_cast<double>(span));
    }
    if (first.empty()) {
        return nearestFrame(starts, nominal);
    }
    const double quietest = *std::min_element(score.begin(), score.end());
    const double limit = std::max(quietest * 2, kSilence);
    qsizetype best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < first.size();) {
        if (score[i] > limit) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j + 1 < first.size() && score[j + 1] <= limit && first[j + 1] == first[j] + 1) {
            ++j;
        }
        // The run of quiet windows covers frames first[i] to first[j] + span - 1.
        const qsizetype cut = (first[i] + first[j] + span + 1) / 2;
        const double distance = std::abs(starts[std::min(cut, count - 1)] - nominal);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = cut;
        }
        i = j + 1;
    }
    return std::min(best, count - 1);
}

}  // namespace songs
