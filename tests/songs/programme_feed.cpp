#include "tests/songs/programme_feed.h"

#include "songs/frames.h"

#include <QFile>

namespace songs_test {

using vendor_site::SongProgramme;

ProgrammeFeed::ProgrammeFeed(const vendor_site::SongStation& station, Title title, Audio audio)
    : station_(station),
      programme_(vendor_site::songProgramme(station.codec)),
      title_(std::move(title)),
      audio_(std::move(audio)) {}

double ProgrammeFeed::time() const {
    return static_cast<double>(frames_) * programme_.frameSeconds();
}

void ProgrammeFeed::playTo(double seconds) {
    const auto& offsets = programme_.frameOffsets();
    while (time() < seconds) {
        if (station_.titles) {
            const QString title = SongProgramme::script()[static_cast<size_t>(programme_.songAt(
                                                              time(), station_.titleShift))]
                                      .title;
            if (title != announced_) {
                announced_ = title;
                title_(bytes_, title);
            }
        }
        const size_t i = static_cast<size_t>(frames_ % static_cast<qint64>(offsets.size()));
        const qsizetype end = i + 1 < offsets.size() ? offsets[i + 1] : programme_.bytes().size();
        const QByteArray frame = programme_.bytes().mid(offsets[i], end - offsets[i]);
        audio_(frame);
        sent_.push_back(frame);
        bytes_ += frame.size();
        ++frames_;
    }
}

std::vector<double> ProgrammeFeed::boundariesTo(double seconds) const {
    std::vector<double> out;
    // The last boundary of a pass is the first of the next (the pass starts in that pause).
    for (double pass = -programme_.passSeconds(); pass < seconds;
         pass += programme_.passSeconds()) {
        for (const double b : programme_.boundaries()) {
            if (pass + b > -1.0 && pass + b < seconds) {
                out.push_back(pass + b);
            }
        }
    }
    return out;
}

std::vector<QByteArray> framesOfFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QByteArray data = file.readAll();
    if (data.startsWith("ID3") && data.size() >= 10) {
        const qsizetype size = (qsizetype(data[6] & 0x7F) << 21) |
                               (qsizetype(data[7] & 0x7F) << 14) |
                               (qsizetype(data[8] & 0x7F) << 7) | qsizetype(data[9] & 0x7F);
        data.remove(0, 10 + size);
    }
    songs::FrameSplitter splitter;
    std::vector<songs::Frame> frames;
    splitter.feed(data, &frames);
    splitter.finish(&frames);
    std::vector<QByteArray> out;
    for (const auto& frame : frames) {
        out.push_back(frame.bytes);
    }
    if (splitter.skippedBytes() != 0) {
        out.push_back("garbage");  // never equal to a frame: the caller's comparison fails
    }
    return out;
}

qsizetype findRun(const std::vector<QByteArray>& all, const std::vector<QByteArray>& run) {
    if (run.empty() || run.size() > all.size()) {
        return -1;
    }
    for (size_t start = 0; start + run.size() <= all.size(); ++start) {
        if (std::equal(run.begin(), run.end(), all.begin() + static_cast<std::ptrdiff_t>(start))) {
            return static_cast<qsizetype>(start);
        }
    }
    return -1;
}

}  // namespace songs_test
