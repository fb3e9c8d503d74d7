#pragma once

#include "common/AppFolders.h"
#include "news/NewsClient.h"
#include "playback/playback.h"
#include "playback/playback_window.h"
#include "recording/ModRecorder.h"
#include "recording/RecordFlow.h"
#include "recording/ShowSavingProgress.h"
#include "stations/StationListModel.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class LiveEncoding;

namespace platform {
class MediaPlayer;
class Mci;
class MessageBoxes;
class SettingsStore;
class Shell;
}  // namespace platform

namespace session {

// What the record flow needs of the window that shows the session.
class RecordWindow {
  public:
    virtual ~RecordWindow() = default;
    virtual void NoHeadlines() = 0;
    virtual void ShowHeadlines() = 0;
    // Shows the record button and hides the stop-recording button (true), or the other way.
    virtual void showRecordButton(bool record) = 0;
    // The chosen recording rate; false when none is chosen.
    virtual bool selectedRate(int* index, QString* caption) const = 0;
    // Ends the buttons' rollover state.
    virtual void UnhookHover() = 0;
};

// The radio: the player with its handlers (playback::Playback), the recorder with the record
// flow, the headline client and the stream's title, with commands for every client (the window,
// the tray, desktop media controls, title notices, and the features of the main menu) and
// signals for what they show. It knows no widget: the program builds it before the window, and
// the window's parts come in later through the small interfaces of `Window` (bindWindow).
class RadioSession final : public QObject {
    Q_OBJECT
  public:
    struct Services {
        platform::MediaPlayer& player;
        // The start sound's clip device and the wave recorder.
        platform::Mci& mci;
        platform::MessageBoxes& boxes;
        platform::SettingsStore& settings;
        platform::Shell& shell;
        // Where the shipped files are, and where recordings and the station file go.
        AppFolders folders;
        // The number of capture sources of the sound server (0 when none is reachable).
        std::function<int()> captureDeviceCount;
        // Now, for a recording's name.
        std::function<QDateTime()> now;
        // Whether the player's sound can be recorded now (see RecordFlow::Services).
        std::function<bool()> playerSoundReady = {};
        // The headline page.
        QString newsUrl = {};
        // Encodes the Record button's recording while it runs (none: converted at Stop).
        LiveEncoding* liveEncoding = nullptr;
    };
    struct Window {
        // The selection and the counter of the window's view of the station model; the
        // stations themselves are the session's model.
        playback::StationList& stations;
        // The window's icon, its menus and the tray, as the player drives them.
        playback::PlayerWindow& chrome;
        RecordWindow& record;
        // Where the recorder and the conversion write their progress.
        StatusLabel& status;
    };

    // Until a window is bound, the session has no selection and shows nothing.
    explicit RadioSession(Services services, QObject* parent = nullptr);
    RadioSession(Services services, Window window, QObject* parent = nullptr);
    ~RadioSession() override;
    RadioSession(const RadioSession&) = delete;
    RadioSession& operator=(const RadioSession&) = delete;

    // The window that shows the session; its parts must outlive the session or be bound again.
    void bindWindow(Window window);

    // Commands. Each runs the same handler as the window's button, with its messages.
    void play();
    // Selects the station at `row` and plays it; nothing when there is no such row.
    void play(int row);
    // Plays a stream that is not in the station list, under a name of its own.
    void playStream(const QString& name, const QString& url);
    void stop();
    // The station after or before the selected one; nothing past either end of the list.
    void next();
    void previous();
    // Starts a recording; it runs (inside this call) until stopRecording.
    void record();
    void stopRecording();
    void openAdvancedRecorder();
    // Before the program or the player closes: a recording under way is stopped and saved
    // (once its stop action has begun, that action finishes it).
    void endRecording();
    // The station list's selection changed (a click, the keys, a scroll button).
    void stationSelected();
    // Adds a station at the end of the list and saves the station file, tells the user, and
    // selects it. Throws platform::Error, the list unchanged, when the file cannot be written.
    void addStation(const QString& name, const QString& url);

    // State.
    // Whether the player plays now (state 3).
    bool playing() const;
    // Whether a play attempt the user started is under way (connecting or playing).
    bool attempting() const { return playback_.IsPlaying(); }
    int playState() const;
    // The selected row, -1 when none.
    int currentRow() const;
    int stationCount() const;
    QString stationName(int row) const;
    // The station that plays, as it was started (empty before the first play).
    QString currentStation() const { return playback_.CurrentStation(); }
    QString title() const;
    // 0 to 1.
    double volume() const;
    void setVolume(double volume);
    bool recording() const { return tag_ == QLatin1String("RecordStarted"); }
    // The window's tag of the design: "RecordStarted" while a recording runs.
    const QString& tag() const { return tag_; }
    void setTag(const QString& tag);

    // The stations, loaded from and saved to the station file ("Player.dll" in the data folder);
    // the window's lists are views of it.
    StationListModel& stations() { return model_; }
    const StationListModel& stations() const { return model_; }

    // The parts, for the window's controls that have handlers of their own (the View menu, full
    // screen, the recording rate, the headline strip).
    platform::MediaPlayer& player() { return player_; }
    playback::Playback& playback() { return playback_; }
    ModRecorder& recorder() { return recorder_; }
    ::RecordFlow& recordFlow() { return flow_; }
    news::NewsClient& news() { return news_; }

  Q_SIGNALS:
    // The player's state changed (see platform::PlayState).
    void playStateChanged(int state);
    // Another station is selected.
    void currentStationChanged(int row);
    // The station list changed.
    void stationsChanged();
    // The stream announced a new title (empty: none, or the stream stopped).
    void titleChanged(const QString& title);
    void volumeChanged();
    // A recording started (true) or ended (false).
    void recordingChanged(bool recording);
    // The recorder's and the conversion's progress text, as the status line shows it.
    void recordingProgress(const QString& text);

  private:
    class Status;
    class View;
    class Tag;
    class List;
    class Chrome;

    platform::MediaPlayer& player_;
    platform::MessageBoxes& boxes_;
    StationListModel model_;
    // The bound window's parts; null until bindWindow.
    std::unique_ptr<Window> window_;
    std::unique_ptr<List> stations_;
    std::unique_ptr<Chrome> chrome_;
    QString tag_;
    std::unique_ptr<Status> status_;
    std::unique_ptr<View> view_;
    std::unique_ptr<Tag> tagView_;
    ModRecorder recorder_;
    ::RecordFlow flow_;
    playback::Playback playback_;
    news::NewsClient news_;
};

}  // namespace session
