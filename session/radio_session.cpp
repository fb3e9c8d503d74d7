#include "session/radio_session.h"

#include "platform/player/media_player.h"
#include "platform/player/play_state.h"
#include "platform/ui/message_box.h"
#include "platform/ui/report_error.h"

#include <cmath>
#include <utility>

namespace session {

// The recorder's status line: the window's label, and the progress signal.
class RadioSession::Status final : public StatusLabel {
  public:
    explicit Status(RadioSession& s) : s_(s) {}
    void setCaption(const QString& text) override {
        if (s_.window_) {
            s_.window_->status.setCaption(text);
        }
        Q_EMIT s_.recordingProgress(text);
    }
    void repaintNow() override {
        if (s_.window_) {
            s_.window_->status.repaintNow();
        }
    }

  private:
    RadioSession& s_;
};

// The record flow's view: the session keeps the tag and answers whether a station plays; the
// rest is the window's.
class RadioSession::View final : public ::RecordView {
  public:
    explicit View(RadioSession& s) : s_(s) {}
    bool IsPlaying() const override { return s_.playback_.IsPlaying(); }
    void NoHeadlines() override {
        if (s_.window_) {
            s_.window_->record.NoHeadlines();
        }
    }
    void ShowHeadlines() override {
        if (s_.window_) {
            s_.window_->record.ShowHeadlines();
        }
    }
    void showRecordButton(bool record) override {
        if (s_.window_) {
            s_.window_->record.showRecordButton(record);
        }
    }
    bool selectedRate(int* index, QString* caption) const override {
        return s_.window_ && s_.window_->record.selectedRate(index, caption);
    }
    void setTag(const QString& tag) override { s_.setTag(tag); }
    void UnhookHover() override {
        if (s_.window_) {
            s_.window_->record.UnhookHover();
        }
    }

  private:
    RadioSession& s_;
};

// The player's view of the recording: its Stop ends a recording under way.
class RadioSession::Tag final : public playback::RecordFlow {
  public:
    explicit Tag(RadioSession& s) : s_(s) {}
    QString tag() const override { return s_.tag_; }
    void stopRecording() override { s_.flow_.StopRecordingAction(); }

  private:
    RadioSession& s_;
};

// The list the player plays from: the session's stations, with the window's selection and
// counter.
class RadioSession::List final : public playback::StationList {
  public:
    explicit List(RadioSession& s) : s_(s) {}
    int count() const override { return s_.model_.count(); }
    int selectedIndex() const override {
        return s_.window_ ? s_.window_->stations.selectedIndex() : -1;
    }
    void select(int index) override {
        if (s_.window_) {
            s_.window_->stations.select(index);
        }
    }
    QString text(int index) const override { return s_.model_.name(index); }
    QString url(int index) const override { return s_.model_.url(index); }
    void setCounterCaption(const QString& caption) override {
        if (s_.window_) {
            s_.window_->stations.setCounterCaption(caption);
        }
    }

  private:
    RadioSession& s_;
};

// The window's chrome as the player drives it.
class RadioSession::Chrome final : public playback::PlayerWindow {
  public:
    explicit Chrome(RadioSession& s) : s_(s) {}
    void endRollover() override {
        if (s_.window_) {
            s_.window_->chrome.endRollover();
        }
    }
    void setPicMessVisible(bool visible) override {
        if (s_.window_) {
            s_.window_->chrome.setPicMessVisible(visible);
        }
    }
    void setFlashIcon(int index) override {
        if (s_.window_) {
            s_.window_->chrome.setFlashIcon(index);
        }
    }
    void refreshTray() override {
        if (s_.window_) {
            s_.window_->chrome.refreshTray();
        }
    }
    void setPauseCaption(const QString& caption) override {
        if (s_.window_) {
            s_.window_->chrome.setPauseCaption(caption);
        }
    }
    void setShowVolCaption(const QString& caption) override {
        if (s_.window_) {
            s_.window_->chrome.setShowVolCaption(caption);
        }
    }
    void popupViewMenu(bool withVideoSize) override {
        if (s_.window_) {
            s_.window_->chrome.popupViewMenu(withVideoSize);
        }
    }

  private:
    RadioSession& s_;
};

RadioSession::RadioSession(Services s, QObject* parent)
    : QObject(parent),
      player_(s.player),
      boxes_(s.boxes),
      model_(s.folders.data + QStringLiteral("/Player.dll")),
      stations_(std::make_unique<List>(*this)),
      chrome_(std::make_unique<Chrome>(*this)),
      status_(std::make_unique<Status>(*this)),
      view_(std::make_unique<View>(*this)),
      tagView_(std::make_unique<Tag>(*this)),
      recorder_(s.mci, s.boxes, *status_, s.folders.recordings),
      flow_(recorder_, *view_,
            ::RecordFlow::Services{s.boxes, s.shell, *status_, std::move(s.captureDeviceCount),
                                   std::move(s.now), std::move(s.playerSoundReady), s.liveEncoding},
            s.folders),
      playback_(s.player, *stations_, *chrome_, *tagView_, s.boxes, s.settings, s.mci,
                s.folders.shipped),
      news_(std::move(s.newsUrl)) {
    // The player handlers take the state notification; the session hands it on after them.
    player_.StatusChange = [this, handlers = player_.StatusChange] {
        handlers();
        Q_EMIT playStateChanged(playState());
    };
    player_.TitleChange = [this] { Q_EMIT titleChanged(title()); };
    player_.VolumeChange = [this] { Q_EMIT volumeChanged(); };
    // The counter follows the list's length; clients hear of every change.
    const auto changed = [this] {
        playback_.LstStations_Click();
        Q_EMIT stationsChanged();
    };
    connect(&model_, &QAbstractItemModel::rowsInserted, this, changed);
    connect(&model_, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(&model_, &QAbstractItemModel::rowsMoved, this, changed);
    connect(&model_, &QAbstractItemModel::modelReset, this, changed);
}

RadioSession::RadioSession(Services s, Window w, QObject* parent)
    : RadioSession(std::move(s), parent) {
    bindWindow(w);
}

void RadioSession::bindWindow(Window w) {
    window_ = std::make_unique<Window>(w);
}

RadioSession::~RadioSession() {
    player_.TitleChange = nullptr;
    player_.VolumeChange = nullptr;
}

void RadioSession::play() {
    playback_.PicPlay_Click();
}

void RadioSession::play(int row) {
    if (row < 0 || row >= stations_->count()) {
        return;
    }
    stations_->select(row);
    stationSelected();
    playback_.PicPlay_Click();
}

void RadioSession::playStream(const QString& name, const QString& url) {
    playback_.PlayStream(name, url);
}

void RadioSession::stop() {
    playback_.PicStop_Click();
}

void RadioSession::next() {
    play(currentRow() + 1);
}

void RadioSession::previous() {
    // With no selection there is no station before it.
    if (currentRow() > 0) {
        play(currentRow() - 1);
    }
}

void RadioSession::record() {
    flow_.PicRecord_Click();
}

void RadioSession::stopRecording() {
    flow_.PicRecordStop_Click();
}

void RadioSession::openAdvancedRecorder() {
    flow_.PicAdvanceRec_Click();
}

void RadioSession::endRecording() {
    if (recording() && recorder_.RecordingActive) {
        flow_.StopRecordingAction();
    }
}

void RadioSession::stationSelected() {
    playback_.LstStations_Click();
    Q_EMIT currentStationChanged(currentRow());
}

void RadioSession::addStation(const QString& name, const QString& url) {
    model_.add(name, url);
    boxes_.show(QStringLiteral("Successfully added the new station"), platform::MsgInformation,
                platform::kAppTitle);
    stations_->select(model_.count() - 1);
    stationSelected();
}

bool RadioSession::playing() const {
    return playState() == platform::PlayPlaying;
}

int RadioSession::playState() const {
    return player_.playState();
}

int RadioSession::currentRow() const {
    return stations_->selectedIndex();
}

int RadioSession::stationCount() const {
    return stations_->count();
}

QString RadioSession::stationName(int row) const {
    return row >= 0 && row < stations_->count() ? stations_->text(row) : QString();
}

QString RadioSession::title() const {
    return player_.streamTitle();
}

double RadioSession::volume() const {
    return player_.volume() / 100.0;
}

void RadioSession::setVolume(double volume) {
    player_.setVolume(static_cast<int>(std::lround(volume * 100)));
}

void RadioSession::setTag(const QString& tag) {
    const bool was = recording();
    tag_ = tag;
    if (recording() != was) {
        Q_EMIT recordingChanged(recording());
    }
}

}  // namespace session
