#include "stations/FrmNew.h"
#include "stations/StationFile.h"
#include "stations/StationListModel.h"
#include "stations/StationListView.h"
#include "stations/StationLists.h"
#include "stations/StationManager.h"
#include "tests/support/scripted_message_boxes.h"
#include "tests/support/temp_env.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using platform::MsgAnswer;

class StationManagerTest : public ::testing::Test {
  protected:
    StationManagerTest()
        : model({&main, &manage, &urls, &total, &link}, stations, boxes, [this] { ++mainClicks; }),
          manager({&panel, &main, &manage}, model, boxes,
                  {[this] { ++stops; }, [this] { ++mainClicks; }, nullptr}, nullptr) {
        WriteStationFile(file(),
                         {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")},
                         {QStringLiteral("http://1/"), QStringLiteral("http://2/"),
                          QStringLiteral("http://3/")});
        model.LoadStations();
        model.PrepareStationLists();
        panel.hide();
    }

    QString file() const { return dir.filePath(QStringLiteral("Player.dll")); }
    QByteArray fileBytes() const {
        QFile f(file());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    std::vector<StationEntry> stored() const { return ParseStationFile(fileBytes()); }

    QTemporaryDir dir;
    StationListView main;
    StationListView manage;
    StationListView urls;
    QLabel total;
    QLabel link;
    QWidget panel;
    testing_support::ScriptedMessageBoxes boxes;
    int mainClicks = 0;
    int stops = 0;
    StationListModel stations{dir.filePath(QStringLiteral("Player.dll"))};
    StationLists model;
    StationManager manager;
};

TEST_F(StationManagerTest, AddChecksTheUrlFirstAndStoresTrimmedValues) {
    FrmNew dialog(boxes, [this](const QString& n, const QString& u) { manager.AddStation(n, u); });
    dialog.show();
    dialog.CmdOK_Click();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, QStringLiteral("Please enter the station's URL"));
    EXPECT_EQ(boxes.shown()[0].style, 64);
    dialog.TxtURL->setText(QStringLiteral("  http://new/  "));
    dialog.CmdOK_Click();
    EXPECT_EQ(boxes.shown().back().text, QStringLiteral("Please enter the station's name"));
    EXPECT_TRUE(dialog.isVisible());

    dialog.TxtName->setText(QStringLiteral("   New One  "));
    dialog.CmdOK_Click();
    EXPECT_EQ(boxes.shown().back().text, QStringLiteral("Successfully added the new station"));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(main.text(3), QStringLiteral("New One"));
    EXPECT_EQ(main.currentRow(), 3);
    EXPECT_EQ(manage.text(3), QStringLiteral("New One"));
    EXPECT_EQ(urls.text(3), QStringLiteral("http://new/"));
    ASSERT_EQ(stored().size(), 4u);
    EXPECT_EQ(stored()[3].name, QStringLiteral("New One"));
    EXPECT_TRUE(model.StationsChanged);
}

// A value with the station file's separator would vanish at the next load.
TEST_F(StationManagerTest, AddRefusesTheSeparatorInNameOrUrl) {
    FrmNew dialog(boxes, [this](const QString& n, const QString& u) { manager.AddStation(n, u); });
    dialog.show();
    dialog.TxtName->setText(QStringLiteral("A ==> B"));
    dialog.TxtURL->setText(QStringLiteral("http://x/"));
    dialog.CmdOK_Click();
    EXPECT_EQ(boxes.shown().back().text,
              QStringLiteral("The station's name cannot contain \"==>\""));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(manage.count(), 3);
    dialog.TxtName->setText(QStringLiteral("A"));
    dialog.TxtURL->setText(QStringLiteral("http://x/==>"));
    dialog.CmdOK_Click();
    EXPECT_EQ(boxes.shown().back().text,
              QStringLiteral("The station's URL cannot contain \"==>\""));
    EXPECT_EQ(stored().size(), 3u);
}

TEST_F(StationManagerTest, DeleteAsksThenLeavesNoSelection) {
    manage.setCurrentRow(1);
    manager.CmdDelete_Click();  // the script answers No
    EXPECT_EQ(manage.count(), 3);
    EXPECT_EQ(boxes.shown().back().style, 68);
    boxes.answerNext(MsgAnswer::Yes);
    manager.CmdDelete_Click();
    EXPECT_EQ(manage.count(), 2);
    EXPECT_EQ(urls.text(1), QStringLiteral("http://3/"));
    EXPECT_EQ(manage.currentRow(), -1);
    EXPECT_EQ(total.text(), QStringLiteral("Station : 0 of 2"));
    EXPECT_EQ(main.count(), 2) << "the main list shows the same list";
    EXPECT_EQ(stored().size(), 2u);
    manager.CmdDelete_Click();
    EXPECT_EQ(boxes.shown().back().text, QStringLiteral("You need to select a station"));
}

TEST_F(StationManagerTest, MovingPastEitherEndWritesNothing) {
    const QDateTime before = QFileInfo(file()).lastModified();
    const QByteArray bytes = fileBytes();
    QTest::qWait(20);
    manage.setCurrentRow(0);
    manager.cmdUp_Click();
    manage.setCurrentRow(2);
    manager.CmdDown_Click();
    EXPECT_EQ(QFileInfo(file()).lastModified(), before);
    EXPECT_EQ(fileBytes(), bytes);
    EXPECT_FALSE(model.StationsChanged);

    manager.cmdUp_Click();
    EXPECT_EQ(manage.currentRow(), 1);
    EXPECT_EQ(manage.text(1), QStringLiteral("Three"));
    EXPECT_EQ(urls.text(1), QStringLiteral("http://3/"));
    EXPECT_EQ(total.text(), QStringLiteral("Station : 2 of 3"));
    EXPECT_EQ(stored()[1].name, QStringLiteral("Three"));
}

TEST_F(StationManagerTest, ClosingReloadsAndStopsOnlyAfterAChange) {
    panel.show();
    manager.PicManageOK_Click();
    EXPECT_EQ(stops, 0);
    EXPECT_TRUE(panel.isHidden());

    manage.setCurrentRow(0);
    manager.CmdDown_Click();
    main.setCurrentRow(2);
    manager.PicManageOK_Click();
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(model.StationsChanged);
    EXPECT_EQ(main.text(0), QStringLiteral("Two"));
    EXPECT_EQ(main.currentRow(), 0);
    EXPECT_EQ(model.urlAt(1), QStringLiteral("http://1/"));
}

TEST_F(StationManagerTest, AFailingSaveIsReportedAndKeepsTheOldFile) {
    QStringList names;
    QStringList addresses;
    for (int i = 0; i < 300; ++i) {
        names << QStringLiteral("Station %1").arg(i);
        addresses << QStringLiteral("http://stream.invalid/%1").arg(i);
    }
    stations.addNew(names, addresses);
    const QByteArray before = fileBytes();
    manage.setCurrentRow(0);
    {
        const testing_support::FileSizeLimit limit(4096);
        manager.CmdDown_Click();
    }
    ASSERT_FALSE(boxes.shown().empty());
    EXPECT_EQ(boxes.shown().back().style, 16);
    EXPECT_EQ(boxes.shown().back().caption, QStringLiteral("Velmo's Online Radio"));
    EXPECT_TRUE(boxes.shown().back().text.contains(QStringLiteral("Player.dll")));
    EXPECT_EQ(fileBytes(), before);
    EXPECT_EQ(manage.text(0), QStringLiteral("One")) << "the list keeps what the file has";
}

// A change the file refused must not stay in the lists: the next save would write it after all,
// and a second OK in the dialog would add the station twice.
TEST_F(StationManagerTest, AFailedAddLeavesNoTraceAndASecondOkAddsOnce) {
    const QByteArray before = fileBytes();
    FrmNew dialog(boxes, [this](const QString& n, const QString& u) { manager.AddStation(n, u); });
    dialog.show();
    dialog.TxtName->setText(QStringLiteral("Four"));
    dialog.TxtURL->setText(QStringLiteral("http://4/"));
    {
        const testing_support::FileSizeLimit limit(64);
        dialog.CmdOK_Click();
    }
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].style, 16);
    EXPECT_TRUE(boxes.shown()[0].text.contains(QStringLiteral("Player.dll")));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(main.count(), 3);
    EXPECT_EQ(manage.count(), 3);
    EXPECT_EQ(urls.count(), 3);
    EXPECT_FALSE(model.StationsChanged);
    EXPECT_EQ(fileBytes(), before);

    dialog.CmdOK_Click();
    EXPECT_EQ(boxes.shown().back().text, QStringLiteral("Successfully added the new station"));
    EXPECT_EQ(main.count(), 4);
    EXPECT_EQ(manage.count(), 4);
    EXPECT_EQ(urls.count(), 4);
    ASSERT_EQ(stored().size(), 4u);
    EXPECT_EQ(stored()[3].name, QStringLiteral("Four"));
}

TEST_F(StationManagerTest, AFailedDeleteOrMoveLeavesTheListsAsTheFileHasThem) {
    const QByteArray before = fileBytes();
    manage.setCurrentRow(1);
    boxes.answerNext(MsgAnswer::Yes);
    {
        const testing_support::FileSizeLimit limit(64);
        manager.CmdDelete_Click();
        manager.CmdDown_Click();
        manager.cmdUp_Click();
    }
    ASSERT_EQ(boxes.shown().size(), 4u) << "the question and three error reports";
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(boxes.shown()[i].style, 16);
    }
    EXPECT_EQ(fileBytes(), before);
    const std::vector<StationEntry> inFile = stored();
    ASSERT_EQ(manage.count(), 3);
    ASSERT_EQ(urls.count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(manage.text(i), inFile[i].name);
        EXPECT_EQ(urls.text(i), inFile[i].url);
    }
    EXPECT_EQ(manage.currentRow(), 1);
    EXPECT_EQ(total.text(), QStringLiteral("Station : 2 of 3"));
    EXPECT_FALSE(model.StationsChanged);
}

TEST_F(StationManagerTest, HoldingTheArrowsWalksToTheEndsAndUpClearsTheSelection) {
    QTimer timer;
    ListScroller scroller(&main, &timer);
    main.setCurrentRow(0);
    scroller.press(QStringLiteral("Down"));
    EXPECT_EQ(main.currentRow(), 0) << "the first step comes one interval after the press";
    // However slowly the steps come on a busy machine, holding on reaches the end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return main.currentRow() == 2; }, 20000));
    scroller.release();
    EXPECT_EQ(main.currentRow(), 2);
    scroller.press(QStringLiteral("Up"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return main.currentRow() == -1; }, 20000));
    scroller.release();
    EXPECT_EQ(main.currentRow(), -1);
    EXPECT_FALSE(timer.isActive());
}

}  // namespace

// An import adds what the station file keeps, in one save and without the add dialog's message;
// a failed save leaves the lists as the file has them.
TEST_F(StationManagerTest, ImportedStationsAreAddedInOneChangeByTheFilesRules) {
    using Outcome = StationListModel::Outcome;
    const QByteArray before = fileBytes();
    const QStringList names = {QStringLiteral("Четыре"),       QStringLiteral("Two again"),
                               QStringLiteral("Bad ==> name"), QStringLiteral("Five"),
                               QStringLiteral("Four twice"),   QString()};
    const QStringList addresses = {QStringLiteral("http://4/"), QStringLiteral("http://2/"),
                                   QStringLiteral("http://x/"), QStringLiteral("http://5/"),
                                   QStringLiteral("http://4/"), QStringLiteral("http://6/")};
    {
        const testing_support::FileSizeLimit limit(64);
        EXPECT_THROW(stations.addNew(names, addresses), std::exception);
    }
    EXPECT_EQ(main.count(), 3);
    EXPECT_EQ(urls.count(), 3);
    EXPECT_EQ(fileBytes(), before);

    main.setCurrentRow(1);
    EXPECT_EQ(stations.addNew(names, addresses),
              (std::vector<Outcome>{Outcome::Added, Outcome::Duplicate, Outcome::Refused,
                                    Outcome::Added, Outcome::Duplicate, Outcome::Refused}));
    EXPECT_TRUE(boxes.shown().empty());
    ASSERT_EQ(stored().size(), 5u);
    EXPECT_EQ(stored()[3].name, QStringLiteral("Четыре"));
    EXPECT_EQ(stored()[4].url, QStringLiteral("http://5/"));
    EXPECT_EQ(main.count(), 5);
    EXPECT_EQ(manage.count(), 5);
    EXPECT_EQ(main.currentRow(), 1);
    // The player can play an imported station at once.
    EXPECT_EQ(model.urlAt(4), QStringLiteral("http://5/"));
}
