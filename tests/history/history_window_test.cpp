#include "history/history_window.h"

#include "platform/registry/registry.h"
#include "platform/registry/settings_store.h"
#include "platform/shell/shell.h"
#include "tests/support/scripted_message_boxes.h"
#include "tests/support/temp_env.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using history::HistoryStore;
using history::HistoryWindow;

namespace {

class RecordingShell final : public platform::Shell {
  public:
    bool open(const QString& target) override {
        opened << target;
        return true;
    }
    bool startProgram(const QString&, const QStringList&, QString*) override { return false; }
    QStringList opened;
};

class HistoryWindowTest : public testing_support::TempFolderTest {
  protected:
    HistoryWindowTest() : store_(path(QStringLiteral("zorvita.sqlite"))) {
        const QDate today = QDate::currentDate();
        store_.add(QDateTime(today.addDays(-400), QTime(8, 0)), QStringLiteral("Jazz"),
                   QStringLiteral("http://j.example/"), QStringLiteral("Ancient - Tune"));
        store_.add(QDateTime(today.addDays(-1), QTime(8, 0)), QStringLiteral("Jazz"),
                   QStringLiteral("http://j.example/"), QStringLiteral("Miles - So What"));
        store_.add(QDateTime(today, QTime(0, 5)), QStringLiteral("Talk"),
                   QStringLiteral("http://t.example/"), QString());
        store_.add(QDateTime(today, QTime(0, 10)), QStringLiteral("Jazz"),
                   QStringLiteral("http://j.example/"), QStringLiteral("Coltrane & Co - Naima"));
    }

    HistoryWindow::Services services() {
        return {boxes_, shell_, settings(), [this](QWidget*) { return csvPath_; }};
    }
    static QString cell(const HistoryWindow& w, int row, int column) {
        return w.LstHistory->model()->index(row, column).data().toString();
    }
    static void select(HistoryWindow& w, int row) {
        w.LstHistory->setCurrentIndex(w.LstHistory->model()->index(row, 2));
    }

    HistoryStore store_;
    testing_support::ScriptedMessageBoxes boxes_;
    RecordingShell shell_;
    QString csvPath_;
};

}  // namespace

TEST_F(HistoryWindowTest, ListsNewestFirstAndFiltersAsTheUserTypes) {
    HistoryWindow w(store_, services());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("History"));
    ASSERT_EQ(w.LstHistory->model()->rowCount(), 4);
    EXPECT_EQ(cell(w, 0, 2), QStringLiteral("Coltrane & Co - Naima"));
    EXPECT_EQ(cell(w, 1, 2), QStringLiteral("(listened, no title)"));
    EXPECT_EQ(cell(w, 1, 1), QStringLiteral("Talk"));
    EXPECT_EQ(w.LblStatus->text(), QStringLiteral("4 entries"));

    w.TxtSearch->setText(QStringLiteral("so wh"));
    ASSERT_EQ(w.LstHistory->model()->rowCount(), 1);
    EXPECT_EQ(w.LblStatus->text(), QStringLiteral("1 entry"));
    w.TxtSearch->clear();

    EXPECT_EQ(w.CboStation->itemText(0), QStringLiteral("All stations"));
    w.CboStation->setCurrentText(QStringLiteral("Talk"));
    EXPECT_EQ(w.LstHistory->model()->rowCount(), 1);
    w.CboStation->setCurrentIndex(0);

    w.DtpDay->setDate(QDate::currentDate().addDays(-1));
    EXPECT_EQ(w.LstHistory->model()->rowCount(), 4);
    w.ChkDay->setChecked(true);
    ASSERT_EQ(w.LstHistory->model()->rowCount(), 1);
    EXPECT_EQ(cell(w, 0, 2), QStringLiteral("Miles - So What"));

    // A title recorded while the window is open shows at once, its station in the filter.
    w.ChkDay->setChecked(false);
    store_.add(QDateTime::currentDateTime().addSecs(60), QStringLiteral("New"),
               QStringLiteral("http://n.example/"), QStringLiteral("Fresh"));
    EXPECT_EQ(cell(w, 0, 2), QStringLiteral("Fresh"));
    EXPECT_NE(w.CboStation->findText(QStringLiteral("New")), -1);
}

TEST_F(HistoryWindowTest, CopiesATitleAndSearchesTheWebForIt) {
    HistoryWindow w(store_, services());
    select(w, 0);
    w.CmdCopy->click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Coltrane & Co - Naima"));
    w.CmdWebSearch->click();
    EXPECT_EQ(
        shell_.opened,
        QStringList{QStringLiteral("https://duckduckgo.com/?q=Coltrane%20%26%20Co%20-%20Naima")});

    settings().SaveSetting(QStringLiteral("Zorvita"), QStringLiteral("History"),
                           QStringLiteral("SearchAddress"),
                           QStringLiteral("https://s.example/find?t=%1"));
    w.CmdWebSearch->click();
    EXPECT_EQ(shell_.opened.last(),
              QStringLiteral("https://s.example/find?t=Coltrane%20%26%20Co%20-%20Naima"));

    // A listening session has no title to look up.
    select(w, 1);
    w.CmdWebSearch->click();
    EXPECT_EQ(shell_.opened.size(), 2);
}

TEST_F(HistoryWindowTest, KeepsASongOnlyWhileTheSongsFeatureSaysItCan) {
    HistoryWindow plain(store_, services());
    EXPECT_TRUE(plain.CmdKeepSong->isHidden());

    QStringList kept;
    bool held = true;
    HistoryWindow::Services withSongs = services();
    withSongs.whyNotKeep = [&](const history::Entry& e) {
        return held && e.title == QStringLiteral("Coltrane & Co - Naima")
                   ? QString()
                   : QStringLiteral("The song buffer no longer holds this song.");
    };
    withSongs.keepSong = [&](const history::Entry& e) {
        kept << e.station + u'|' + e.title;
        return true;
    };
    HistoryWindow w(store_, withSongs);
    EXPECT_FALSE(w.CmdKeepSong->isHidden());
    EXPECT_EQ(w.CmdKeepSong->text(), QStringLiteral("&Keep as a Song"));
    EXPECT_FALSE(w.CmdKeepSong->isEnabled());
    EXPECT_EQ(w.CmdKeepSong->toolTip(), QStringLiteral("Select a song in the list."));

    select(w, 2);
    EXPECT_FALSE(w.CmdKeepSong->isEnabled());
    EXPECT_EQ(w.CmdKeepSong->toolTip(),
              QStringLiteral("The song buffer no longer holds this song."));

    select(w, 0);
    EXPECT_TRUE(w.CmdKeepSong->isEnabled());
    w.CmdKeepSong->click();
    EXPECT_EQ(kept, QStringList{QStringLiteral("Jazz|Coltrane & Co - Naima")});
    EXPECT_EQ(w.LblStatus->text(), QStringLiteral("Keeping as a song: Coltrane & Co - Naima"));

    // The buffer moved on while the window was open: the click says why and keeps nothing.
    held = false;
    w.CmdKeepSong_Click();
    EXPECT_EQ(kept.size(), 1);
    EXPECT_EQ(w.LblStatus->text(), QStringLiteral("The song buffer no longer holds this song."));
    EXPECT_FALSE(w.CmdKeepSong->isEnabled());
}

TEST_F(HistoryWindowTest, ExportsWhatItShowsAndClearsAfterAsking) {
    HistoryWindow w(store_, services());
    w.CboStation->setCurrentText(QStringLiteral("Talk"));
    csvPath_ = path(QStringLiteral("out.csv"));
    w.CmdExport->click();
    QFile csv(csvPath_);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBFTime,Station,Address,Title\r\n"));
    const QString text = QString::fromUtf8(bytes);
    EXPECT_TRUE(text.endsWith(QStringLiteral(",Talk,http://t.example/,\r\n")));
    EXPECT_EQ(text.count(u'\n'), 2);

    csvPath_ = path(QStringLiteral("missing/folder/out.csv"));
    w.CmdExport->click();
    ASSERT_EQ(boxes_.shown().size(), 1u);
    EXPECT_TRUE(boxes_.shown()[0].text.startsWith(QStringLiteral("Cannot write ") + csvPath_));

    boxes_.clear();
    w.CmdClear->click();  // the script answers No
    ASSERT_EQ(boxes_.shown().size(), 1u);
    EXPECT_EQ(boxes_.shown()[0].text, QStringLiteral("Clear the whole history?"));
    EXPECT_EQ(store_.count(), 4);
    boxes_.answerNext(platform::MsgAnswer::Yes);
    w.CmdClear->click();
    EXPECT_EQ(store_.count(), 0);
    EXPECT_EQ(w.LstHistory->model()->rowCount(), 0);
    EXPECT_EQ(w.LblStatus->text(), QStringLiteral("0 entries"));
}

// Days count back from now, so the entries are placed from now too: the test holds at any hour.
TEST_F(HistoryWindowTest, KeepsTheHistoryForTheDaysSet) {
    store_.add(QDateTime::currentDateTime().addDays(-3), QStringLiteral("Jazz"),
               QStringLiteral("http://j.example/"), QStringLiteral("Three days ago"));
    HistoryWindow w(store_, services());
    EXPECT_EQ(w.SpnKeepDays->value(), 365);
    w.applyCap();
    EXPECT_EQ(store_.count(), 4);
    w.SpnKeepDays->setValue(2);
    w.SpnKeepDays_Changed();
    EXPECT_EQ(history::keepDays(settings()), 2);
    EXPECT_EQ(store_.count(), 3);
}

// The damaged database's notice stays on the status line until the window is first closed.
TEST(HistoryWindowNotice, SaysOnceThatTheDatabaseWasSetAside) {
    testing_support::ScriptedMessageBoxes boxes;
    RecordingShell shell;
    QTemporaryDir dir;
    platform::Registry registry(dir.filePath(QStringLiteral("registry.json")));
    platform::SettingsStore settings(registry);
    const QString db = dir.filePath(QStringLiteral("zorvita.sqlite"));
    QFile bad(db);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray(4096, 'x'));
    bad.close();
    HistoryStore store(db);
    HistoryWindow w(store, {boxes, shell, settings, {}});
    w.show();
    EXPECT_EQ(w.LblStatus->text(), store.notice() + QStringLiteral("\n0 entries"));
    EXPECT_TRUE(store.notice().startsWith(QStringLiteral("The history's database ")));
    w.close();
    w.show();
    EXPECT_EQ(w.LblStatus->text(), QStringLiteral("0 entries"));
    EXPECT_TRUE(boxes.shown().empty());
}
