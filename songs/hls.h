#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace songs {

// What a playlist of an HLS station says.
struct HlsPlaylist {
    struct Segment {
        QUrl url;
        qint64 sequence = 0;
        double seconds = 0;
        QString title;  // the #EXTINF title, empty when none
    };
    QUrl variant;  // a master playlist: the first variant's playlist (nothing else is set)
    double targetSeconds = 0;
    bool ended = false;  // #EXT-X-ENDLIST
    std::vector<Segment> segments;
};

// Reads a playlist; addresses are resolved against `base`. Nothing when the text is no playlist.
std::optional<HlsPlaylist> parseHlsPlaylist(const QByteArray& text, const QUrl& base);

// The "Artist - Title" an ID3v2 tag names (TPE1 and TIT2, or TIT2 alone), cleaned as ICY titles
// are; nothing without TIT2. `*tagBytes` gets the tag's whole length (0: no tag at `data`).
std::optional<QString> id3Title(const QByteArray& data, qsizetype* tagBytes = nullptr);

// Takes the audio of an MPEG transport stream apart from the rest: the first audio stream the
// programme table names (AAC in ADTS, MPEG audio) as its elementary stream bytes, and the titles
// of its timed ID3 stream, each with the count of audio bytes that came before it.
class TsDemuxer {
  public:
    struct Title {
        qint64 audioOffset = 0;
        QString text;
    };
    // Appends the audio to `audio`; a title's offset is `base` plus the audio before it there.
    void feed(const QByteArray& bytes, qint64 base, QByteArray* audio, std::vector<Title>* titles);
    // The end of a segment: an ID3 packet still being put together is read.
    void flush(qint64 base, const QByteArray& audio, std::vector<Title>* titles);

  private:
    void packet(const unsigned char* p, qint64 base, QByteArray* audio, std::vector<Title>* titles);

    QByteArray pending_;
    int pmtPid_ = -1;
    int audioPid_ = -1;
    int id3Pid_ = -1;
    QByteArray id3_;
};

// Takes one HLS segment apart: a transport stream (through `ts`) or packed audio (an ID3 tag,
// whose title counts, then ADTS or MPEG audio frames). `audioOffset` is the audio handed on
// before this segment.
void splitHlsSegment(const QByteArray& segment, qint64 audioOffset, TsDemuxer& ts,
                     QByteArray* audio, std::vector<TsDemuxer::Title>* titles);

}  // namespace songs
