#include "songs/song_names.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace songs {
namespace {

TEST(SongNames, SplitsArtistAndTitleOnTheFirstDash) {
    EXPECT_EQ(splitAnnouncedTitle(QStringLiteral("A - B - C")).artist, QStringLiteral("A"));
    EXPECT_EQ(splitAnnouncedTitle(QStringLiteral("A - B - C")).title, QStringLiteral("B - C"));
    EXPECT_EQ(splitAnnouncedTitle(QStringLiteral("Just-a-title")).artist, QString());
    EXPECT_EQ(splitAnnouncedTitle(QStringLiteral("Just-a-title")).title,
              QStringLiteral("Just-a-title"));
    EXPECT_EQ(splitAnnouncedTitle(QStringLiteral(" - Lead")).title, QStringLiteral("- Lead"));
}

TEST(SongNames, EmptyTitlesTheStationsNameAndTheIgnoreListAreNoSongs) {
    const QStringList ignore = {QStringLiteral("Advertisement"), QStringLiteral("News at *")};
    const QString station = QStringLiteral("Radio Zeta");
    EXPECT_FALSE(isSong(QStringLiteral("  "), station, ignore));
    EXPECT_FALSE(isSong(QStringLiteral("radio zeta"), station, ignore));
    EXPECT_FALSE(isSong(QStringLiteral("Advertisement"), station, ignore));
    EXPECT_FALSE(isSong(QStringLiteral("Our advertisement break"), station, ignore));
    EXPECT_FALSE(isSong(QStringLiteral("News at 9"), station, ignore));
    EXPECT_TRUE(isSong(QStringLiteral("The News at 9"), station, ignore));
    EXPECT_TRUE(isSong(QStringLiteral("Artist - Song"), station, ignore));
    EXPECT_TRUE(isSong(QStringLiteral("Radio Zeta Theme"), station, {QStringLiteral("[")}));
}

TEST(SongNames, MakesNamesEveryFileSystemTakes) {
    EXPECT_EQ(safeFileName(QStringLiteral("AC/DC: \"Live\" <1> | *?\\")),
              QStringLiteral("AC DC Live 1"));
    EXPECT_EQ(safeFileName(QStringLiteral("  ..Tab\there\x01\x7f  ..")),
              QStringLiteral("Tab here"));
    EXPECT_EQ(safeFileName(QStringLiteral("..")), QStringLiteral("Untitled"));
    EXPECT_EQ(safeFileName(QString()), QStringLiteral("Untitled"));
    const QString longName = QString(150, QChar(0x00e9));  // two bytes each
    EXPECT_EQ(safeFileName(longName).toUtf8().size(), 200);
    QString emoji;
    for (int i = 0; i < 100; ++i) {
        emoji += QString::fromUtf8("\xf0\x9f\x8e\xb5");
    }
    const QString cut = safeFileName(emoji);
    EXPECT_EQ(cut.toUtf8().size(), 200);
    EXPECT_EQ(cut.toUtf8(), QString::fromUtf8(cut.toUtf8()).toUtf8());  // whole characters only
}

TEST(SongNames, FindsAFreeNameWithANumberAndKeepsTheLimit) {
    QTemporaryDir dir;
    EXPECT_EQ(freePath(dir.path(), QStringLiteral("A - B"), QStringLiteral(".mp3")),
              dir.filePath(QStringLiteral("A - B.mp3")));
    QFile(dir.filePath(QStringLiteral("A - B.mp3"))).open(QIODevice::WriteOnly);
    QFile(dir.filePath(QStringLiteral("A - B (2).mp3"))).open(QIODevice::WriteOnly);
    EXPECT_EQ(freePath(dir.path(), QStringLiteral("A - B"), QStringLiteral(".mp3")),
              dir.filePath(QStringLiteral("A - B (3).mp3")));
    const QString name(200, QLatin1Char('n'));
    QFile first(freePath(dir.path(), name, QStringLiteral(".mp3")));
    ASSERT_TRUE(first.open(QIODevice::WriteOnly)) << first.fileName().toStdString();
    const QString second = QFileInfo(freePath(dir.path(), name, QStringLiteral(".mp3"))).fileName();
    EXPECT_TRUE(second.endsWith(QStringLiteral(" (2).mp3"))) << second.toStdString();
    EXPECT_EQ(second.toUtf8().size(), 200);
}

}  // namespace
}  // namespace songs
