#include "loudness/LevellingController.h"

#include "loudness/LearnedLoudness.h"

namespace loudness {

LevellingController::LevellingController(LevelledPlayer& player, LoudnessSettings& settings,
                                         QObject* parent)
    : QObject(parent), player_(player), settings_(settings), leveler_(settings.target()) {
    timer_.setInterval(kTickMs);
    connect(&timer_, &QTimer::timeout, this, &LevellingController::tick);
}

void LevellingController::setEnabled(bool on) {
    if (on == enabled_) {
        return;
    }
    enabled_ = on;
    player_.setLevelling(on);
    if (!on) {
        keepLearned();
        timer_.stop();
        return;
    }
    leveler_.setTarget(settings_.target());
    if (!url_.isEmpty()) {
        const QString url = url_;
        stationStarted(url);
    }
}

void LevellingController::stationStarted(const QString& url) {
    if (url != url_) {
        keepLearned();
    }
    url_ = url;
    heardSecs_ = 0.0;
    sinceKept_ = 0.0;
    if (!enabled_) {
        return;
    }
    leveler_.start(settings_.learned(url));
    player_.setLevellingGain(leveler_.gainDb());
    Q_EMIT gainChanged(leveler_.gainDb());
    sinceTick_.start();
    timer_.start();
}

void LevellingController::stationStopped() {
    keepLearned();
    timer_.stop();
}

void LevellingController::keepLearned() {
    if (url_.isEmpty()) {
        return;
    }
    if (const auto lufs = leveler_.learnedLufs()) {
        settings_.setLearned(url_, *lufs);
    }
    sinceKept_ = 0.0;
}

void LevellingController::tick() {
    // Real elapsed time, so a late tick on a busy machine moves the gain no faster than allowed.
    const double elapsed = double(sinceTick_.restart()) / 1000.0;
    const std::optional<double> lufs = player_.meteredLoudness();
    if (lufs && *lufs > -70.0) {
        heardSecs_ += elapsed;
    }
    const double before = leveler_.gainDb();
    const double gain = leveler_.update({lufs, heardSecs_}, elapsed);
    if (gain != before) {
        player_.setLevellingGain(gain);
        Q_EMIT gainChanged(gain);
    }
    sinceKept_ += elapsed;
    if (sinceKept_ >= kKeepEverySecs) {
        keepLearned();
    }
}

}  // namespace loudness
