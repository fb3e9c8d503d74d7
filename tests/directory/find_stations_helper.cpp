// Shows the Find Stations window over a copy made from the local stand-in's 50,000 made-up
// stations, with a search typed, and saves a picture of it: `find_stations_helper <out.png>
// [search]`.
#include "directory/directory_client.h"
#include "directory/find_stations_window.h"
#include "directory/icon_cache.h"
#include "directory/station_sink.h"
#include "tools/directory-standin/standin.h"
#include "tools/directory-standin/standin_data.h"

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>

namespace {

class NoSink final : public directory::StationSink {
  public:
    void play(const QString&, const QString&) override {}
    Added add(const QString&, const QString&) override { return Added::Added; }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        return 1;
    }
    directory_standin::Standin standin({});
    if (!standin.listen()) {
        return 2;
    }
    standin.setStationList(directory_standin::generateStationList(
        50000, QStringLiteral("http://127.0.0.1:8080/stream.mp3"), standin.baseUrl()));
    QTemporaryDir dir;
    directory::DirectoryClient client(dir.filePath(QStringLiteral("zorvita.sqlite")));
    client.setServers({standin.baseUrl()});
    bool replaced = false;
    QEventLoop loop;
    QObject::connect(&client, &directory::DirectoryClient::refreshed, [&](bool ok) {
        replaced = ok;
        loop.quit();
    });
    client.refresh();
    loop.exec();
    if (!replaced) {
        return 3;
    }
    NoSink sink;
    directory::IconCache icons(dir.filePath(QStringLiteral("icons")));
    directory::FindStationsWindow window(client, sink, &icons);
    window.searchField()->setText(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
    window.show();
    const QString out = QString::fromLocal8Bit(argv[1]);
    bool saved = false;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (icons.fetching() == 0) {
            saved = window.grab().save(out);
            app.quit();
        }
    });
    check.start(500);
    app.exec();
    return saved ? 0 : 4;
}
