#pragma once

#include <QString>
#include <QStringList>

namespace directory {

// One station of the public directory as the local copy keeps it: texts already cleaned (no
// control characters, cut to a length a list can show), the stream address checked.
struct DirectoryStation {
    QString uuid;
    QString name;
    QString url;
    QString favicon;
    QStringList tags;
    QString country;
    QStringList languages;
    QString codec;
    int bitrate = 0;
    bool lastCheckOk = false;
    qint64 clicks = 0;
    qint64 votes = 0;
};

}  // namespace directory
