#include "app/features/directory_feature.h"
#include "app/frm_fm.h"
#include "session/radio_session.h"
#include "stations/StationFile.h"
#include "stations/StationListModel.h"
#include "tests/app/app_folder.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using Added = directory::StationSink::Added;

// Stations found in the directory reach the program's own station list through the session:
// the station file, its message and the selection, as Add Station does.
class SessionStationSinkTest : public testing_support::AppFolderTest {
  protected:
    void SetUp() override {
        window = makeWindow();
        window->Form_Load();
        boxes.clear();
        before = stations().count();
    }

    StationListModel& stations() { return window->session().stations(); }

    // Empty while the list shows the built-in stations without a file.
    QByteArray fileBytes() const {
        QFile file(window->session().stations().stationFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::unique_ptr<app::FrmFM> window;
    int before = 0;
};

TEST_F(SessionStationSinkTest, AddsOnceThroughAddStationAndSaysWhenTheAddressIsThere) {
    ASSERT_GT(before, 0);
    app::SessionStationSink sink(*window);
    const QString url = QStringLiteral("http://s1.stations.invalid/live");
    EXPECT_EQ(sink.add(QStringLiteral("Радио Волна"), url), Added::Added);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, QStringLiteral("Successfully added the new station"));
    ASSERT_EQ(stations().count(), before + 1);
    EXPECT_EQ(window->session().currentRow(), before);
    const std::vector<StationEntry> file = ParseStationFile(fileBytes());
    ASSERT_EQ(int(file.size()), before + 1);
    EXPECT_EQ(file.back().name, QStringLiteral("Радио Волна"));
    EXPECT_EQ(file.back().url, url);

    // The same address again, under another name, and an address of the built-in list.
    EXPECT_EQ(sink.add(QStringLiteral("Another Name"), url), Added::AlreadyThere);
    EXPECT_EQ(sink.add(QStringLiteral("Built In"), stations().url(0)), Added::AlreadyThere);
    EXPECT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(stations().count(), before + 1);
}

TEST_F(SessionStationSinkTest, RefusesWhatTheStationFileWouldNotGiveBack) {
    app::SessionStationSink sink(*window);
    const QByteArray original = fileBytes();
    // "==>" parts name from address in the file; "Ã©" would be read back as "é".
    const struct {
        const char* name;
        const char* message;
    } cases[] = {
        {"Jazz ==> Blues", "The station's name cannot contain \"==>\""},
        {"CafÃ© Radio", "The station list cannot keep this station's name or address as it is."},
    };
    for (const auto& c : cases) {
        boxes.clear();
        EXPECT_EQ(
            sink.add(QString::fromUtf8(c.name), QStringLiteral("http://s2.stations.invalid/")),
            Added::Failed);
        ASSERT_EQ(boxes.shown().size(), 1u) << c.name;
        EXPECT_EQ(boxes.shown()[0].text, QString::fromUtf8(c.message));
        EXPECT_EQ(boxes.shown()[0].style, 64);
    }
    EXPECT_EQ(stations().count(), before);
    EXPECT_EQ(fileBytes(), original);
}

TEST_F(SessionStationSinkTest, AStationFileThatCannotBeWrittenLeavesTheListAsItWas) {
    app::SessionStationSink sink(*window);
    const QByteArray original = fileBytes();
    {
        const testing_support::FileSizeLimit limit(16);
        EXPECT_EQ(sink.add(QStringLiteral("Delta"), QStringLiteral("http://d.stations.invalid/")),
                  Added::Failed);
    }
    // The failure was reported (the error's box), not the success.
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(boxes.shown()[0].text, QStringLiteral("Successfully added the new station"));
    EXPECT_EQ(stations().count(), before);
    EXPECT_EQ(fileBytes(), original);
}

}  // namespace
