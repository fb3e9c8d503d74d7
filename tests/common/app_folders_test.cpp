#include "common/AppFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class AppFoldersTest : public ::testing::Test {
  protected:
    AppFoldersTest() {
        for (const QString& folder : {app_, data_, music_}) {
            QDir().mkpath(folder);
        }
        QFile shipped(app_ + QStringLiteral("/Player.dll"));
        EXPECT_TRUE(shipped.open(QIODevice::WriteOnly));
        shipped.write("shipped stations");
        shipped.close();
        // A package's files are read-only; the user's copy must not be.
        QFile::setPermissions(shipped.fileName(), QFile::ReadOwner | QFile::ReadOther);
    }

    QByteArray userStations() const {
        QFile f(data_ + QStringLiteral("/Player.dll"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir_;
    QString app_ = dir_.filePath(QStringLiteral("app"));
    QString data_ = dir_.filePath(QStringLiteral("data"));
    QString music_ = dir_.filePath(QStringLiteral("music"));
};

TEST_F(AppFoldersTest, AWritableApplicationFolderKeepsEverythingThereAndCopiesNothing) {
    const AppFolders folders = PrepareAppFolders(app_, true, data_, music_);
    EXPECT_FALSE(folders.perUser());
    EXPECT_EQ(folders.shipped, app_);
    EXPECT_EQ(folders.data, app_);
    EXPECT_EQ(folders.recordings, app_);
    EXPECT_FALSE(QFile::exists(data_ + QStringLiteral("/Player.dll")));
}

TEST_F(AppFoldersTest, AReadOnlyFolderSendsWritesToTheUserAndCopiesTheStationFileOnce) {
    const AppFolders folders = PrepareAppFolders(app_, false, data_, music_);
    EXPECT_TRUE(folders.perUser());
    EXPECT_EQ(folders.shipped, app_);
    EXPECT_EQ(folders.data, data_);
    EXPECT_EQ(folders.recordings, music_);
    EXPECT_EQ(userStations(), QByteArray("shipped stations"));
    EXPECT_TRUE(QFileInfo(data_ + QStringLiteral("/Player.dll")).permissions() & QFile::WriteOwner);

    // The user's list is the user's from then on: a later start never puts the shipped one back.
    QFile own(data_ + QStringLiteral("/Player.dll"));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly | QIODevice::Truncate));
    own.write("my stations");
    own.close();
    PrepareAppFolders(app_, false, data_, music_);
    EXPECT_EQ(userStations(), QByteArray("my stations"));
}

TEST_F(AppFoldersTest, MissingUserFoldersFallBackRatherThanLoseTheFiles) {
    // No music folder: recordings stay with the user's other files.
    EXPECT_EQ(PrepareAppFolders(app_, false, data_, QString()).recordings, data_);
    // No data folder at all: the design's one folder, where saving then reports its failure.
    const AppFolders none = PrepareAppFolders(app_, false, QString(), music_);
    EXPECT_FALSE(none.perUser());
    EXPECT_EQ(none.recordings, app_);
}

// Start-up's probe on a folder it can write makes no per-user folder at all.
TEST_F(AppFoldersTest, StartUpInAWritableFolderLeavesThePerUserFoldersAlone) {
    const QString home = dir_.filePath(QStringLiteral("xdg"));
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home));
    const AppFolders folders = ChooseAppFolders(app_);
    if (saved.isNull()) {
        qunsetenv("XDG_DATA_HOME");
    } else {
        qputenv("XDG_DATA_HOME", saved);
    }
    EXPECT_EQ(folders.data, app_);
    EXPECT_EQ(folders.recordings, app_);
    EXPECT_FALSE(QFileInfo::exists(home));
}

}  // namespace
