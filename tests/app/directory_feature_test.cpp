#include "app/features/directory_feature.h"
#include "app/main_menu.h"
#include "directory/directory_client.h"
#include "directory/find_stations_window.h"
#include "directory/station_sink.h"
#include "tools/directory-standin/standin.h"
#include "tools/directory-standin/standin_data.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

class NoSink final : public directory::StationSink {
  public:
    void play(const QString&, const QString&) override {}
    Added add(const QString&, const QString&) override { return Added::Added; }
};

struct Composed {
    Composed() {
        standin.listen();
        qputenv(directory::kServerVariable, standin.baseUrl().toUtf8());
        const auto none = [] {};
        menu = std::make_unique<app::MainMenu>(
            window, app::MainMenu::Handlers{none, none, none, none, none, none, none, none,
                                            [] { return false; }});
        QPalette skin;
        skin.setColor(QPalette::Window, QColor(0x20, 0x30, 0x40));
        feature = std::make_unique<app::DirectoryFeature>(
            *menu, window, sink,
            app::DirectoryFeature::Paths{dir.filePath(QStringLiteral("zorvita.sqlite")),
                                         dir.filePath(QStringLiteral("directory-icons"))},
            [skin] { return skin; });
    }
    ~Composed() { qunsetenv(directory::kServerVariable); }

    directory_standin::Standin standin{directory_standin::generateStationList(
        500, QStringLiteral("http://127.0.0.1:9/stream.mp3"))};
    QTemporaryDir dir;
    QWidget window;
    NoSink sink;
    std::unique_ptr<app::MainMenu> menu;
    std::unique_ptr<app::DirectoryFeature> feature;
};

TEST(DirectoryFeature, IsAnEntryOfBothMenusWithCtrlFAndTouchesNothingUntilUsed) {
    Composed c;
    QAction* action = c.feature->action();
    EXPECT_EQ(action->text(), QStringLiteral("Find Stations…"));
    EXPECT_EQ(action->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));
    EXPECT_TRUE(c.menu->menu()->actions().contains(action));
    EXPECT_TRUE(c.menu->trayMenu()->actions().contains(action));
    EXPECT_TRUE(c.window.actions().contains(action));
    EXPECT_EQ(c.feature->window(), nullptr);
    EXPECT_FALSE(QFile::exists(c.dir.filePath(QStringLiteral("zorvita.sqlite"))));
    EXPECT_EQ(c.standin.listRequests(), 0);
}

TEST(DirectoryFeature, CtrlFOpensTheWindowWithTheSkinsColoursAndTheFirstDownload) {
    Composed c;
    c.window.show();
    QApplication::setActiveWindow(&c.window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&c.window));
    QTest::keyClick(&c.window, Qt::Key_F, Qt::ControlModifier);
    directory::FindStationsWindow* window = c.feature->window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor(0x20, 0x30, 0x40));
    QSignalSpy shown(window->results()->model(), &QAbstractItemModel::rowsInserted);
    ASSERT_TRUE(shown.wait(60000));
    EXPECT_GT(window->results()->topLevelItemCount(), 0);
    EXPECT_EQ(c.standin.listRequests(), 1);
    // Used again, the entry brings back the same window.
    window->close();
    c.feature->action()->trigger();
    EXPECT_EQ(c.feature->window(), window);
    EXPECT_TRUE(window->isVisible());
}

}  // namespace
