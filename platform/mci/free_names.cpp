#include "platform/mci/free_names.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {
constexpr int kMaxNameTries = 1000;
}  // namespace

QString placeUnderFreeName(const QString& folder, const QString& base,
                           const std::function<int(const QByteArray& target)>& place) {
    for (int n = 1; n <= kMaxNameTries; ++n) {
        const QString name =
            n == 1 ? base + QStringLiteral(".wav") : QStringLiteral("%1-%2.wav").arg(base).arg(n);
        const QString target = QDir(folder).filePath(name);
        const int rc = place(QFile::encodeName(target));
        if (rc == 0) {
            return target;
        }
        if (rc != EEXIST) {
            return {};
        }
    }
    return {};
}

QString renameUnderFreeName(const QString& path, const QString& folder, const QString& base) {
    const QByteArray source = QFile::encodeName(path);
    return placeUnderFreeName(folder, base, [&](const QByteArray& target) {
        if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(),
                        RENAME_NOREPLACE) == 0) {
            return 0;
        }
        if (errno != EINVAL && errno != ENOSYS) {
            return errno;
        }
        // A file system that cannot refuse to replace: look first.
        if (::access(target.constData(), F_OK) == 0) {
            return EEXIST;
        }
        return ::rename(source.constData(), target.constData()) == 0 ? 0 : errno;
    });
}

}  // namespace platform
