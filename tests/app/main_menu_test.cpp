#include "app/main_menu.h"
#include "app/frm_fm.h"
#include "skins/picture_box.h"
#include "tests/app/app_folder.h"

#include <QAction>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The entries as they read, separators as "-".
QStringList texts(const QMenu* menu) {
    QStringList out;
    for (const QAction* a : menu->actions()) {
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    }
    return out;
}

QAction* entry(const QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions()) {
        if (a->text() == text) {
            return a;
        }
    }
    return nullptr;
}

struct LoggingMenu {
    LoggingMenu() {
        const auto logs = [this](const char* what) {
            return [this, what] { log << QString::fromLatin1(what); };
        };
        menu = std::make_unique<app::MainMenu>(
            window,
            app::MainMenu::Handlers{logs("play"), logs("stop"), logs("record"), logs("settings"),
                                    logs("advanced recorder"), logs("about"), logs("minimise"),
                                    logs("close"), [this] { return recording; }});
    }
    QWidget window;
    QStringList log;
    bool recording = false;
    std::unique_ptr<app::MainMenu> menu;
};

TEST(MainMenu, BuiltInEntriesRunTheirHandlersAndFeaturesGoAboveMinimiseInBothMenus) {
    LoggingMenu m;
    const QStringList builtIn = {QStringLiteral("Play"),
                                 QStringLiteral("Stop"),
                                 QStringLiteral("Record"),
                                 QStringLiteral("Settings"),
                                 QStringLiteral("Advanced Recorder"),
                                 QStringLiteral("About"),
                                 QStringLiteral("-"),
                                 QStringLiteral("-"),
                                 QStringLiteral("Minimise"),
                                 QStringLiteral("Close")};
    EXPECT_EQ(texts(m.menu->menu()), builtIn);
    for (QAction* a : m.menu->menu()->actions()) {
        a->trigger();
    }
    EXPECT_EQ(m.log, QStringList({QStringLiteral("play"), QStringLiteral("stop"),
                                  QStringLiteral("record"), QStringLiteral("settings"),
                                  QStringLiteral("advanced recorder"), QStringLiteral("about"),
                                  QStringLiteral("minimise"), QStringLiteral("close")}));

    int songs = 0;
    QAction* first = m.menu->addFeature(QStringLiteral("Songs"), [&] { ++songs; });
    QAction* second = m.menu->addFeature(QStringLiteral("History"), [] {});
    EXPECT_EQ(
        texts(m.menu->menu()).mid(6),
        QStringList({QStringLiteral("-"), QStringLiteral("Songs"), QStringLiteral("History"),
                     QStringLiteral("-"), QStringLiteral("Minimise"), QStringLiteral("Close")}));
    // The tray's submenu holds the very same actions, so a feature's check mark or new text
    // shows in both.
    EXPECT_EQ(m.menu->trayMenu()->actions(), m.menu->menu()->actions());
    EXPECT_EQ(m.menu->trayMenu()->title(), QStringLiteral("Menu"));
    first->trigger();
    EXPECT_EQ(songs, 1);
    EXPECT_NE(first, second);
}

TEST(MainMenu, RecordEntryReadsStopRecordingWhileARecordingRuns) {
    LoggingMenu m;
    m.recording = true;
    Q_EMIT m.menu->menu()->aboutToShow();
    EXPECT_EQ(m.menu->recordAction()->text(), QStringLiteral("Stop Recording"));
    m.recording = false;
    Q_EMIT m.menu->trayMenu()->aboutToShow();
    EXPECT_EQ(m.menu->recordAction()->text(), QStringLiteral("Record"));
}

class MainMenuWindow : public testing_support::AppFolderTest {
  protected:
    MainMenuWindow() {
        window = makeWindow();
        window->Form_Load();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    ~MainMenuWindow() override { menu()->hide(); }
    QMenu* menu() { return window->mainMenu().menu(); }

    std::unique_ptr<app::FrmFM> window;
};

// The window's bare surface, beside the news strip.
const QPoint kSurface(8, 150);

TEST_F(MainMenuWindow, RightClickOnTheSurfaceOpensTheMenuWhereItWasClicked) {
    QTest::mouseClick(window.get(), Qt::RightButton, {}, kSurface);
    ASSERT_TRUE(menu()->isVisible());
    EXPECT_EQ(menu()->pos(), window->mapToGlobal(kSurface));
}

TEST_F(MainMenuWindow, RightButtonDragMovesTheWindowAndOpensNoMenu) {
    window->move(100, 100);
    const QPoint start = window->pos();
    QTest::mousePress(window.get(), Qt::RightButton, {}, kSurface);
    // Less than the drag distance: still a click in the making.
    QTest::mouseMove(window.get(), kSurface + QPoint(2, 1));
    EXPECT_EQ(window->pos(), start);
    QTest::mouseMove(window.get(), kSurface + QPoint(30, 20));
    QTest::mouseRelease(window.get(), Qt::RightButton, {}, kSurface + QPoint(30, 20));
    EXPECT_EQ(window->pos(), start + QPoint(30, 20));
    EXPECT_FALSE(menu()->isVisible());
}

TEST_F(MainMenuWindow, LeftClickOpensNoMenu) {
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, kSurface);
    EXPECT_FALSE(menu()->isVisible());
}

TEST_F(MainMenuWindow, ShiftF10AndTheMenuKeyOpenTheMenu) {
    QTest::keyClick(window.get(), Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(menu()->isVisible());
    menu()->hide();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_Menu);
    EXPECT_TRUE(menu()->isVisible());
}

TEST_F(MainMenuWindow, TrayMenuCarriesTheMainMenuAndEntriesRunTheButtonsHandlers) {
    EXPECT_EQ(window->RCPopup()->actions().value(2)->menu(), window->mainMenu().trayMenu());
    ASSERT_FALSE(window->PicSettingsBox()->isVisible());
    entry(menu(), QStringLiteral("Settings"))->trigger();
    EXPECT_TRUE(window->PicSettingsBox()->isVisible());
    entry(window->mainMenu().trayMenu(), QStringLiteral("About"))->trigger();
    EXPECT_TRUE(window->PicAboutMe()->isVisible());
    entry(menu(), QStringLiteral("Close"))->trigger();
    EXPECT_EQ(endCalls, 1);
    EXPECT_FALSE(window->isVisible());
}

}  // namespace
