#include "app/features/compose_songs.h"
#include "app/features/saved_songs_window.h"
#include "app/frm_fm.h"
#include "app/main_menu.h"
#include "tests/app/app_folder.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

class SongsInTheWindow : public testing_support::AppFolderTest {
  protected:
    SongsInTheWindow() {
        setSetting(QStringLiteral("Songs"), QStringLiteral("Folder"),
                   path(QStringLiteral("Music")));
        window = makeWindow();
        app::composeSongs(*window);
        window->Form_Load();
    }
    QStringList entries(const QMenu* menu) const {
        QStringList out;
        for (const QAction* a : menu->actions()) {
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        }
        return out;
    }
    QAction* entry(const QString& text) const {
        for (QAction* a : window->mainMenu().menu()->actions()) {
            if (a->text() == text) {
                return a;
            }
        }
        return nullptr;
    }

    std::unique_ptr<app::FrmFM> window;
};

TEST_F(SongsInTheWindow, TheMainMenuAndTheTrayMenuHoldTheSongsEntriesAboveMinimise) {
    const QStringList menu = entries(window->mainMenu().menu());
    const qsizetype at = menu.indexOf(QStringLiteral("Record Songs"));
    ASSERT_GE(at, 0);
    EXPECT_EQ(menu.mid(at, 5),
              (QStringList{QStringLiteral("Record Songs"), QStringLiteral("Keep This Song"),
                           QStringLiteral("Saved Songs"), QStringLiteral("-"),
                           QStringLiteral("Minimise")}));
    EXPECT_EQ(entries(window->mainMenu().trayMenu()), menu);
    // Nothing plays: nothing to record or keep.
    EXPECT_FALSE(entry(QStringLiteral("Record Songs"))->isEnabled());
    EXPECT_FALSE(entry(QStringLiteral("Keep This Song"))->isEnabled());
}

TEST_F(SongsInTheWindow, SavedSongsOpensItsWindowOnTheSongsFolder) {
    entry(QStringLiteral("Saved Songs"))->trigger();
    app::SavedSongsWindow* songs = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* s = dynamic_cast<app::SavedSongsWindow*>(w); s && s->isVisible()) {
            songs = s;
        }
    }
    ASSERT_NE(songs, nullptr);
    EXPECT_EQ(songs->windowTitle(), QStringLiteral("Saved Songs"));
    // The skin's colours, as the station list has them.
    EXPECT_EQ(songs->palette().color(QPalette::Window),
              window->LstStations()->palette().color(QPalette::Window));
    EXPECT_EQ(songs->palette().color(QPalette::Text),
              window->LstStations()->palette().color(QPalette::Text));
    songs->folderButton()->click();
    EXPECT_EQ(shell.opened.value(0), path(QStringLiteral("Music")));
}

}  // namespace
