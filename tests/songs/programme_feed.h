#pragma once

#include "tools/vendor-site/song_streams.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

namespace songs_test {

// Plays a station's scripted programme into a consumer the way the site's stream sends it: the
// frames in a loop, and each title change at the frame where the station announces it.
class ProgrammeFeed {
  public:
    using Title = std::function<void(qint64 audioOffset, const QString& title)>;
    using Audio = std::function<void(const QByteArray& audio)>;

    ProgrammeFeed(const vendor_site::SongStation& station, Title title, Audio audio);

    // Sends frames up to `seconds` of stream time.
    void playTo(double seconds);
    double time() const;
    const vendor_site::SongProgramme& programme() const { return programme_; }
    // Every frame sent so far, in order.
    const std::vector<QByteArray>& sent() const { return sent_; }
    // The true song boundaries (stream seconds) up to `seconds`.
    std::vector<double> boundariesTo(double seconds) const;

  private:
    vendor_site::SongStation station_;
    const vendor_site::SongProgramme& programme_;
    Title title_;
    Audio audio_;
    qint64 frames_ = 0;
    qint64 bytes_ = 0;
    QString announced_;
    std::vector<QByteArray> sent_;
};

// The frames of a saved file (its ID3v2 tag skipped), split as the recorder splits.
std::vector<QByteArray> framesOfFile(const QString& path);

// Where `run` sits inside `all` as a contiguous run of frames, or -1.
qsizetype findRun(const std::vector<QByteArray>& all, const std::vector<QByteArray>& run);

}  // namespace songs_test
