#include "platform/file/posix_file.h"

#include "tests/support/temp_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

using PosixFileTest = testing_support::TempFolderTest;

std::uint32_t le32(const QByteArray& b, int at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = v << 8 | static_cast<std::uint8_t>(b[at + i]);
    }
    return v;
}

bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

TEST_F(PosixFileTest, ADescriptorIsClosedOnceByWhoeverHoldsItLast) {
    const int raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(raw, 0);
    {
        platform::UniqueFd first(raw);
        platform::UniqueFd second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(second.get(), raw);
        platform::UniqueFd third;
        third = std::move(second);
        EXPECT_TRUE(isOpen(raw));
    }
    EXPECT_FALSE(isOpen(raw));
    platform::UniqueFd held(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const int fd = held.get();
    EXPECT_TRUE(held.close());
    EXPECT_FALSE(held);
    EXPECT_FALSE(isOpen(fd));
}

TEST_F(PosixFileTest, WritesEverythingAtTheOffsetOrSaysWhyNot) {
    platform::UniqueFd fd(::open(QFile::encodeName(path(QStringLiteral("f"))).constData(),
                                 O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(fd);
    EXPECT_TRUE(platform::writeAllAt(fd.get(), QByteArray("abcdef"), 0));
    EXPECT_TRUE(platform::writeAllAt(fd.get(), "XY", 2, 2));
    char back[6] = {};
    ASSERT_EQ(::pread(fd.get(), back, 6, 0), 6);
    EXPECT_EQ(std::memcmp(back, "abXYef", 6), 0);

    platform::UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(full);
    errno = 0;
    EXPECT_EQ(platform::writeAt(full.get(), "data", 4, 0), 0u);
    EXPECT_EQ(errno, ENOSPC);
}

// Spill files and the live MP3 must never be left behind by a crash; the MP3 gets its name only
// once complete.
TEST_F(PosixFileTest, AnUnnamedFileLeavesNothingInItsFolderUntilItIsNamed) {
    const QString folder = path(QStringLiteral("unnamed"));
    ASSERT_TRUE(QDir().mkpath(folder));
    platform::UniqueFd fd = platform::openUnnamedFile(folder, 0644);
    ASSERT_TRUE(fd);
    ASSERT_TRUE(platform::writeAllAt(fd.get(), "frames", 6, 0));
    char back[6] = {};
    EXPECT_EQ(::pread(fd.get(), back, 6, 0), 6);
    EXPECT_EQ(std::memcmp(back, "frames", 6), 0);
    const auto names = [&] {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    EXPECT_TRUE(names().isEmpty());

    const QString named = folder + QStringLiteral("/out.mp3");
    ASSERT_TRUE(platform::nameUnnamedFile(fd.get(), named));
    EXPECT_EQ(names(), QStringList{QStringLiteral("out.mp3")});
    QFile file(named);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("frames"));
    // A name is never taken from another file.
    platform::UniqueFd other = platform::openUnnamedFile(folder);
    ASSERT_TRUE(other);
    EXPECT_FALSE(platform::nameUnnamedFile(other.get(), named));

    EXPECT_FALSE(platform::openUnnamedFile(path(QStringLiteral("missing"))));
}

TEST(WaveHeaderFile, DescribesAnyFormatRecordAndClampsWhatTheSizesCannotHold) {
    const QByteArray record(20, '\x01');
    const QByteArray h = platform::waveHeader(record, 1000);
    ASSERT_EQ(h.size(), 48);
    EXPECT_EQ(h.left(4), QByteArray("RIFF"));
    EXPECT_EQ(le32(h, 4), 1040u);
    EXPECT_EQ(h.mid(8, 8), QByteArray("WAVEfmt "));
    EXPECT_EQ(le32(h, 16), 20u);
    EXPECT_EQ(h.mid(20, 20), record);
    EXPECT_EQ(h.mid(40, 4), QByteArray("data"));
    EXPECT_EQ(le32(h, 44), 1000u);

    const QByteArray huge = platform::waveHeader(2, 44100, 16, 1ull << 33);
    EXPECT_EQ(le32(huge, 4), 0xFFFFFFFFu);
    EXPECT_EQ(le32(huge, 40), platform::kMaxWaveDataBytes);
}

}  // namespace
