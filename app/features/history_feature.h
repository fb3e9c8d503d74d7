#pragma once

#include "history/history_recorder.h"
#include "history/history_store.h"

#include <QString>

#include <functional>
#include <memory>

namespace platform {
class Shell;
class SettingsStore;
}  // namespace platform

namespace history {
class HistoryWindow;
}
namespace songs {
class SongsController;
}

namespace app {

class FrmFM;

// The history of what played: keeps the player's titles and listening sessions, and adds
// "History…" to the main menu.
class HistoryFeature {
  public:
    // `stationName` is the name of the station that plays, as it was started.
    HistoryFeature(FrmFM& window, platform::Shell& shell, platform::SettingsStore& settings,
                   const QString& databasePath, std::function<QString()> stationName);
    ~HistoryFeature();

    history::HistoryStore& store() { return store_; }
    history::HistoryRecorder& recorder() { return recorder_; }
    // The player's state or title changed: a station started, stopped, or announced a title.
    void playerChanged(int playState, const QString& url, const QString& title);
    // Shows the History window (made at its first opening) in the skin's colours.
    void open();
    // The window offers to keep an entry's song while the songs feature's rolling buffer holds
    // it. Called before the window first opens.
    void offerKeepingSongs(songs::SongsController& songs);
    history::HistoryWindow* historyWindow() const { return historyWindow_.get(); }

  private:
    FrmFM& window_;
    platform::Shell& shell_;
    platform::SettingsStore& settings_;
    std::function<QString()> stationName_;
    songs::SongsController* songs_ = nullptr;
    history::HistoryStore store_;
    history::HistoryRecorder recorder_;
    std::unique_ptr<history::HistoryWindow> historyWindow_;
};

}  // namespace app
