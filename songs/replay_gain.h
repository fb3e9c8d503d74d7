#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <optional>

namespace songs {

// The loudness figures other players level a song file by, after ReplayGain 2.0: the gain that
// brings the song's integrated loudness (EBU R128) to -18 LUFS, and its sample peak.
struct TrackGain {
    double gainDb = 0;
    double peak = 0;  // 1.0 is full scale
};

inline constexpr double kReplayGainReferenceLufs = -18;

// Decodes the whole file (any container and codec FFmpeg reads) and measures it with
// libebur128. None for a file that cannot be decoded or holds only silence.
std::optional<TrackGain> measureTrackGain(const QString& path);

// "-3.21 dB" and "0.912345", as the tags hold them.
QString gainText(double gainDb);
QString peakText(double peak);

// Writes REPLAYGAIN_TRACK_GAIN and REPLAYGAIN_TRACK_PEAK into the file's own tag: ID3v2 user
// text frames (TXXX) in MPEG audio and ADTS files, which carry an ID3v2 tag, and the format's own
// fields elsewhere (Xiph comments in Ogg). Other tags and the audio are left as they are.
bool writeTrackGain(const QString& path, const TrackGain& gain);

// Measures and tags saved songs one after another on a thread of its own, so the window never
// waits for a song's decoding; the result comes back on the thread the tagger lives on.
class TrackGainTagger final : public QObject {
    Q_OBJECT

  public:
    explicit TrackGainTagger(QObject* parent = nullptr);
    // Waits for the song being tagged.
    ~TrackGainTagger() override;

    void tag(const QString& path);

  Q_SIGNALS:
    // `tagged` is false when the song could not be measured or its tag not written.
    void done(const QString& path, bool tagged);

  private:
    QThreadPool pool_;
};

}  // namespace songs
