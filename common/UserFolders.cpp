#include "common/UserFolders.h"

#include <QDir>
#include <QStandardPaths>

namespace {

QString madeFolder(const QString& base) {
    if (base.isEmpty()) {
        return {};
    }
    const QString folder = QDir(base).filePath(QStringLiteral("Zorvita"));
    return QDir().mkpath(folder) ? folder : QString();
}

}  // namespace

QString UserDataFolder() {
    return madeFolder(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

QString UserDatabasePath() {
    const QString folder = UserDataFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("zorvita.sqlite"));
}

QString UserMusicFolder() {
    return madeFolder(QStandardPaths::writableLocation(QStandardPaths::MusicLocation));
}
