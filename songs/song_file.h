#pragma once

#include "songs/frames.h"

#include <QDateTime>
#include <QString>

namespace songs {

// What a saved song's tags say.
struct SongTags {
    QString artist;
    QString title;
    QString album;    // the station's name
    QString comment;  // the stream's address
    QDateTime date;
};

// One song being written: the station's frames as they came, behind a tag area reserved at the
// start (an ID3v2 tag of fixed size, valid from the first byte on, so even a file left by a crash
// opens). Writing goes to a hidden file in the station's folder; finish() writes the real tag
// into the reserved area (the file never grows for it, so a full disk still gets its tag) and
// gives the file its name without ever replacing a file.
// Ogg streams have no room for a tag in front: the file starts with the logical stream's header
// pages, the pages' packets follow as sent, with the page headers renumbered (sequence numbers
// from 0, granule positions counted from the file's start, the last page marked as the end) so
// that the file is an Ogg stream of its own; finish() writes Vorbis comments through TagLib. A
// song that spans links of a chain becomes a chained file.
class SongFile {
  public:
    static constexpr int kTagBytes = 16 * 1024;

    SongFile() = default;
    ~SongFile();
    SongFile(const SongFile&) = delete;
    SongFile& operator=(const SongFile&) = delete;

    // Creates the hidden file in `folder` (made when missing). False with the reason in error().
    bool open(const QString& folder, Codec codec);
    // Appends one frame. On a refused write (full disk, a file-size limit) the file is cut back
    // to its last whole frame, false is returned and the file takes no more.
    bool append(const Frame& frame);
    // Tags the file and names it "<name><suffix>" in `folder` (" (2)"... when taken). Returns the
    // path, empty on failure (the hidden file then stays, with error() saying why).
    QString finish(const SongTags& tags, const QString& folder, const QString& name,
                   const QString& suffix);

    // Removes the hidden file unnamed (a song that never got a frame).
    void discard();

    bool isOpen() const { return fd_ >= 0; }
    bool failed() const { return failed_; }
    const QString& error() const { return error_; }
    double seconds() const { return seconds_; }
    qint64 frameCount() const { return frames_; }

  private:
    void close();
    bool writeAll(const QByteArray& bytes);
    QByteArray oggPages(const Frame& frame);
    bool tagOgg(const SongTags& tags);

    int fd_ = -1;
    QString path_;
    qint64 size_ = 0;
    qint64 frames_ = 0;
    double seconds_ = 0;
    bool failed_ = false;
    QString error_;
    Codec codec_ = Codec::Unknown;
    // Ogg: the logical stream being written, its next page number, the granule position its
    // first frame started at, and its latest page, held back until it is known whether it ends
    // the stream.
    std::optional<quint32> serial_;
    quint32 sequence_ = 0;
    qint64 granuleBase_ = 0;
    QByteArray heldPage_;
};

// The ID3v2.4 tag, made by TagLib's frames, padded to exactly `bytes` (the text fields are cut
// to fit when they would not).
QByteArray renderTag(const SongTags& tags, int bytes);

// The extension for a stream's frames: ".mp3" (MPEG layer 3), ".mp2", ".mp1", ".aac" (ADTS),
// ".ogg" (Vorbis), ".opus".
QString extensionFor(const FrameHeader& header);

}  // namespace songs
