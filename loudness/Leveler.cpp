#include "loudness/Leveler.h"

#include <algorithm>
#include <cmath>

namespace loudness {

void Leveler::start(std::optional<double> learnedLufs) {
    learned_ = learnedLufs;
    last_ = {};
    gain_ = learned_ ? desiredGain(*learned_) : kNewStationGainDb;
}

double Leveler::desiredGain(double stationLufs) const {
    return std::clamp(target_ - stationLufs, -kMaxGainDb, kMaxGainDb);
}

double Leveler::update(const Measurement& m, double elapsedSecs) {
    last_ = m;
    std::optional<double> estimate;
    if (m.integratedLufs && std::isfinite(*m.integratedLufs) && *m.integratedLufs > -70.0) {
        estimate = m.integratedLufs;
    }
    if (learned_ && (!estimate || m.seconds < kTrustMeterAfterSecs)) {
        estimate = learned_;
    }
    if (!estimate) {
        return gain_;
    }
    const double step = kGlideDbPerSecond * std::max(0.0, elapsedSecs);
    gain_ += std::clamp(desiredGain(*estimate) - gain_, -step, step);
    return gain_;
}

std::optional<double> Leveler::learnedLufs() const {
    if (last_.integratedLufs && std::isfinite(*last_.integratedLufs) &&
        *last_.integratedLufs > -70.0 && last_.seconds >= kTrustMeterAfterSecs) {
        return last_.integratedLufs;
    }
    return learned_;
}

QString gainText(double gainDb) {
    const double shown = std::round(gainDb * 10.0) / 10.0;
    return QStringLiteral("Loudness: %1%2 dB")
        .arg(shown > 0 ? QStringLiteral("+") : QString())
        .arg(shown == 0 ? 0.0 : shown, 0, 'f', 1);
}

}  // namespace loudness
