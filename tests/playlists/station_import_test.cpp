#include "playlists/station_import.h"

#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace playlists {
void PrintTo(const Station& station, std::ostream* out) {
    *out << '{' << station.name.toStdString() << ", " << station.url.toStdString() << '}';
}
}  // namespace playlists

using playlists::ImportReport;
using playlists::StationSink;

namespace {

// The station list's add path as the importer sees it: addresses already there are
// duplicates, names with the station file's separator are refused.
class ListSink final : public StationSink {
  public:
    QList<Added> add(const QList<playlists::Station>& added) override {
        ++changes;
        QList<Added> answers;
        for (const auto& station : added) {
            answers << addOne(station.name, station.url);
        }
        return answers;
    }
    Added addOne(const QString& name, const QString& url) {
        if (name.contains(QStringLiteral("==>")) || url.contains(QStringLiteral("==>"))) {
            return Added::Refused;
        }
        for (const auto& station : stations) {
            if (station.url == url) {
                return Added::Duplicate;
            }
        }
        stations.append({name, url});
        return Added::Added;
    }
    int changes = 0;
    QList<playlists::Station> stations;
};

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

}  // namespace

TEST(StationImport, AddsNewStationsAndSaysWhatWasSkipped) {
    ListSink sink;
    sink.addOne(QStringLiteral("Old"), QStringLiteral("http://old.example/"));
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("list.m3u"),
                                   "#EXTM3U\n"
                                   "#EXTINF:-1,Old again\nhttp://old.example/\n"
                                   "#EXTINF:-1,New\nhttp://new.example/\n"
                                   "#EXTINF:-1,New twice\nhttp://new.example/\n"
                                   "#EXTINF:-1,Bad ==> name\nhttp://bad.example/\n"
                                   "song.mp3\nfile:///a.mp3\n");
    const ImportReport report = playlists::importFile(path, sink);
    EXPECT_EQ(report.added, 1);
    EXPECT_EQ(report.duplicates, 2);
    EXPECT_EQ(report.refused, 1);
    EXPECT_EQ(report.notStreams, 2);
    EXPECT_EQ(report.message(),
              QStringLiteral("Added 1 station. Skipped: 2 already in the list, 1 refused by the "
                             "station list, 2 local files or not stream addresses."));
    ASSERT_EQ(sink.stations.size(), 2);
    EXPECT_EQ(sink.stations[1].name, QStringLiteral("New"));
}

TEST(StationImport, SaysWhyNothingWasAdded) {
    ListSink sink;
    QTemporaryDir dir;
    EXPECT_EQ(playlists::importFile(writeFile(dir, QStringLiteral("e.pls"), "[playlist]\n"), sink)
                  .message(),
              QStringLiteral("No station was added: the file lists no stations."));
    EXPECT_EQ(
        playlists::importFile(writeFile(dir, QStringLiteral("l.m3u"), "a.mp3\n/b.mp3\n"), sink)
            .message(),
        QStringLiteral("No station was added. Skipped: 2 local files or not stream "
                       "addresses."));
    EXPECT_EQ(playlists::importFile(writeFile(dir, QStringLiteral("p.pls"),
                                              "[playlist]\nTitle1=x\nFile2=http://a.example/\n"),
                                    sink)
                  .message(),
              QStringLiteral("Added 1 station. Skipped: 1 without an address."));
    EXPECT_EQ(
        playlists::importFile(
            writeFile(dir, QStringLiteral("p2.pls"), "[playlist]\nFile1=http://a.example/\n"), sink)
            .message(),
        QStringLiteral("No station was added. Skipped: 1 already in the list."));
    EXPECT_EQ(
        playlists::importFile(writeFile(dir, QStringLiteral("b.xspf"), "<a/>"), sink).message(),
        QStringLiteral("No station was added. The file is not an XSPF playlist."));
    const QString missing = dir.filePath(QStringLiteral("missing.m3u"));
    EXPECT_EQ(playlists::importFile(missing, sink).message(),
              QStringLiteral("No station was added. Cannot read ") + missing +
                  QStringLiteral(": No such file or directory"));
}

// A file from the file manager, a link from a browser and an address dragged as text.
TEST(StationImport, TakesDroppedFilesAndAddresses) {
    QTemporaryDir dir;
    const QString pls = writeFile(dir, QStringLiteral("drop.pls"),
                                  "[playlist]\nFile1=http://pls.example/\nTitle1=From PLS\n");
    ListSink sink;

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(pls), QUrl(QStringLiteral("https://link.example/live")),
                   QUrl(QStringLiteral("ftp://not.example/x"))});
    ASSERT_TRUE(playlists::canImportDrop(files));
    const ImportReport fromUrls = playlists::importDrop(files, sink);
    EXPECT_EQ(fromUrls.added, 2);
    EXPECT_EQ(fromUrls.notStreams, 1);
    // A file and a link dropped together are one change of the station list.
    EXPECT_EQ(sink.changes, 1);

    QMimeData text;
    text.setText(
        QStringLiteral("  http://text.example/a  \nnot an address\nhttps://link.example/live"));
    ASSERT_TRUE(playlists::canImportDrop(text));
    EXPECT_EQ(playlists::importDrop(text, sink).message(),
              QStringLiteral("Added 1 station. Skipped: 1 already in the list."));

    EXPECT_EQ(
        sink.stations,
        (QList<playlists::Station>{
            {QStringLiteral("From PLS"), QStringLiteral("http://pls.example/")},
            {QStringLiteral("https://link.example/live"),
             QStringLiteral("https://link.example/live")},
            {QStringLiteral("http://text.example/a"), QStringLiteral("http://text.example/a")},
        }));

    // A list refused whole among other drops is named beside what was added.
    const QString binary = writeFile(dir, QStringLiteral("song.m3u"), QByteArray("ID3\0\0", 5));
    QMimeData mixed;
    mixed.setUrls({QUrl::fromLocalFile(binary), QUrl(QStringLiteral("http://new.example/"))});
    EXPECT_EQ(playlists::importDrop(mixed, sink).message(),
              QStringLiteral("Added 1 station. The file holds binary data, not a list of "
                             "stations."));

    QMimeData plain;
    plain.setText(QStringLiteral("just words"));
    EXPECT_FALSE(playlists::canImportDrop(plain));
    QMimeData other;
    other.setUrls({QUrl(QStringLiteral("mailto:a@b.example"))});
    EXPECT_FALSE(playlists::canImportDrop(other));
}
