#include "tools/vendor-site/ogg_programme.h"

#include "tools/vendor-site/song_programme.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>

#include <map>
#include <memory>
#include <stdexcept>

namespace vendor_site {

namespace {

QByteArray encodeLink(OggProgramme::Codec codec, const SongProgramme::Song& song, int serial,
                      double seconds) {
    const QString artistTitle = song.title;
    const qsizetype dash = artistTitle.indexOf(QStringLiteral(" - "));
    QStringList args = {
        QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
        QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("sine=frequency=%1:sample_rate=48000:duration=%2")
            .arg(song.frequency)
            .arg(song.seconds),
        QStringLiteral("-af"),
        // Short fades keep the encoder from smearing clicks; the pause follows the song.
        QStringLiteral("afade=t=in:d=0.01,afade=t=out:st=%1:d=0.01,apad=whole_dur=%2")
            .arg(song.seconds - 0.01)
            .arg(seconds),
        QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-fflags"),
        QStringLiteral("+bitexact"), QStringLiteral("-serial_offset"), QString::number(serial),
        // Pages of a tenth of a second, as stations send them (the muxer's default is a second).
        QStringLiteral("-page_duration"), QStringLiteral("100000")};
    if (dash > 0) {
        args << QStringLiteral("-metadata") << QStringLiteral("artist=") + artistTitle.left(dash)
             << QStringLiteral("-metadata") << QStringLiteral("title=") + artistTitle.mid(dash + 3);
    } else {
        args << QStringLiteral("-metadata") << QStringLiteral("title=") + artistTitle;
    }
    if (codec == OggProgramme::Codec::Vorbis) {
        args << QStringLiteral("-c:a") << QStringLiteral("libvorbis") << QStringLiteral("-q:a")
             << QStringLiteral("3");
    } else {
        args << QStringLiteral("-c:a") << QStringLiteral("libopus") << QStringLiteral("-b:a")
             << QStringLiteral("96k");
    }
    args << QStringLiteral("-f") << QStringLiteral("ogg") << QStringLiteral("-");
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
        throw std::runtime_error("ffmpeg could not encode the Ogg programme: " +
                                 ffmpeg.readAllStandardError().toStdString());
    }
    return ffmpeg.readAllStandardOutput();
}

}  // namespace

OggProgramme::OggProgramme(Codec codec) {
    const QString cache = QDir::temp().filePath(
        QStringLiteral("zorvita-song-programme-%1-v2.bin")
            .arg(codec == Codec::Vorbis ? QStringLiteral("vorbis") : QStringLiteral("opus")));
    const auto& script = SongProgramme::script();
    for (const auto& song : script) {
        linkSeconds_.push_back(song.seconds + SongProgramme::kGapSeconds);
    }
    QFile file(cache);
    if (file.open(QIODevice::ReadOnly)) {
        QDataStream in(&file);
        QList<qint64> offsets;
        in >> offsets >> bytes_;
        if (in.status() == QDataStream::Ok && offsets.size() == qsizetype(script.size())) {
            linkOffsets_.assign(offsets.begin(), offsets.end());
            return;
        }
    }
    bytes_.clear();
    QList<qint64> offsets;
    for (size_t i = 0; i < script.size(); ++i) {
        offsets << bytes_.size();
        bytes_ += encodeLink(codec, script[i], 1000 + static_cast<int>(i), linkSeconds_[i]);
    }
    linkOffsets_.assign(offsets.begin(), offsets.end());
    QSaveFile out(cache);
    if (out.open(QIODevice::WriteOnly)) {
        QDataStream stream(&out);
        stream << offsets << bytes_;
        out.commit();
    }
}

double OggProgramme::passSeconds() const {
    double sum = 0;
    for (const double s : linkSeconds_) {
        sum += s;
    }
    return sum;
}

const OggProgramme& oggProgramme(OggProgramme::Codec codec) {
    static std::map<OggProgramme::Codec, std::unique_ptr<OggProgramme>> programmes;
    auto& programme = programmes[codec];
    if (!programme) {
        programme = std::make_unique<OggProgramme>(codec);
    }
    return *programme;
}

}  // namespace vendor_site
