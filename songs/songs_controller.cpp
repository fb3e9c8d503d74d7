#include "songs/songs_controller.h"

#include "platform/registry/settings_store.h"
#include "platform/ui/error.h"
#include "songs/hls_reader.h"
#include "songs/icy_reader.h"
#include "songs/station_songs.h"

#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

namespace songs {

namespace {

const QString kApp = QStringLiteral("Zorvita");

}  // namespace

SongsController::SongsController(platform::SettingsStore& settings,
                                 std::function<QString()> musicFolder, LoudnessMeter& meter,
                                 QObject* parent)
    : QObject(parent), settings_(settings), defaultFolder_(std::move(musicFolder)) {
    SongSettings s;
    s.bufferSeconds = 60 * number(QStringLiteral("BufferMinutes"), 10);
    s.minimumSeconds = number(QStringLiteral("MinimumSeconds"), 40);
    s.searchSeconds = number(QStringLiteral("SearchSeconds"), 3);
    s.overlapSeconds = number(QStringLiteral("OverlapSeconds"), 1);
    recorder_ = std::make_unique<SongRecorder>(meter, s);
    reader_ = std::make_unique<IcyReader>();
    hls_ = std::make_unique<HlsReader>();
    songs_ = std::make_unique<StationSongs>(*recorder_, *reader_);
    songs_->setHlsReader(*hls_);
    connect(recorder_.get(), &SongRecorder::savingChanged, this,
            [this] { Q_EMIT statusChanged(statusText()); });
    connect(recorder_.get(), &SongRecorder::songSaved, this, &SongsController::songSaved);
    connect(recorder_.get(), &SongRecorder::notice, this, &SongsController::notice);
    connect(recorder_.get(), &SongRecorder::recordSongsChanged, this, [this](bool on) {
        if (!on && playing_) {
            save(QStringLiteral("Record/") + station_, QStringLiteral("0"));
        }
        Q_EMIT recordSongsChanged(on);
    });
    connect(songs_.get(), &StationSongs::failed, this, [this](const QString& reason) {
        if (recorder_->recordSongs()) {
            Q_EMIT notice(QStringLiteral("Songs are not recorded: ") + reason);
        }
    });
}

QString SongsController::musicFolder() {
    const QString folder = setting(QStringLiteral("Folder"));
    return folder.isEmpty() ? defaultFolder_() : folder;
}

SongsController::~SongsController() {
    songs_->stop();
}

QString SongsController::setting(const QString& key, const QString& fallback) const {
    const QString value = settings_.GetSetting(kApp, QString::fromLatin1(kSection), key);
    return value.isEmpty() ? fallback : value;
}

double SongsController::number(const QString& key, double fallback) const {
    bool ok = false;
    const double value = setting(key).toDouble(&ok);
    return ok && value >= 0 ? value : fallback;
}

void SongsController::save(const QString& key, const QString& value) {
    try {
        settings_.SaveSetting(kApp, QString::fromLatin1(kSection), key, value);
    } catch (const platform::Error& error) {
        Q_EMIT notice(error.description());
    }
}

void SongsController::stationPlaying(const QString& name, const QUrl& url) {
    if (playing_ && name == station_ && url == url_) {
        return;
    }
    stationStopped();
    station_ = name;
    url_ = url;
    playing_ = true;
    recorder_->setRecordSongs(recordSongsFor(name));
    Q_EMIT playingChanged(true);
    startReading();
}

void SongsController::startReading() {
    const bool wanted = recorder_->recordSongs() || number(QStringLiteral("BufferMinutes"), 10) > 0;
    if (!playing_ || !wanted || songs_->isRunning()) {
        return;
    }
    if (url_.scheme() != QLatin1String("http") && url_.scheme() != QLatin1String("https")) {
        if (recorder_->recordSongs()) {
            Q_EMIT notice(QStringLiteral("Songs cannot be recorded from this station's stream."));
        }
        return;
    }
    const QString folder = musicFolder();
    if (folder.isEmpty()) {
        if (recorder_->recordSongs()) {
            Q_EMIT notice(QStringLiteral("Songs cannot be recorded: there is no music folder."));
        }
        return;
    }
    recorder_->setFolder(folder);
    StationStream station;
    station.name = station_;
    station.url = url_.toString();
    // Seconds, negative for titles that come late.
    station.titleOffset =
        std::clamp(setting(QStringLiteral("Offset/") + station_).toDouble(), -30.0, 30.0);
    station.ignoreList = setting(QStringLiteral("Ignore"), QStringLiteral("Advertisement"))
                             .split(QLatin1Char(';'), Qt::SkipEmptyParts);
    songs_->start(station, url_);
}

void SongsController::stationStopped() {
    if (!playing_) {
        return;
    }
    playing_ = false;
    songs_->stop();
    Q_EMIT playingChanged(false);
}

bool SongsController::recordSongs() const {
    return recorder_->recordSongs();
}

void SongsController::setRecordSongs(bool on) {
    if (playing_) {
        save(QStringLiteral("Record/") + station_, on ? QStringLiteral("1") : QStringLiteral("0"));
    }
    recorder_->setRecordSongs(on);
    startReading();
}

void SongsController::setRecordSongsFor(const QString& station, bool on) {
    if (playing_ && station == station_) {
        setRecordSongs(on);
        return;
    }
    save(QStringLiteral("Record/") + station, on ? QStringLiteral("1") : QStringLiteral("0"));
}

bool SongsController::recordSongsFor(const QString& station) const {
    return setting(QStringLiteral("Record/") + station) == QLatin1String("1");
}

bool SongsController::keepThisSong() {
    return playing_ && recorder_->keepThisSong();
}

QString SongsController::whyNotKeep(const QString& station, const QString& title) const {
    if (title.isEmpty()) {
        return QStringLiteral("This entry has no title.");
    }
    if (!playing_ || station != station_) {
        return QStringLiteral("Songs are kept only from the station playing now.");
    }
    switch (recorder_->titleHeld(title)) {
        case SongRecorder::TitleHeld::Keepable:
        case SongRecorder::TitleHeld::Playing:
            return {};
        case SongRecorder::TitleHeld::Saved:
            return QStringLiteral("This song is saved already.");
        case SongRecorder::TitleHeld::NotSong:
            return QStringLiteral("This title is not a song.");
        case SongRecorder::TitleHeld::Gone:
            break;
    }
    return QStringLiteral("The song buffer no longer holds this song.");
}

bool SongsController::keepTitle(const QString& station, const QString& title) {
    return whyNotKeep(station, title).isEmpty() && recorder_->keepTitle(title);
}

QString SongsController::statusText() const {
    const QString title = recorder_->savingTitle();
    return title.isEmpty() ? QString() : QStringLiteral("Saving song: ") + title;
}

QStringList SongsController::savedSongs(const QString& musicFolder) {
    std::vector<QFileInfo> files;
    QDirIterator it(musicFolder,
                    {QStringLiteral("*.mp3"), QStringLiteral("*.mp2"), QStringLiteral("*.mp1"),
                     QStringLiteral("*.aac"), QStringLiteral("*.ogg"), QStringLiteral("*.opus")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.push_back(it.nextFileInfo());
    }
    std::stable_sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return a.lastModified() > b.lastModified();
    });
    QStringList paths;
    for (const QFileInfo& file : files) {
        paths << file.filePath();
    }
    return paths;
}

}  // namespace songs
