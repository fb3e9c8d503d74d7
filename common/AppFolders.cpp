#include "common/AppFolders.h"

#include "common/UserFolders.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <utility>

namespace {

const QString kStationFile = QStringLiteral("/Player.dll");

// The user's copy of the station file is the user's to write, whatever the shipped file's mode.
void copyStationFile(const QString& from, const QString& to) {
    if (QFileInfo::exists(to) || !QFile::copy(from, to)) {
        return;
    }
    QFile::setPermissions(
        to, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

}  // namespace

AppFolders::AppFolders(const QString& folder) : shipped(folder), data(folder), recordings(folder) {}

AppFolders::AppFolders(QString shipped_, QString data_, QString recordings_)
    : shipped(std::move(shipped_)), data(std::move(data_)), recordings(std::move(recordings_)) {}

AppFolders PrepareAppFolders(const QString& applicationFolder, bool writable,
                             const QString& userData, const QString& userMusic) {
    if (writable || userData.isEmpty()) {
        return AppFolders(applicationFolder);
    }
    copyStationFile(applicationFolder + kStationFile, userData + kStationFile);
    return AppFolders(applicationFolder, userData, userMusic.isEmpty() ? userData : userMusic);
}

AppFolders ChooseAppFolders(const QString& applicationFolder) {
    // access() asks the kernel, so a read-only mount and access lists count as well as the mode.
    const bool writable =
        ::access(QFile::encodeName(applicationFolder).constData(), W_OK | X_OK) == 0;
    if (writable) {
        return AppFolders(applicationFolder);
    }
    return PrepareAppFolders(applicationFolder, false, UserDataFolder(), UserMusicFolder());
}
