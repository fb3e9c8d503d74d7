#pragma once

#include <QByteArray>

#include <vector>

namespace vendor_site {

// The song programme as a chained Ogg stream, the way stations that send Ogg announce songs:
// each song (with the pause after it) is a logical stream of its own whose Vorbis comments carry
// ARTIST and TITLE. Made with the ffmpeg program once per machine (kept in the temporary folder).
class OggProgramme {
  public:
    enum class Codec { Vorbis, Opus };

    explicit OggProgramme(Codec codec);

    const QByteArray& bytes() const { return bytes_; }
    // Where each song's logical stream starts, in bytes, and how long each lasts in seconds.
    const std::vector<qsizetype>& linkOffsets() const { return linkOffsets_; }
    const std::vector<double>& linkSeconds() const { return linkSeconds_; }
    double passSeconds() const;

  private:
    QByteArray bytes_;
    std::vector<qsizetype> linkOffsets_;
    std::vector<double> linkSeconds_;
};

// The programme of a codec, made once per process.
const OggProgramme& oggProgramme(OggProgramme::Codec codec);

}  // namespace vendor_site
