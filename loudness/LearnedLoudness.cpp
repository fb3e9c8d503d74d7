#include "loudness/LearnedLoudness.h"

#include "loudness/Leveler.h"
#include "platform/registry/settings_store.h"
#include "platform/ui/error.h"

#include <cmath>

namespace loudness {

namespace {

const QString kApp = QStringLiteral("Zorvita");
const QString kSection = QStringLiteral("Loudness");
const QString kLearned = QStringLiteral("Loudness Learned");

}  // namespace

bool LoudnessSettings::even() const {
    return settings_.GetSetting(kApp, kSection, QStringLiteral("Even")) == QStringLiteral("1");
}

void LoudnessSettings::setEven(bool on) {
    settings_.SaveSetting(kApp, kSection, QStringLiteral("Even"),
                          on ? QStringLiteral("1") : QStringLiteral("0"));
}

double LoudnessSettings::target() const {
    bool ok = false;
    const double value =
        settings_.GetSetting(kApp, kSection, QStringLiteral("Target")).trimmed().toDouble(&ok);
    return ok && std::isfinite(value) && value >= -40.0 && value <= -5.0
               ? value
               : Leveler::kDefaultTargetLufs;
}

std::optional<double> LoudnessSettings::learned(const QString& url) const {
    bool ok = false;
    const double value = settings_.GetSetting(kApp, kLearned, url).toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < -70.0 || value > 0.0) {
        return std::nullopt;
    }
    return value;
}

void LoudnessSettings::setLearned(const QString& url, double lufs) {
    try {
        settings_.SaveSetting(kApp, kLearned, url, QString::number(lufs, 'f', 1));
    } catch (const platform::Error&) {
        // Learning is a convenience: the station is measured again at its next start.
    }
}

}  // namespace loudness
