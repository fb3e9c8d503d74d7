// The main window with the keyboard alone: Tab through the controls, press buttons, shortcuts
// from any control. The real window with a logging MCI and stations on a local port that refuses.
#include "app/keyboard.h"
#include "app/chrome/links.h"
#include "app/compose_chrome.h"
#include "app/controls.h"
#include "app/frm_fm.h"
#include "app/help/help_layout.h"
#include "app/main_menu.h"
#include "platform/player/mpv_player.h"
#include "playback/playback.h"
#include "session/radio_session.h"
#include "skins/picture_box.h"
#include "stations/StationFile.h"
#include "tests/app/app_folder.h"

#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QShortcut>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using testing_support::AppFolderTest;

class KeyboardTest : public AppFolderTest {
  protected:
    void SetUp() override {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        refused = QStringLiteral("http://127.0.0.1:%1/live").arg(probe.serverPort());
        probe.close();
        WriteStationFile(appFolder() + QStringLiteral("/Player.dll"),
                         {QStringLiteral("First FM"), QStringLiteral("Second FM")},
                         {refused + QStringLiteral("1"), refused + QStringLiteral("2")});
        w = makeWindow();
        w->Form_Load();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    }
    QWidget* focused() const { return QApplication::focusWidget(); }
    // Presses Tab until the control has the focus; false when a whole round never reaches it.
    bool tabTo(QWidget* control) {
        for (int i = 0; i < 60 && focused() != control; ++i) {
            QTest::keyClick(focused() != nullptr ? focused() : w.get(), Qt::Key_Tab);
        }
        return focused() == control;
    }
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(focused(), static_cast<Qt::Key>(k), modifiers);
    }

    QString refused;
    std::unique_ptr<app::FrmFM> w;
};

TEST_F(KeyboardTest, TabToPlayAndEnterPlaysTheSelectedStation) {
    ASSERT_TRUE(tabTo(w->PicPlay()));
    EXPECT_FALSE(w->session().playback().IsPlaying());
    key(Qt::Key_Return);
    EXPECT_EQ(w->WM()->URL(), refused + QStringLiteral("1"));
    EXPECT_TRUE(w->session().playback().IsPlaying());
    ASSERT_TRUE(tabTo(w->PicStop()));
    key(Qt::Key_Space);
    EXPECT_FALSE(w->session().playback().IsPlaying()) << "Space on a button presses it";
}

// Top to bottom, left to right, whatever order the controls were made in.
TEST_F(KeyboardTest, TabFollowsTheWindowAndShiftTabGoesBack) {
    const QList<QWidget*> chain = w->chrome().keyboard().tabChain();
    const auto at = [&chain](QWidget* control) { return chain.indexOf(control); };
    for (QWidget* control :
         {static_cast<QWidget*>(w->PicPlay()), static_cast<QWidget*>(w->PicStop()),
          static_cast<QWidget*>(w->PicRecord()), static_cast<QWidget*>(w->LstStations()),
          static_cast<QWidget*>(w->PicClose())}) {
        EXPECT_GE(at(control), 0) << qPrintable(control->objectName());
    }
    EXPECT_LT(at(w->PicPlay()), at(w->PicStop()));
    EXPECT_LT(at(w->PicStop()), at(w->PicRecord()));
    EXPECT_LT(at(w->LstStations()), at(w->PicPlay())) << "the list lies above the buttons";
    EXPECT_LT(at(w->PicClose()), at(w->LstStations())) << "the title bar's buttons come first";
    EXPECT_EQ(at(w->PicRecordStop()), -1) << "hidden controls are skipped";
    for (int i = 0; i + 1 < chain.size(); ++i) {
        const QPoint a = chain[i]->mapTo(w.get(), QPoint(0, 0));
        const QPoint b = chain[i + 1]->mapTo(w.get(), QPoint(0, 0));
        EXPECT_TRUE(a.y() <= b.y() + chain[i + 1]->height() / 2 || a.x() < b.x())
            << qPrintable(chain[i]->objectName()) << " before "
            << qPrintable(chain[i + 1]->objectName());
    }

    ASSERT_TRUE(tabTo(w->PicStop()));
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), w->PicPlay());
    ASSERT_TRUE(tabTo(w->PicPlay()));
    EXPECT_EQ(chain.at(chain.indexOf(w->PicPlay()) + 1), w->PicStop());
}

TEST_F(KeyboardTest, SpacePlaysAndStopsAndEnterOnTheListPlaysTheStation) {
    w->LstStations()->setFocus();
    w->LstStations()->setCurrentRow(1);
    key(Qt::Key_Return);
    EXPECT_EQ(w->WM()->URL(), refused + QStringLiteral("2"));
    EXPECT_TRUE(w->session().playback().IsPlaying());
    key(Qt::Key_Space);
    EXPECT_FALSE(w->session().playback().IsPlaying());
    key(Qt::Key_Space);
    EXPECT_TRUE(w->session().playback().IsPlaying());
    EXPECT_EQ(w->WM()->URL(), refused + QStringLiteral("2"));
}

// The recording runs inside the first press's handler until it is stopped: the second Ctrl+R
// comes from the event loop it runs, as the user's key would.
TEST_F(KeyboardTest, CtrlRRecordsAndCtrlRAgainStops) {
    w->LstStations()->setFocus();
    key(Qt::Key_Space);
    ASSERT_TRUE(w->session().playback().IsPlaying());
    bool wasRecording = false;
    bool stopShown = false;
    QTimer::singleShot(0, w.get(), [&] {
        wasRecording = w->session().recording();
        stopShown = w->PicRecordStop()->isVisible();
        key(Qt::Key_R, Qt::ControlModifier);
    });
    key(Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(wasRecording);
    EXPECT_TRUE(stopShown);
    EXPECT_EQ(mci.commands.filter(QStringLiteral("record recsound")).size(), 1)
        << qPrintable(mci.commands.join(QLatin1Char('\n')));
    EXPECT_TRUE(mci.commands.contains(QStringLiteral("stop recsound")));
    EXPECT_FALSE(w->session().recording());
    EXPECT_TRUE(w->PicRecord()->isVisible());
}

TEST_F(KeyboardTest, ShortcutsWorkFromAnyControlButLeaveTextFieldsTheirKeys) {
    int helpShown = 0;
    w->chrome().keyboard().setHelp([&helpShown] { ++helpShown; });
    w->LstStations()->setFocus();
    key(Qt::Key_F1);
    EXPECT_EQ(helpShown, 1);

    w->PicAbout()->setFocus();
    key(Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_TRUE(w->PicSettingsBox()->isVisible()) << "Ctrl+, opens the settings";

    // A feature's text field in the window: Space is a space there, not play.
    auto* field = new QLineEdit(w.get());
    field->show();
    field->setFocus();
    key(Qt::Key_Space);
    EXPECT_EQ(field->text(), QStringLiteral(" "));
    EXPECT_FALSE(w->session().playback().IsPlaying());

    // A focused link takes Space too: it opens, nothing plays.
    w->LbldownloadSkins()->setFocus();
    ASSERT_EQ(focused(), w->LbldownloadSkins());
    key(Qt::Key_Space);
    EXPECT_EQ(shell.opened, QStringList({chrome::SkinsUrl()}));
    EXPECT_FALSE(w->session().playback().IsPlaying());

    key(Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(w->mainMenu().menu()->isVisible()) << "Shift+F10 opens the main menu";
    w->mainMenu().menu()->hide();
}

// The help window and the README list the keys: a key bound but not listed is one nobody finds,
// one listed but not bound is a promise the window breaks.
TEST_F(KeyboardTest, TheKeysTheWindowBindsAreTheOnesTheHelpLists) {
    QStringList bound;
    for (const QShortcut* s : w->findChildren<QShortcut*>()) {
        if (s->parent() == w.get()) {
            bound << s->key().toString(QKeySequence::PortableText);
        }
    }
    bound.sort();
    QStringList listed;
    for (const app::help::KeyHelp& k : app::help::keyboardHelp()) {
        listed << k.keys.split(QStringLiteral(", "));
    }
    // Keys of single controls (the list, Tab, buttons, the help window's Esc) and of features
    // composed outside the window (Ctrl+F: Find Stations, checked with its feature).
    for (const char* notWindowWide : {"Enter", "Tab", "Shift+Tab", "Space", "Esc", "Ctrl+F"}) {
        listed.removeAll(QString::fromLatin1(notWindowWide));
    }
    listed << QStringLiteral("Space");
    listed.sort();
    EXPECT_EQ(bound, listed);
}

TEST(KeyboardReadme, TheReadmeShowsTheHelpWindowsTableOfKeys) {
    QFile readme(QStringLiteral(ZORVITA_README));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    const qsizetype section = text.indexOf(QStringLiteral("\n## Keyboard and screen readers\n"));
    ASSERT_GE(section, 0);
    QString table = QStringLiteral("| Keys | What they do |\n|---|---|\n");
    for (const app::help::KeyHelp& k : app::help::keyboardHelp()) {
        table += QStringLiteral("| %1 | %2 |\n").arg(k.keys, k.action);
    }
    EXPECT_EQ(text.indexOf(table), text.indexOf(QStringLiteral("| Keys |"), section))
        << qPrintable(table);
    EXPECT_TRUE(table.contains(QStringLiteral("| Menu, Shift+F10 | The main menu |\n")));
    EXPECT_TRUE(table.contains(QStringLiteral("| Ctrl+F | Find Stations |\n")));
}

}  // namespace
