#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace vendor_site {

// A scripted radio programme for testing song recording: "songs" of distinct steady tones with a
// short silence between them, encoded once and repeated for ever. The true song boundaries are
// known exactly, so a test can say how far a cut is from them.
class SongProgramme {
  public:
    enum class Codec { Mp3, Aac };

    struct Song {
        QString title;
        double frequency = 0;
        double seconds = 0;
    };

    static constexpr int kSampleRate = 44100;
    static constexpr double kGapSeconds = 0.4;

    // The fixed script every song stream plays.
    static const std::vector<Song>& script();

    explicit SongProgramme(Codec codec);

    Codec codec() const { return codec_; }
    // One pass of the programme: whole frames (MP3, or AAC in ADTS), starting in the middle of a
    // silence so that the passes join without a click.
    const QByteArray& bytes() const { return bytes_; }
    // Where each frame of a pass starts, in bytes.
    const std::vector<qsizetype>& frameOffsets() const { return frameOffsets_; }
    double frameSeconds() const;
    // Seconds of one pass, counted in frames.
    double passSeconds() const;
    // The true boundaries of one pass, in stream time (frames from the pass's start): the middle
    // of each silence, the codec's delay included. Boundary k ends song k.
    const std::vector<double>& boundaries() const { return boundaries_; }
    // The song playing at `seconds` of stream time (any pass) as an index into script(), its
    // title changing `shift` seconds after the true boundary (negative: before it).
    int songAt(double seconds, double shift = 0) const;

  private:
    Codec codec_;
    QByteArray bytes_;
    std::vector<qsizetype> frameOffsets_;
    std::vector<double> boundaries_;
    int frameSamples_ = 1152;
};

}  // namespace vendor_site
