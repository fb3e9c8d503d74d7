#pragma once

#include "app/window_adapters.h"

#include <QDateTime>

#include <functional>
#include <memory>

namespace platform {
class Mci;
class MpvPlayer;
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

// The window's media parts: the media player control WM at the top-left corner of PicHolder, the
// radio session over it, and the adapters through which the session reaches the window's
// controls. Every handler is connected to its control here.
class PlayerParts {
  public:
    PlayerParts(FrmFM& window, MediaServices services);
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
