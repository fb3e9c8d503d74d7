#include "platform/ui/error.h"
#include "stations/StationFile.h"
#include "stations/StationListModel.h"
#include "tests/support/temp_env.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

class StationListModelTest : public ::testing::Test {
  protected:
    StationListModelTest() {
        WriteStationFile(file(), {QStringLiteral("One"), QStringLiteral("Two")},
                         {QStringLiteral("http://1/"), QStringLiteral("http://2/")});
        model.load();
    }

    QString file() const { return dir.filePath(QStringLiteral("Player.dll")); }
    QByteArray fileBytes() const {
        QFile f(file());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    // The list as names and addresses, and the file's stations the same way.
    QStringList shown() const {
        QStringList list;
        for (int i = 0; i < model.count(); ++i) {
            list << model.index(i).data().toString() + QStringLiteral(" ") +
                        model.index(i).data(StationListModel::UrlRole).toString();
        }
        return list;
    }
    QStringList stored() const {
        QStringList list;
        for (const StationEntry& s : ParseStationFile(fileBytes())) {
            list << s.name + QStringLiteral(" ") + s.url;
        }
        return list;
    }

    QTemporaryDir dir;
    StationListModel model{file()};
};

TEST_F(StationListModelTest, AddDeleteAndMoveAreSavedAndShownAsTheFileHasThem) {
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy saved(&model, &StationListModel::saved);

    model.add(QStringLiteral("Три"), QStringLiteral("http://3/"));
    EXPECT_EQ(shown(),
              (QStringList{QStringLiteral("One http://1/"), QStringLiteral("Two http://2/"),
                           QStringLiteral("Три http://3/")}));
    EXPECT_EQ(stored(), shown());
    EXPECT_EQ(inserted.size(), 1);

    model.swap(2, 1);
    EXPECT_EQ(shown(),
              (QStringList{QStringLiteral("One http://1/"), QStringLiteral("Три http://3/"),
                           QStringLiteral("Two http://2/")}));
    EXPECT_EQ(stored(), shown());
    EXPECT_EQ(moved.size(), 1);

    model.remove(0);
    EXPECT_EQ(shown(),
              (QStringList{QStringLiteral("Три http://3/"), QStringLiteral("Two http://2/")}));
    EXPECT_EQ(stored(), shown());
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(saved.size(), 3);

    // Past either end, or not a neighbour: nothing is written.
    model.remove(2);
    model.swap(1, 2);
    model.swap(-1, 0);
    model.swap(0, 0);
    EXPECT_EQ(saved.size(), 3);
    EXPECT_EQ(model.name(2), QString());
    EXPECT_EQ(model.url(-1), QString());
    EXPECT_TRUE(model.containsUrl(QStringLiteral("http://3/")));
    EXPECT_FALSE(model.containsUrl(QStringLiteral("http://1/")));
}

// A station file that cannot be written: the user is told (the error names the file), and
// nothing changes in memory, so the list keeps saying what the file says.
TEST_F(StationListModelTest, AChangeTheFileRefusesChangesNothing) {
    QSignalSpy changes(&model, &QAbstractItemModel::layoutChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsAboutToBeInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsAboutToBeRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsAboutToBeMoved);
    QSignalSpy saved(&model, &StationListModel::saved);
    const auto refused = [&](const std::function<void()>& change) {
        try {
            change();
        } catch (const platform::Error& e) {
            return e.description().contains(file());
        }
        return false;
    };
    {
        const testing_support::FileSizeLimit limit(16);
        EXPECT_TRUE(
            refused([&] { model.add(QStringLiteral("Three"), QStringLiteral("http://3/")); }));
        EXPECT_TRUE(refused(
            [&] { model.addNew({QStringLiteral("Four")}, {QStringLiteral("http://4/")}); }));
        EXPECT_TRUE(refused([&] { model.swap(0, 1); }));
    }
    // A folder in the file's place cannot be written by anybody, root included.
    ASSERT_TRUE(QFile::remove(file()));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Player.dll")));
    EXPECT_TRUE(refused([&] { model.remove(0); }));
    EXPECT_TRUE(refused([&] { model.save(); }));

    EXPECT_EQ(shown(),
              (QStringList{QStringLiteral("One http://1/"), QStringLiteral("Two http://2/")}));
    EXPECT_EQ(inserted.size() + removed.size() + moved.size() + changes.size() + saved.size(), 0);

    // Nor can it be read: the list keeps what was read before.
    EXPECT_THROW(model.load(), platform::Error);
    EXPECT_EQ(model.count(), 2);
}

TEST_F(StationListModelTest, AMissingFileLoadsAsNoStationsAndTheBuiltInOnesAreNotWritten) {
    ASSERT_TRUE(QFile::remove(file()));
    model.load();
    EXPECT_EQ(model.count(), 0);
    model.show(DefaultStations());
    ASSERT_EQ(model.count(), static_cast<int>(DefaultStations().size()));
    EXPECT_EQ(model.url(0), DefaultStations()[0].url);
    EXPECT_FALSE(QFile::exists(file()));
}

TEST_F(StationListModelTest, AnImportAddsWhatTheFileKeepsInOneSave) {
    using Outcome = StationListModel::Outcome;
    QSignalSpy saved(&model, &StationListModel::saved);
    EXPECT_EQ(
        model.addNew(
            {QStringLiteral("Two again"), QStringLiteral("Четыре"), QStringLiteral(" Padded "),
             QStringLiteral("Five"), QStringLiteral("Five twice")},
            {QStringLiteral("http://2/"), QStringLiteral("http://t/"), QStringLiteral("http://p/"),
             QStringLiteral("http://5/"), QStringLiteral("http://5/")}),
        (std::vector<Outcome>{Outcome::Duplicate, Outcome::Added, Outcome::Refused, Outcome::Added,
                              Outcome::Duplicate}));
    EXPECT_EQ(saved.size(), 1);
    EXPECT_EQ(stored(), shown());
    EXPECT_EQ(model.count(), 4);
    EXPECT_EQ(model.addNew({QStringLiteral("Two")}, {QStringLiteral("http://2/")}),
              std::vector<Outcome>{Outcome::Duplicate});
    EXPECT_EQ(saved.size(), 1) << "nothing new, nothing written";
}

}  // namespace
