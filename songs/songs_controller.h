#pragma once

#include "songs/song_recorder.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

namespace platform {
class SettingsStore;
}

namespace songs {

class HlsReader;
class IcyReader;
class StationSongs;

// The songs feature without its window: what the main menu's entries and the status line need.
// It is told which station plays and when playback stops (by whoever owns the player), reads the
// station's stream itself while it plays (for the rolling buffer, and for Record Songs), and keeps
// its settings in the settings store's "Songs" section, Record Songs per station.
class SongsController final : public QObject {
    Q_OBJECT

  public:
    static constexpr const char* kSection = "Songs";

    // `musicFolder` gives the default folder (the desktop's music folder with "Zorvita"); it is
    // asked only when songs are saved or listed, since asking may make the folder.
    SongsController(platform::SettingsStore& settings, std::function<QString()> musicFolder,
                    LoudnessMeter& meter, QObject* parent = nullptr);
    ~SongsController() override;

    void stationPlaying(const QString& name, const QUrl& url);
    void stationStopped();

    bool isPlaying() const { return playing_; }
    bool recordSongs() const;
    // Turns Record Songs on or off for the station playing now (remembered for it).
    void setRecordSongs(bool on);
    // Sets Record Songs for a station, playing or not (a scheduled recording gives it back).
    void setRecordSongsFor(const QString& station, bool on);
    // Record Songs as remembered for a station.
    bool recordSongsFor(const QString& station) const;
    // False when nothing can be kept (nothing plays, or the buffer is off and nothing is recorded).
    bool keepThisSong();
    // Why the song `title`, announced on `station`, cannot be kept from the rolling buffer now,
    // in words for the user; empty when it can.
    QString whyNotKeep(const QString& station, const QString& title) const;
    // Keeps that song as "Keep This Song" keeps one. False when whyNotKeep() is not empty.
    bool keepTitle(const QString& station, const QString& title);
    // The status line's text: "Saving song: <title>" while a song is saved, else empty.
    QString statusText() const;
    // The folder setting, or the default folder.
    QString musicFolder();
    SongRecorder& recorder() { return *recorder_; }

    // The saved songs under a music folder (the Short pieces too), newest first.
    static QStringList savedSongs(const QString& musicFolder);

  Q_SIGNALS:
    void recordSongsChanged(bool on);
    void playingChanged(bool playing);
    void statusChanged(const QString& text);
    void songSaved(const songs::SavedSong& song);
    void notice(const QString& text);

  private:
    QString setting(const QString& key, const QString& fallback = {}) const;
    double number(const QString& key, double fallback) const;
    void save(const QString& key, const QString& value);
    void startReading();

    platform::SettingsStore& settings_;
    std::function<QString()> defaultFolder_;
    std::unique_ptr<SongRecorder> recorder_;
    std::unique_ptr<IcyReader> reader_;
    std::unique_ptr<HlsReader> hls_;
    std::unique_ptr<StationSongs> songs_;
    QString station_;
    QUrl url_;
    bool playing_ = false;
};

}  // namespace songs
