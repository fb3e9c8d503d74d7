#include "schedule/Fade.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace schedule {

double fadeOutFactor(double secondsLeft, double fadeSecs) {
    const double r = std::clamp(secondsLeft / fadeSecs, 0.0, 1.0);
    return 0.5 * (1.0 - std::cos(std::numbers::pi * r));
}

double fadeInFactor(double secondsIn, double riseSecs) {
    const double r = std::clamp(secondsIn / riseSecs, 0.0, 1.0);
    return r * r;
}

}  // namespace schedule
