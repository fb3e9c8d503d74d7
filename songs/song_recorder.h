#pragma once

#include "songs/frames.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <vector>

namespace songs {

class LoudnessMeter;
class SongFile;

struct SongSettings {
    QString folder;              // the music folder; each station gets a folder inside
    double searchSeconds = 3;    // the quiet moment is looked for this far around a title change
    double overlapSeconds = 1;   // each file starts this much before its cut and ends after
    double minimumSeconds = 40;  // shorter pieces go to the "Short" subfolder
    double returnSeconds = 10;   // a title back within this continues its song
    double bufferSeconds = 600;  // the rolling buffer behind "Keep This Song"
    double hourSeconds = 3600;   // file length for stations without titles
    double noTitleSeconds = 30;  // a stream with metadata but no title for this long has none
};

// The station now playing, as the recorder needs it.
struct StationStream {
    QString name;
    QString url;
    bool sendsMetadata = true;  // false: the server offered no titles at all
    double titleOffset = 0;     // seconds added to each title change (titles that come early)
    QStringList ignoreList;     // announced titles that are not songs
};

struct SavedSong {
    QString path;
    QString title;  // as announced
    QString station;
    bool incomplete = false;
    bool isShort = false;
    double seconds = 0;
};

// Turns the station's audio (with its titles at their byte) into one file per song: it keeps the
// stream's frames in a bounded rolling buffer, places each cut at the quietest moment near the
// title change, and writes the frames of each song with an overlap on both sides. Time is the
// stream's own (counted from its frames), so every decision is the same however fast the bytes
// come. Lives on one thread; no widgets.
class SongRecorder final : public QObject {
    Q_OBJECT

  public:
    SongRecorder(LoudnessMeter& meter, SongSettings settings, QObject* parent = nullptr);
    ~SongRecorder() override;

    // Whether every song is saved (off: only what "Keep This Song" asks for).
    void setRecordSongs(bool on);
    bool recordSongs() const { return recordSongs_; }

    // Where the next songs go (the station's folder is made inside).
    void setFolder(const QString& folder) { settings_.folder = folder; }

    // A station starts: the buffer starts again.
    void begin(const StationStream& station);
    // A title whose metadata block came after `audioOffset` bytes of this connection's audio.
    void addTitle(qint64 audioOffset, const QString& title);
    void addAudio(const QByteArray& audio);
    // The connection was made again (within the grace the stream allows): its bytes count from 0
    // again, and the song goes on in the same file.
    void reconnected();
    // Stop, another station, or a stream that is gone for good: what is being saved is kept,
    // marked incomplete.
    void end();

    // Saves the song playing now from its start (as far as the buffer reaches) to its end, and
    // the song before it. False when there is nothing to keep.
    bool keepThisSong();

    // What keeping a title this station announced would do now.
    enum class TitleHeld {
        Keepable,  // the buffer holds the song from its start
        Playing,   // the song playing now (or just announced): kept, it is saved when it ends
        Saved,     // saved already, or being saved
        NotSong,   // the station's name or an ignored title
        Gone,      // the buffer no longer holds its start, or it never played here
    };
    TitleHeld titleHeld(const QString& title) const;
    // Saves the last song announced as `title` as "Keep This Song" saves it: from the buffer at
    // once, or when it ends if it plays now. False when titleHeld() is not Keepable or Playing.
    bool keepTitle(const QString& title);

    // Bytes of compressed audio in the rolling buffer.
    qint64 bufferBytes() const { return bufferBytes_; }
    // Seconds of this station's stream seen so far.
    double streamSeconds() const { return streamTime_; }
    double bufferedSeconds() const;
    // Stream times (seconds) of the cuts made so far for this station.
    const std::vector<double>& cutTimes() const { return cuts_; }
    // The title being saved now, empty when none.
    QString savingTitle() const;

  Q_SIGNALS:
    void savingChanged(const QString& title);
    void songSaved(const songs::SavedSong& song);
    // Something the user must hear of once: a full disk, a folder that cannot be written, a
    // station without titles.
    void notice(const QString& text);
    void recordSongsChanged(bool on);

  private:
    struct Timed {
        Frame frame;
        double start = 0;
    };
    struct Pending {
        qint64 index = 0;
        double time = 0;
        QString title;
        bool chain = false;  // announced by a new link of a chained Ogg stream, at its first frame
        bool keep = false;   // the song this title starts is kept
    };
    // A song cut so far whose start the buffer still holds.
    struct Span {
        QString title;
        qint64 start = 0;
        qint64 end = 0;
        bool completeStart = false;
        bool saved = false;
    };
    struct Segment;

    void onFrame(Frame frame);
    void decide(bool all);
    void cutAt(const Pending& change);
    void write();
    bool writeSegment(Segment& segment, qint64 upTo);
    void close(std::unique_ptr<Segment> segment, bool cutShort);
    void evict();
    void failed(Segment& segment);
    void enterHourMode();
    std::unique_ptr<Segment> newSegment(const QString& title, qint64 start, bool completeStart);
    const Timed& at(qint64 index) const;
    qint64 firstAtOrAfter(double time) const;
    double decisionDelay() const;
    double safeTime() const;
    QString stationFolder() const;

    LoudnessMeter& meter_;
    SongSettings settings_;
    StationStream station_;
    bool recordSongs_ = false;
    bool active_ = false;
    bool hourMode_ = false;
    bool titleSeen_ = false;
    bool toldFolder_ = false;
    bool toldFull_ = false;

    FrameSplitter splitter_;
    std::vector<std::pair<qint64, QString>> waitingTitles_;
    std::deque<Timed> buffer_;
    qint64 firstIndex_ = 0;
    qint64 nextIndex_ = 0;
    double streamTime_ = 0;
    qint64 bufferBytes_ = 0;
    std::deque<Pending> pending_;
    std::unique_ptr<Segment> current_;
    std::unique_ptr<Segment> previous_;
    std::vector<double> cuts_;
    qint64 keepThrough_ = -1;  // segments starting at a title change up to this frame are kept
    std::deque<Span> spans_;
    QString saving_;
};

}  // namespace songs
