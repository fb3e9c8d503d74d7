#include "app/features/station_drop.h"

#include "playlists/station_import.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class ListSink final : public playlists::StationSink {
  public:
    Added add(const QString& name, const QString& url) override {
        for (const auto& station : stations) {
            if (station.url == url) {
                return Added::Duplicate;
            }
        }
        stations.append({name, url});
        return Added::Added;
    }
    QList<playlists::Station> stations;
};

bool enter(QWidget& w, const QMimeData& data) {
    QDragEnterEvent event(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
    return event.isAccepted();
}

bool drop(QWidget& w, const QMimeData& data) {
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
    return event.isAccepted();
}

}  // namespace

// A station list dragged from the file manager and an address dragged from the browser both
// end as stations, and the user is told what happened once the drop is over.
TEST(StationDrop, ImportsDroppedFilesAndAddresses) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("radios.m3u8"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#EXTM3U\n#EXTINF:-1,Jazz\nhttp://jazz.example/\nlocal.mp3\n");
    file.close();

    QWidget window;
    ListSink sink;
    QStringList reports;
    new app::StationDrop(
        window, sink, [&](const playlists::ImportReport& report) { reports << report.message(); });
    EXPECT_TRUE(window.acceptDrops());

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(path)});
    EXPECT_TRUE(enter(window, files));
    EXPECT_TRUE(drop(window, files));
    EXPECT_TRUE(reports.isEmpty());
    QApplication::processEvents();
    EXPECT_EQ(reports, QStringList{QStringLiteral(
                           "Added 1 station. Skipped: 1 local file or not a stream address.")});

    QMimeData link;
    link.setText(QStringLiteral("https://talk.example/live.aac"));
    EXPECT_TRUE(enter(window, link));
    EXPECT_TRUE(drop(window, link));
    QApplication::processEvents();
    EXPECT_EQ(reports.last(), QStringLiteral("Added 1 station."));
    ASSERT_EQ(sink.stations.size(), 2);
    EXPECT_EQ(sink.stations[1].url, QStringLiteral("https://talk.example/live.aac"));

    // Text that holds no stream address is turned down while it is dragged.
    QMimeData words;
    words.setText(QStringLiteral("hello"));
    EXPECT_FALSE(enter(window, words));
    EXPECT_FALSE(drop(window, words));
    QApplication::processEvents();
    EXPECT_EQ(reports.size(), 2);
}
