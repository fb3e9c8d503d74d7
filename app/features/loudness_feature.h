#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class QAction;

namespace platform {
class MessageBoxes;
class MpvPlayer;
class SettingsStore;
}  // namespace platform

namespace loudness {
class LevellingController;
class LoudnessSettings;
}  // namespace loudness

namespace app {

class MainMenu;

// "Even Loudness" in the main menu: a check item stored as "Loudness"/"Even", and while it is
// on, an entry below it that shows the gain in use ("Loudness: +4.5 dB").
class LoudnessFeature final : public QObject {
    Q_OBJECT
  public:
    LoudnessFeature(MainMenu& menu, platform::MpvPlayer& player, platform::SettingsStore& settings,
                    platform::MessageBoxes& boxes, QObject* parent = nullptr);
    ~LoudnessFeature() override;

    QAction* toggle() const { return toggle_; }
    QAction* gainEntry() const { return gain_; }
    loudness::LevellingController& controller() { return *controller_; }

  private:
    class Player;
    void playStateChanged();

    // The player goes before this feature when the window closes.
    QPointer<platform::MpvPlayer> mpv_;
    platform::MessageBoxes& boxes_;
    std::unique_ptr<loudness::LoudnessSettings> settings_;
    std::unique_ptr<Player> player_;
    std::unique_ptr<loudness::LevellingController> controller_;
    QAction* toggle_;
    QAction* gain_;
    bool playing_ = false;
};

}  // namespace app
