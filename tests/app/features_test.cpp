#include "app/features/history_feature.h"
#include "app/features/station_lists_feature.h"
#include "app/features/station_manager_sink.h"
#include "app/main_menu.h"
#include "history/history_window.h"
#include "platform/player/play_state.h"
#include "playlists/station_import.h"
#include "playlists/station_list.h"
#include "stations/StationListModel.h"
#include "tests/app/app_folder.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

QAction* entry(const QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions()) {
        if (a->text() == text) {
            return a;
        }
    }
    return nullptr;
}

class FeaturesTest : public testing_support::AppFolderTest {
  protected:
    FeaturesTest() : window(makeWindow()) { window->Form_Load(); }
    std::unique_ptr<app::FrmFM> window;
};

}  // namespace

// The history keeps what the player reports, and its window opens from the main menu in the
// skin's colours.
TEST_F(FeaturesTest, HistoryRecordsThePlayerAndOpensFromTheMainMenu) {
    app::HistoryFeature feature(*window, shell, settings(), path(QStringLiteral("zorvita.sqlite")),
                                [] { return QStringLiteral("Jazz"); });
    const QString url = QStringLiteral("http://jazz.example/");
    feature.playerChanged(platform::PlayTransitioning, url, QString());
    feature.playerChanged(platform::PlayPlaying, url, QString());
    feature.playerChanged(platform::PlayPlaying, url, QStringLiteral("A - One"));
    feature.playerChanged(platform::PlayBuffering, url, QStringLiteral("A - One"));
    feature.playerChanged(platform::PlayPlaying, url, QStringLiteral("A - One"));
    feature.playerChanged(platform::PlayStopped, url, QString());
    feature.playerChanged(platform::PlayPlaying, url, QString());
    const QList<history::Entry> entries = feature.store().find({});
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].title, QString());
    EXPECT_EQ(entries[1].title, QStringLiteral("A - One"));
    EXPECT_EQ(entries[1].station, QStringLiteral("Jazz"));
    EXPECT_EQ(entries[1].url, url);

    QAction* open = entry(window->mainMenu().menu(), QStringLiteral("History…"));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(entry(window->mainMenu().trayMenu(), QStringLiteral("History…")), open);
    open->trigger();
    ASSERT_NE(feature.historyWindow(), nullptr);
    EXPECT_TRUE(feature.historyWindow()->isVisible());
    EXPECT_EQ(feature.historyWindow()->LstHistory->model()->rowCount(), 2);
    const QPalette skin = window->LstStations()->palette();
    EXPECT_EQ(feature.historyWindow()->palette().color(QPalette::Window),
              skin.color(QPalette::Base));
    EXPECT_EQ(feature.historyWindow()->palette().color(QPalette::WindowText),
              skin.color(QPalette::Text));
    feature.historyWindow()->close();
}

TEST_F(FeaturesTest, ExportsTheStationListAndImportsThroughTheStationManager) {
    QString exportPath = path(QStringLiteral("mine.pls"));
    QString importPath;
    app::StationListsFeature feature(
        *window, [this] { return app::shownStations(window->session().stations()); },
        {[&](QWidget*) { return importPath; }, [&](QWidget*) { return exportPath; }});
    EXPECT_EQ(entry(window->mainMenu().menu(), QStringLiteral("Import Stations…")), nullptr);
    QAction* exportEntry = entry(window->mainMenu().menu(), QStringLiteral("Export Stations…"));
    ASSERT_NE(exportEntry, nullptr);
    const QList<playlists::Station> shown = app::shownStations(window->session().stations());
    ASSERT_FALSE(shown.isEmpty());
    exportEntry->trigger();
    EXPECT_EQ(playlists::readStationListFile(exportPath).stations, shown);

    exportPath = path(QStringLiteral("mine.txt"));
    exportEntry->trigger();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text,
              QStringLiteral("Give the file name one of the extensions .m3u8, .m3u, .pls or "
                             ".xspf: it says which format to write."));

    app::StationManagerSink sink(window->session().stations());
    feature.enableImport(sink);
    EXPECT_TRUE(window->acceptDrops());
    importPath = path(QStringLiteral("in.m3u"));
    ASSERT_EQ(playlists::writeStationListFile(
                  importPath, {{QStringLiteral("Ein"), QStringLiteral("http://ein.example/")}}),
              QString());
    boxes.clear();
    entry(window->mainMenu().menu(), QStringLiteral("Import Stations…"))->trigger();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, QStringLiteral("Added 1 station."));
    const int last = window->LstStations()->count() - 1;
    EXPECT_EQ(window->LstStations()->text(last), QStringLiteral("Ein"));
    EXPECT_EQ(window->session().stations().url(last), QStringLiteral("http://ein.example/"));

    boxes.clear();
    entry(window->mainMenu().menu(), QStringLiteral("Import Stations…"))->trigger();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text,
              QStringLiteral("No station was added. Skipped: 1 already in the list."));
}
