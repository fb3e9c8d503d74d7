#include "common/ModRegistry.h"
#include "stations/StationFile.h"
#include "stations/StationListModel.h"
#include "stations/StationListView.h"
#include "stations/StationLists.h"
#include "tests/support/scripted_message_boxes.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class StationModelTest : public ::testing::Test {
  protected:
    StationModelTest()
        : model({&main, &manage, &urls, &total, &link}, stations, boxes, [this] { ++clicks; }) {
        total.setText(QStringLiteral("Total : 0"));
    }

    void writeFile(const QByteArray& bytes) {
        QFile f(dir.filePath(QStringLiteral("Player.dll")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // One, Two and Three in the station file, loaded into the lists.
    void loadThreeStations() {
        WriteStationFile(dir.filePath(QStringLiteral("Player.dll")),
                         {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")},
                         {QStringLiteral("http://1/"), QStringLiteral("http://2/"),
                          QStringLiteral("http://3/")});
        model.LoadStations();
        model.PrepareStationLists();
    }

    QTemporaryDir dir;
    StationListView main;
    StationListView manage;
    StationListView urls;
    QLabel total;
    QLabel link;
    testing_support::ScriptedMessageBoxes boxes;
    int clicks = 0;
    StationListModel stations{dir.filePath(QStringLiteral("Player.dll"))};
    StationLists model;
};

TEST_F(StationModelTest, LoadsTheFileIntoEveryListAndSelectsTheFirst) {
    loadThreeStations();
    EXPECT_TRUE(boxes.shown().empty());
    ASSERT_EQ(main.count(), 3);
    EXPECT_EQ(manage.count(), 3);
    EXPECT_EQ(urls.text(2), QStringLiteral("http://3/"));
    EXPECT_EQ(model.urlAt(0), QStringLiteral("http://1/"));
    EXPECT_TRUE(model.urlAt(3).isEmpty());
    EXPECT_EQ(main.currentRow(), 0);
    EXPECT_GE(clicks, 1);
    EXPECT_EQ(total.text(), QStringLiteral("Station : 1 of 3"));
    manage.setCurrentRow(2);
    EXPECT_EQ(total.text(), QStringLiteral("Station : 3 of 3"));
    EXPECT_FALSE(model.StationsChanged);
}

TEST_F(StationModelTest, MissingOrBlankFileGivesTheDefaultsWithTheirNotice) {
    for (const bool present : {false, true}) {
        boxes.clear();
        link.show();
        if (present) {
            writeFile("\r\n\r\n   \r\n");
        }
        model.LoadStations();
        model.PrepareStationLists();
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text,
                  QStringLiteral("Player.dll file not found or is Corrupted.\r\n"
                                 "Default Radio Stations will be loaded."));
        EXPECT_EQ(boxes.shown()[0].style, 64);
        EXPECT_EQ(boxes.shown()[0].caption, QStringLiteral("Velmo's Online Radio"));
        EXPECT_EQ(main.count(), 31);
        EXPECT_EQ(model.urlAt(30), DefaultStations()[30].url);
        EXPECT_TRUE(model.urlAt(31).isEmpty());
        EXPECT_TRUE(link.isHidden()) << "the built-in stations are not managed";
        EXPECT_EQ(total.text(), QStringLiteral("Total : 0"));
        // The defaults are not written to the file.
        EXPECT_EQ(QFileInfo::exists(dir.filePath(QStringLiteral("Player.dll"))), present);
    }
}

TEST_F(StationModelTest, SavingAnEmptyManagementListWritesAnEmptyFileAndMarksTheChange) {
    model.SaveStations();
    EXPECT_TRUE(model.StationsChanged);
    EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("Player.dll"))).size(), 0);
}

TEST_F(StationModelTest, SaveWritesTheListInOrder) {
    stations.add(QStringLiteral("B"), QStringLiteral("http://b/"));
    stations.add(QStringLiteral("A"), QStringLiteral("http://a/"));
    model.SaveStations();
    model.LoadStations();
    ASSERT_EQ(main.count(), 2);
    EXPECT_EQ(main.text(0), QStringLiteral("B"));
    EXPECT_EQ(model.urlAt(1), QStringLiteral("http://a/"));
}

TEST_F(StationModelTest, HugeAndHostileFilesLoadWithoutHanging) {
    QByteArray file;
    const QByteArray line = EncodeStationLine(QStringLiteral("S ==> http://s/")).toLatin1();
    for (int i = 0; i < 100000; ++i) {
        file += line + "\r\n";
    }
    file += QByteArray(3 * 1024 * 1024, '7');  // one line of megabytes, no line end
    writeFile(file);
    model.LoadStations();
    EXPECT_EQ(main.count(), 100000);
}

// The three lists show the one model: a change made through it shows in each, and the
// selections stay on their stations.
TEST_F(StationModelTest, EveryListShowsEachChangeAndKeepsItsSelectionOnItsStation) {
    loadThreeStations();
    const auto shown = [](const StationListView& list) {
        QStringList texts;
        for (int i = 0; i < list.count(); ++i) {
            texts << list.text(i);
        }
        return texts;
    };
    main.setCurrentRow(2);
    stations.add(QStringLiteral("Four"), QStringLiteral("http://4/"));
    stations.swap(0, 1);
    stations.remove(1);
    EXPECT_EQ(shown(main), (QStringList{QStringLiteral("Two"), QStringLiteral("Three"),
                                        QStringLiteral("Four")}));
    EXPECT_EQ(shown(manage), shown(main));
    EXPECT_EQ(shown(urls), (QStringList{QStringLiteral("http://2/"), QStringLiteral("http://3/"),
                                        QStringLiteral("http://4/")}));
    EXPECT_EQ(main.currentRow(), 1) << "still on Three";
    EXPECT_EQ(main.selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(total.text(), QStringLiteral("Station : %1 of 3").arg(manage.currentRow() + 1))
        << "the panel's counter follows its list";
    main.setCurrentRow(-1);
    EXPECT_EQ(main.currentRow(), -1);
    EXPECT_TRUE(main.selectionModel()->selectedRows().isEmpty());
}

}  // namespace
