#include "songs/song_recorder.h"

#include "songs/av_loudness.h"
#include "songs/song_file.h"
#include "tests/songs/programme_feed.h"
#include "tests/support/temp_env.h"
#include "tools/vendor-site/ogg_programme.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace songs {
namespace {

using songs_test::ProgrammeFeed;
using vendor_site::SongProgramme;
using vendor_site::SongStation;

const SongStation& station(const char* path) {
    for (const SongStation& s : vendor_site::songStations()) {
        if (s.path == path) {
            return s;
        }
    }
    throw std::logic_error("no such station");
}

// The recorder fed with one of the site's stations, its saved songs collected.
struct StationRun {
    StationRun(const SongStation& site, double offset, bool record, SongSettings settings = {})
        : folder(),
          recorder(meter, withFolder(settings)),
          feed(
              site, [this](qint64 at, const QString& title) { recorder.addTitle(at, title); },
              [this](const QByteArray& audio) { recorder.addAudio(audio); }) {
        QObject::connect(&recorder, &SongRecorder::songSaved,
                         [this](const SavedSong& song) { saved.push_back(song); });
        QObject::connect(&recorder, &SongRecorder::notice,
                         [this](const QString& text) { notices.push_back(text); });
        recorder.setRecordSongs(record);
        StationStream stream;
        stream.name = QStringLiteral("Test Songs");
        stream.url = QStringLiteral("http://127.0.0.1/songs");
        stream.sendsMetadata = site.titles;
        stream.titleOffset = offset;
        stream.ignoreList = {QStringLiteral("Advertisement")};
        recorder.begin(stream);
    }
    SongSettings withFolder(SongSettings settings) {
        settings.folder = folder.path();
        settings.minimumSeconds = 10;
        return settings;
    }
    const SavedSong* find(const QString& title) const {
        for (const SavedSong& song : saved) {
            if (song.title == title) {
                return &song;
            }
        }
        return nullptr;
    }
    double pass() const { return feed.programme().passSeconds(); }

    QTemporaryDir folder;
    AvLoudness meter;
    SongRecorder recorder;
    ProgrammeFeed feed;
    std::vector<SavedSong> saved;
    QStringList notices;
};

struct CutCase {
    const char* path;
    double offset;
};

class CutAccuracy : public ::testing::TestWithParam<CutCase> {};

// Titles run 2 s early or 1.5 s late; with the station's offset set, the silence search must put
// every cut on the real pause between two songs.
TEST_P(CutAccuracy, EveryCutIsWithinATenthOfASecondOfTheTrueBoundary) {
    StationRun run(station(GetParam().path), GetParam().offset, false);
    const double end = 2.2 * run.pass();
    run.feed.playTo(end);
    const auto cuts = run.recorder.cutTimes();
    const auto truth = run.feed.boundariesTo(end);
    ASSERT_GE(cuts.size(), 8u);
    for (const double cut : cuts) {
        if (cut < 0.3) {
            continue;  // the stream starts inside a pause whose middle lies before its first byte
        }
        double nearest = 1e9;
        for (const double b : truth) {
            nearest = std::min(nearest, std::abs(b - cut));
        }
        EXPECT_LE(nearest, 0.1) << "cut at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(Stations, CutAccuracy,
                         ::testing::Values(CutCase{"/songs/early.mp3", 2.0},
                                           CutCase{"/songs/late.aac", -1.5},
                                           CutCase{"/songs/early.aac", 2.0},
                                           CutCase{"/songs/late.mp3", -1.5},
                                           // without the offset the 3 s search still finds the
                                           // pause of a title 2 s early
                                           CutCase{"/songs/early.mp3", 0.0}));

TEST(SongRecorder, SavesEachSongAsARunOfTheStreamsFramesWithTheOverlap) {
    StationRun run(station("/songs/early.mp3"), 2.0, true);
    run.feed.playTo(2.3 * run.pass());
    run.recorder.end();
    const std::vector<QByteArray>& sent = run.feed.sent();
    ASSERT_GE(run.saved.size(), 8u);
    const double frame = run.feed.programme().frameSeconds();
    const auto& cuts = run.recorder.cutTimes();
    for (const SavedSong& song : run.saved) {
        const auto frames = songs_test::framesOfFile(song.path);
        ASSERT_FALSE(frames.empty()) << song.path.toStdString();
        const qsizetype at = songs_test::findRun(sent, frames);
        ASSERT_GE(at, 0) << "not a run of the stream's frames: " << song.path.toStdString();
        if (song.incomplete) {
            continue;
        }
        // A whole song starts 1 s before one cut and ends 1 s after the next.
        const double start = static_cast<double>(at) * frame;
        const double stop = start + song.seconds;
        // Distance on the programme's circle: a file found in one pass may belong to another.
        const auto apart = [&](double a, double b) {
            const double d = std::fmod(std::abs(a - b), run.pass());
            return std::min(d, run.pass() - d);
        };
        bool startMatches = false;
        bool stopMatches = false;
        for (const double cut : cuts) {
            startMatches |= apart(start, cut - 1.0) <= frame;
            stopMatches |= apart(stop, cut + 1.0) <= frame;
        }
        EXPECT_TRUE(startMatches) << song.path.toStdString();
        EXPECT_TRUE(stopMatches) << song.path.toStdString();
    }
}

// A stop just after a title change used to save the new song before its first frame: a file of
// only a tag, named ".mp0" since no frame told its kind.
TEST(SongRecorder, AStopAtATitleChangeSavesNoEmptySong) {
    const std::vector<double> boundaries =
        StationRun(station("/songs/early.mp3"), 2.0, true).feed.boundariesTo(60.0);
    ASSERT_FALSE(boundaries.empty());
    for (double after = -1.0; after <= 4.0; after += 0.25) {
        StationRun run(station("/songs/early.mp3"), 2.0, true);
        run.feed.playTo(boundaries.front() + after);
        run.recorder.end();
        for (const SavedSong& song : run.saved) {
            EXPECT_TRUE(song.path.endsWith(QStringLiteral(".mp3"))) << song.path.toStdString();
            EXPECT_FALSE(songs_test::framesOfFile(song.path).empty()) << song.path.toStdString();
        }
        QStringList files;
        QDirIterator it(run.folder.path(), QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            files << it.next();
        }
        EXPECT_EQ(files.size(), static_cast<qsizetype>(run.saved.size()))
            << "stopped " << after << " s after the title: " << files.join(u'|').toStdString();
    }
}

TEST(SongRecorder, NamesTagsShortPiecesAdvertsAndReturningTitles) {
    StationRun run(station("/songs/early.mp3"), 2.0, true);
    run.feed.playTo(1.5 * run.pass());
    run.recorder.end();
    QStringList names;
    for (const SavedSong& song : run.saved) {
        names << QDir(run.folder.path()).relativeFilePath(song.path);
    }
    // The first song was tuned into, the last cut by the end; the advert between two songs is
    // not saved; the advert inside "Second Hum" is part of it, which goes on as one file. The
    // seam between the programme's passes is an ordinary song change.
    EXPECT_EQ(names,
              (QStringList{
                  QStringLiteral("Test Songs/Ardent Lake - Morning Tone (incomplete).mp3"),
                  QStringLiteral("Test Songs/Corvin Bell - Second Hum.mp3"),
                  QStringLiteral("Test Songs/Miro Vance - Quiet Harbour.mp3"),
                  QStringLiteral("Test Songs/Short/Short Jingle.mp3"),
                  QStringLiteral("Test Songs/Tessa Quill - Long Road.mp3"),
                  QStringLiteral("Test Songs/Ardent Lake - Morning Tone.mp3"),
                  QStringLiteral("Test Songs/Corvin Bell - Second Hum (2).mp3"),
                  QStringLiteral("Test Songs/Short/Miro Vance - Quiet Harbour (incomplete).mp3"),
              }))
        << names.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(names.size(), 8);
    const SavedSong& hum = run.saved[1];
    EXPECT_NEAR(hum.seconds, 12 + 5 + 8 + 3 * 0.4 + 2 * 1.0, 0.1);
    EXPECT_TRUE(run.saved[3].isShort);

    TagLib::MPEG::File file(QFile::encodeName(run.saved[0].path).constData());
    ASSERT_TRUE(file.isValid());
    TagLib::ID3v2::Tag* tag = file.ID3v2Tag();
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->artist().to8Bit(true), "Ardent Lake");
    EXPECT_EQ(tag->title().to8Bit(true), "Morning Tone (incomplete)");
    EXPECT_EQ(tag->album().to8Bit(true), "Test Songs");
    EXPECT_EQ(tag->comment().to8Bit(true), "http://127.0.0.1/songs");
    EXPECT_GE(tag->year(), 2024u);
}

TEST(SongRecorder, KeepThisSongSavesTheSongNowAndTheOneBeforeFromTheBuffer) {
    StationRun run(station("/songs/early.aac"), 2.0, false);
    const auto& b = run.feed.programme().boundaries();
    // In the second pass, in the middle of "Quiet Harbour" (the song after the two-part hum).
    run.feed.playTo(run.pass() + (b[3] + b[4]) / 2);
    EXPECT_TRUE(run.saved.empty());
    EXPECT_TRUE(run.recorder.keepThisSong());
    run.feed.playTo(run.pass() + b[5] + 15);
    run.recorder.end();
    ASSERT_EQ(run.saved.size(), 2u);
    EXPECT_EQ(QFileInfo(run.saved[0].path).fileName(),
              QStringLiteral("Corvin Bell - Second Hum.aac"));
    EXPECT_EQ(QFileInfo(run.saved[1].path).fileName(),
              QStringLiteral("Miro Vance - Quiet Harbour.aac"));
    EXPECT_FALSE(run.saved[1].incomplete);
    EXPECT_NEAR(run.saved[1].seconds, 16 + 0.4 + 2.0, 0.2);
}

// Keeping a title from the history: the song just announced is kept when it ends, the song
// before the current one and an older one are written from the buffer at once, and the songs in
// between are left alone.
TEST(SongRecorder, KeepTitleSavesAnySongTheBufferStillHoldsByItsTitle) {
    StationRun run(station("/songs/early.mp3"), 2.0, false);
    const auto& b = run.feed.programme().boundaries();
    using Held = SongRecorder::TitleHeld;
    const QString hum = QStringLiteral("Corvin Bell - Second Hum");
    const QString harbour = QStringLiteral("Miro Vance - Quiet Harbour");
    const QString road = QStringLiteral("Tessa Quill - Long Road");
    // In the second pass, "Long Road" announced a moment ago: its cut is not placed yet.
    run.feed.playTo(run.pass() + b[5] + 6);
    EXPECT_EQ(run.recorder.titleHeld(road), Held::Playing);
    EXPECT_EQ(run.recorder.titleHeld(harbour), Held::Keepable);
    EXPECT_EQ(run.recorder.titleHeld(hum), Held::Keepable);
    EXPECT_EQ(run.recorder.titleHeld(QStringLiteral("Advertisement")), Held::NotSong);
    EXPECT_EQ(run.recorder.titleHeld(QStringLiteral("Nobody - Never Played")), Held::Gone);
    EXPECT_FALSE(run.recorder.keepTitle(QStringLiteral("Nobody - Never Played")));

    EXPECT_TRUE(run.recorder.keepTitle(road));
    EXPECT_EQ(run.recorder.titleHeld(road), Held::Saved);
    EXPECT_TRUE(run.recorder.keepTitle(harbour));
    EXPECT_TRUE(run.recorder.keepTitle(hum));
    ASSERT_EQ(run.saved.size(), 2u) << run.saved[0].path.toStdString();
    EXPECT_EQ(run.recorder.titleHeld(hum), Held::Saved);
    EXPECT_FALSE(run.recorder.keepTitle(hum));

    run.feed.playTo(run.pass() + b[6] + 15);
    run.recorder.end();
    QStringList names;
    for (const SavedSong& song : run.saved) {
        names << QDir(run.folder.path()).relativeFilePath(song.path);
        EXPECT_FALSE(song.incomplete) << song.path.toStdString();
        EXPECT_GE(songs_test::findRun(run.feed.sent(), songs_test::framesOfFile(song.path)), 0)
            << song.path.toStdString();
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("Test Songs/Miro Vance - Quiet Harbour.mp3"),
                                  QStringLiteral("Test Songs/Corvin Bell - Second Hum.mp3"),
                                  QStringLiteral("Test Songs/Tessa Quill - Long Road.mp3")}))
        << names.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(run.saved.size(), 3u);
    EXPECT_NEAR(run.saved[1].seconds, 12 + 5 + 8 + 3 * 0.4 + 2 * 1.0, 0.1);
    TagLib::MPEG::File file(QFile::encodeName(run.saved[1].path).constData());
    ASSERT_TRUE(file.isValid());
    ASSERT_NE(file.ID3v2Tag(), nullptr);
    EXPECT_EQ(file.ID3v2Tag()->artist().to8Bit(true), "Corvin Bell");
    EXPECT_EQ(file.ID3v2Tag()->title().to8Bit(true), "Second Hum");
    EXPECT_EQ(file.ID3v2Tag()->album().to8Bit(true), "Test Songs");
}

TEST(SongRecorder, KeepTitleRefusesASongWhoseStartHasLeftTheBuffer) {
    SongSettings settings;
    settings.bufferSeconds = 60;
    StationRun run(station("/songs/late.aac"), -1.5, false, settings);
    const auto& b = run.feed.programme().boundaries();
    // "Morning Tone" began the second pass more than 60 s ago, "Quiet Harbour" less.
    run.feed.playTo(run.pass() + b[5] + 15);
    EXPECT_EQ(run.recorder.titleHeld(QStringLiteral("Ardent Lake - Morning Tone")),
              SongRecorder::TitleHeld::Gone);
    EXPECT_FALSE(run.recorder.keepTitle(QStringLiteral("Ardent Lake - Morning Tone")));
    EXPECT_EQ(run.recorder.titleHeld(QStringLiteral("Miro Vance - Quiet Harbour")),
              SongRecorder::TitleHeld::Keepable);
    EXPECT_TRUE(run.saved.empty());
    run.recorder.end();
    EXPECT_EQ(run.recorder.titleHeld(QStringLiteral("Miro Vance - Quiet Harbour")),
              SongRecorder::TitleHeld::Gone);
}

TEST(SongRecorder, AStationWithoutTitlesIsRecordedInWholeHours) {
    SongSettings settings;
    settings.hourSeconds = 20;
    StationRun run(station("/songs/none.mp3"), 0, true, settings);
    run.feed.playTo(65);
    run.recorder.end();
    EXPECT_EQ(run.notices,
              QStringList{QStringLiteral(
                  "This station does not announce its songs; recording whole hours instead")});
    ASSERT_EQ(run.saved.size(), 4u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(run.saved[i].seconds, 20, 0.05);
        EXPECT_TRUE(
            QFileInfo(run.saved[i].path).fileName().startsWith(QStringLiteral("Test Songs 20")));
        EXPECT_FALSE(run.saved[i].incomplete);
    }
    EXPECT_NEAR(run.saved[3].seconds, 5, 0.1);
}

TEST(SongRecorder, AFullDiskStopsRecordingKeepsAValidFileAndSaysSoOnce) {
    StationRun run(station("/songs/early.mp3"), 2.0, true);
    QSignalSpy off(&run.recorder, &SongRecorder::recordSongsChanged);
    {
        testing_support::FileSizeLimit limit(200 * 1024);
        run.feed.playTo(1.2 * run.pass());
    }
    run.recorder.end();
    EXPECT_FALSE(run.recorder.recordSongs());
    ASSERT_EQ(off.size(), 1);
    ASSERT_EQ(run.notices.size(), 1);
    EXPECT_TRUE(run.notices[0].startsWith(
        QStringLiteral("Recording songs stopped: the song could not be written (")));
    // The songs before the limit are whole; the one it stopped is kept up to its last whole frame.
    ASSERT_FALSE(run.saved.empty());
    const SavedSong& last = run.saved.back();
    EXPECT_TRUE(last.incomplete);
    EXPECT_LE(QFileInfo(last.path).size(), 200 * 1024);
    EXPECT_GE(songs_test::findRun(run.feed.sent(), songs_test::framesOfFile(last.path)), 0);
    TagLib::MPEG::File file(QFile::encodeName(last.path).constData());
    ASSERT_TRUE(file.isValid());
    EXPECT_EQ(file.ID3v2Tag()->title().to8Bit(true), "Morning Tone (incomplete)");
}

TEST(SongRecorder, AFolderThatCannotBeWrittenIsNamedOnce) {
    QTemporaryDir dir;
    const QString blocked = dir.filePath(QStringLiteral("music"));
    QFile(blocked).open(QIODevice::WriteOnly);  // a file where the folder should be
    SongSettings settings;
    settings.folder = blocked;
    AvLoudness meter;
    SongRecorder recorder(meter, settings);
    QStringList notices;
    QObject::connect(&recorder, &SongRecorder::notice, [&](const QString& t) { notices << t; });
    recorder.setRecordSongs(true);
    ProgrammeFeed feed(
        station("/songs/early.mp3"), [&](qint64 at, const QString& t) { recorder.addTitle(at, t); },
        [&](const QByteArray& a) { recorder.addAudio(a); });
    StationStream stream;
    stream.name = QStringLiteral("Test Songs");
    recorder.begin(stream);
    feed.playTo(120);
    recorder.end();
    EXPECT_EQ(notices,
              QStringList{QStringLiteral("Songs cannot be recorded: The folder %1 cannot be made.")
                              .arg(blocked + QStringLiteral("/Test Songs"))});
    EXPECT_FALSE(recorder.recordSongs());
}

TEST(SongRecorder, TheRollingBufferStaysWithinItsLength) {
    SongSettings settings;
    settings.bufferSeconds = 60;
    StationRun run(station("/songs/late.aac"), -1.5, false, settings);
    qint64 most = 0;
    for (double t = 10; t < 3 * run.pass(); t += 10) {
        run.feed.playTo(t);
        most = std::max(most, run.recorder.bufferBytes());
        EXPECT_LE(run.recorder.bufferedSeconds(), 60.1);
    }
    // 128 kbit/s for 60 s, and a frame.
    EXPECT_LE(most, 60 * 16000 + 2000);
    EXPECT_GE(most, 50 * 16000);
}

// Stations that send Ogg with ICY titles are cut by the loudness of their frames as the others
// are: the decoder is set up from the frames' own header pages.
TEST(AvLoudness, MeasuresOggFramesFromTheirOwnHeaders) {
    for (const auto codec :
         {vendor_site::OggProgramme::Codec::Vorbis, vendor_site::OggProgramme::Codec::Opus}) {
        const auto& programme = vendor_site::oggProgramme(codec);
        FrameSplitter splitter;
        std::vector<Frame> frames;
        splitter.feed(programme.bytes().left(programme.linkOffsets()[1]), &frames);
        splitter.finish(&frames);
        ASSERT_GT(frames.size(), 20u);
        std::vector<const Frame*> pointers;
        std::vector<double> starts;
        double at = 0;
        for (const Frame& frame : frames) {
            pointers.push_back(&frame);
            starts.push_back(at);
            at += frame.seconds();
        }
        AvLoudness meter;
        const std::vector<double> energy = meter.energies(pointers);
        // The tone (amplitude 1/8) for 14 s, then the pause.
        double tone = 0;
        double pause = 1;
        for (size_t i = 0; i < frames.size(); ++i) {
            if (starts[i] > 5 && starts[i] < 6) {
                tone = std::max(tone, energy[i]);
            }
            if (starts[i] > 14.1 && starts[i] + frames[i].seconds() < 14.35) {
                pause = std::min(pause, energy[i]);
            }
        }
        EXPECT_GT(tone, 1e-3);
        EXPECT_LT(pause, 1e-6);
    }
}

}  // namespace
}  // namespace songs
