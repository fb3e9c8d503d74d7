#include "app/features/loudness_feature.h"

#include "app/main_menu.h"
#include "loudness/LearnedLoudness.h"
#include "loudness/LevellingController.h"
#include "platform/player/mpv_player.h"
#include "platform/ui/error.h"
#include "platform/ui/message_box.h"

#include <QAction>

namespace app {

class LoudnessFeature::Player final : public loudness::LevelledPlayer {
  public:
    explicit Player(platform::MpvPlayer& p) : p_(p) {}
    void setLevelling(bool on) override { p_.setLevelling(on); }
    std::optional<double> meteredLoudness() const override { return p_.meteredLoudness(); }
    void setLevellingGain(double gainDb) override { p_.setLevellingGain(gainDb); }

  private:
    platform::MpvPlayer& p_;
};

LoudnessFeature::LoudnessFeature(MainMenu& menu, platform::MpvPlayer& player,
                                 platform::SettingsStore& settings, platform::MessageBoxes& boxes,
                                 QObject* parent)
    : QObject(parent),
      mpv_(&player),
      boxes_(boxes),
      settings_(std::make_unique<loudness::LoudnessSettings>(settings)),
      player_(std::make_unique<Player>(player)),
      controller_(std::make_unique<loudness::LevellingController>(*player_, *settings_)) {
    toggle_ = menu.addFeature(QStringLiteral("Even Loudness"), [this] {
        const bool on = toggle_->isChecked();
        try {
            settings_->setEven(on);
        } catch (const platform::Error& e) {
            boxes_.show(e.description(), platform::MsgExclamation, QStringLiteral("Even Loudness"));
        }
        controller_->setEnabled(on);
        gain_->setVisible(on);
    });
    toggle_->setCheckable(true);
    gain_ = menu.addFeature(loudness::gainText(0.0), [] {});
    gain_->setEnabled(false);
    connect(controller_.get(), &loudness::LevellingController::gainChanged, this,
            [this](double g) { gain_->setText(loudness::gainText(g)); });
    connect(mpv_, &platform::MpvPlayer::playStateChanged, this, &LoudnessFeature::playStateChanged);

    const bool on = settings_->even();
    toggle_->setChecked(on);
    gain_->setVisible(on);
    controller_->setEnabled(on);
}

LoudnessFeature::~LoudnessFeature() {
    controller_->stationStopped();
}

void LoudnessFeature::playStateChanged() {
    if (!mpv_) {
        return;
    }
    const int state = mpv_->playState();
    // A stream that opens counts already, so its gain is in the filters before its sound flows.
    const bool playing = state == platform::PlayPlaying || state == platform::PlayBuffering ||
                         state == platform::PlayTransitioning;
    if (playing && !playing_) {
        controller_->stationStarted(mpv_->URL());
    } else if (!playing && playing_) {
        controller_->stationStopped();
    }
    playing_ = playing;
}

}  // namespace app
