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
    Status(RadioSession& s, StatusLabel& window) : s_(s), window_(window) {}
    void setCaption(const QString& text) override {
        window_.setCaption(text);
        Q_EMIT s_.recordingProgress(text);
    }
    void repaintNow() override { window_.repaintNow(); }

  private:
    RadioSession& s_;
    StatusLabel& window_;
};

// The record flow's view: the session keeps the tag and answers whether a station plays; the
// rest is the window's.
class RadioSession::View final : public ::RecordView {
  public:
    View(RadioSession& s, RecordWindow& window) : s_(s), window_(window) {}
    bool IsPlaying() const override { return s_.playback_.IsPlaying(); }
    void NoHeadlines() override { window_.NoHeadlines(); }
    void ShowHeadlines() override { window_.ShowHeadlines(); }
    void showRecordButton(bool record) override { window_.showRecordButton(record); }
    bool selectedRate(int* index, QString* caption) const override {
        return window_.selectedRate(index, caption);
    }
    void setTag(const QString& tag) override { s_.setTag(tag); }
    void UnhookHover() override { window_.UnhookHover(); }

  private:
    RadioSession& s_;
    RecordWindow& window_;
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
    List(const StationListModel& model, playback::StationList& window)
        : model_(model), window_(window) {}
    int count() const override { return model_.count(); }
    int selectedIndex() const override { return window_.selectedIndex(); }
    void select(int index) override { window_.select(index); }
    QString text(int index) const override { return model_.name(index); }
    QString url(int index) const override { return model_.url(index); }
    void setCounterCaption(const QString& caption) override { window_.setCounterCaption(caption); }

  private:
    const StationListModel& model_;
    playback::StationList& window_;
};

RadioSession::RadioSession(Services s, Window w, QObject* parent)
    : QObject(parent),
      player_(s.player),
      boxes_(s.boxes),
      model_(s.folders.data + QStringLiteral("/Player.dll")),
      stations_(std::make_unique<List>(model_, w.stations)),
      status_(std::make_unique<Status>(*this, w.status)),
      view_(std::make_unique<View>(*this, w.record)),
      tagView_(std::make_unique<Tag>(*this)),
      recorder_(s.mci, s.boxes, *status_, s.folders.recordings),
      flow_(recorder_, *view_,
            ::RecordFlow::Services{s.boxes, s.shell, *status_, std::move(s.captureDeviceCount),
                                   std::move(s.now), std::move(s.playerSoundReady), s.liveEncoding},
            s.folders),
      playback_(s.player, *stations_, w.chrome, *tagView_, s.boxes, s.settings, s.mci,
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
