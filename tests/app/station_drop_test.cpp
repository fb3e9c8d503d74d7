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

#include <stdexcept>

namespace {

class ListSink final : public playlists::StationSink {
  public:
    QList<Added> add(const QList<playlists::Station>& added) override {
        QList<Added> answers;
        for (const auto& station : added) {
            bool known = false;
            for (const auto& kept : stations) {
                known = known || kept.url == station.url;
            }
            if (!known) {
                stations.append(station);
            }
            answers << (known ? Added::Duplicate : Added::Added);
        }
        return answers;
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
    new app::StationDrop(window, sink,
                         [&](const playlists::ImportReport& report, std::exception_ptr failure) {
                             EXPECT_FALSE(failure);
                             reports << report.message();
                         });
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

// A station list that cannot be saved must not end the program from inside the drop: the
// error is handed on after the drop, to be reported.
TEST(StationDrop, HandsOnTheSinksFailure) {
    struct FailingSink final : playlists::StationSink {
        QList<Added> add(const QList<playlists::Station>&) override {
            throw std::runtime_error("cannot save");
        }
    } sink;
    QWidget window;
    std::exception_ptr seen;
    new app::StationDrop(
        window, sink,
        [&](const playlists::ImportReport&, std::exception_ptr failure) { seen = failure; });
    QMimeData link;
    link.setText(QStringLiteral("http://a.example/"));
    EXPECT_TRUE(enter(window, link));
    EXPECT_TRUE(drop(window, link));
    QApplication::processEvents();
    ASSERT_TRUE(seen);
    EXPECT_THROW(std::rethrow_exception(seen), std::runtime_error);
}
