#include "schedule/Autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace schedule {

namespace {

// A desktop entry's Exec argument: quoted, with the characters the format reserves escaped.
QString quotedArgument(const QString& argument) {
    QString out;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\')) {
            out += QLatin1Char('\\');
        }
        out += c;
    }
    // The entry file is itself read with backslash escapes, so each one is written twice.
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

}  // namespace

QString autostartEntryPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("autostart/zorvita.desktop"));
}

QString autostartEntry(const QString& executable) {
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Zorvita\n"
               "Comment=Internet radio player and recorder, started for scheduled recordings\n"
               "Exec=%1 %2\n"
               "Icon=zorvita\n"
               "Terminal=false\n"
               "X-GNOME-Autostart-enabled=true\n")
        .arg(quotedArgument(executable), QLatin1String(kStartMinimisedOption));
}

bool autostartEnabled() {
    return QFile::exists(autostartEntryPath());
}

QString setAutostart(bool enabled, const QString& executable) {
    const QString path = autostartEntryPath();
    if (!enabled) {
        if (QFile::exists(path) && !QFile::remove(path)) {
            return QStringLiteral("Could not remove %1.").arg(path);
        }
        return {};
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return QStringLiteral("Could not make the folder of %1.").arg(path);
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(autostartEntry(executable).toUtf8()) < 0 ||
        !file.commit()) {
        return QStringLiteral("Could not write %1.").arg(path);
    }
    return {};
}

}  // namespace schedule
