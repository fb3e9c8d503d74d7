#pragma once

#include "app/window_adapters.h"

#include "common/AppFolders.h"

#include <QDateTime>

#include <functional>
#include <memory>

namespace platform {
class Mci;
class MessageBoxes;
class MpvPlayer;
class Registry;
class SettingsStore;
class Shell;
}  // namespace platform

namespace session {
class RadioSession;
}

namespace app {

class FrmFM;

// What the window's player and recorder need of the program.
struct MediaServices {
    // The program's one MCI session: the start sound's clip device and the wave recorder.
    platform::Mci& mci;
    // The number of capture sources of the sound server (0 when none is reachable).
    std::function<int()> captureDeviceCount;
    // Now, for a recording's name.
    std::function<QDateTime()> now;
    // Whether the player's sound can be recorded now (see RecordFlow::Services).
    std::function<bool()> playerSoundReady = {};
    // Encodes the Record button's recording while it runs (see RecordFlow::Services).
    LiveEncoding* liveEncoding = nullptr;
};

// The number of the error raised when the media player control cannot be created; Main takes
// it for a missing player.
inline constexpr long kErrCannotCreatePlayer = 429;

// The radio the program builds before its window: the media player control, not yet placed in
// a window, and the session over it.
struct Radio {
    Radio();
    ~Radio();
    Radio(Radio&&) noexcept;
    Radio& operator=(Radio&&) noexcept;

    std::unique_ptr<platform::MpvPlayer> player;
    std::unique_ptr<session::RadioSession> session;
};

// Creates the media player control with the visualisation that Main presets, and the session
// over it. Throws platform::Error kErrCannotCreatePlayer when the player cannot be created.
Radio composeRadio(platform::MessageBoxes& boxes, platform::SettingsStore& settings,
                   platform::Registry& registry, platform::Shell& shell, const AppFolders& folders,
                   MediaServices services);

// The window's media parts: the radio handed to the window, its media player control WM placed
// at the top-left corner of PicHolder, and the adapters through which the session reaches the
// window's controls. Every handler is connected to its control here.
class PlayerParts {
  public:
    PlayerParts(FrmFM& window, Radio radio);
    ~PlayerParts();
    PlayerParts(const PlayerParts&) = delete;
    PlayerParts& operator=(const PlayerParts&) = delete;

    platform::MpvPlayer* WM() const { return wm_; }
    session::RadioSession& session() { return *session_; }

  private:
    void connectControls(FrmFM& w);

    MessageLabel label_;
    WindowRecordView view_;
    WindowStationList stations_;
    WindowChrome chrome_;
    // Owned by PicHolder, as every control is owned by its container.
    platform::MpvPlayer* wm_;
    std::unique_ptr<session::RadioSession> session_;
};

}  // namespace app
