#include "songs/song_names.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace songs {

SongTitle splitAnnouncedTitle(const QString& announced) {
    const qsizetype dash = announced.indexOf(QStringLiteral(" - "));
    if (dash <= 0) {
        return {QString(), announced.trimmed()};
    }
    return {announced.left(dash).trimmed(), announced.mid(dash + 3).trimmed()};
}

bool isSong(const QString& announced, const QString& stationName, const QStringList& ignoreList) {
    const QString title = announced.trimmed();
    if (title.isEmpty() || title.compare(stationName.trimmed(), Qt::CaseInsensitive) == 0) {
        return false;
    }
    for (const QString& entry : ignoreList) {
        const QString pattern = entry.trimmed();
        if (pattern.isEmpty()) {
            continue;
        }
        if (pattern.contains(QLatin1Char('*')) || pattern.contains(QLatin1Char('?'))) {
            const QRegularExpression wildcard(
                QRegularExpression::wildcardToRegularExpression(
                    pattern, QRegularExpression::UnanchoredWildcardConversion),
                QRegularExpression::CaseInsensitiveOption);
            if (wildcard.isValid() && wildcard.match(title, 0, QRegularExpression::NormalMatch,
                                                     QRegularExpression::AnchorAtOffsetMatchOption)
                                              .capturedLength() == title.size()) {
                return false;
            }
        } else if (title.contains(pattern, Qt::CaseInsensitive)) {
            return false;
        }
    }
    return true;
}

namespace {

QString cutToBytes(QString text, int maxBytes) {
    while (text.toUtf8().size() > maxBytes) {
        text.chop(text.size() >= 2 && text.at(text.size() - 1).isLowSurrogate() ? 2 : 1);
    }
    return text;
}

QString trimmed(QString text) {
    text = text.trimmed();
    while (text.endsWith(QLatin1Char('.')) || text.startsWith(QLatin1Char('.'))) {
        text = (text.endsWith(QLatin1Char('.')) ? text.chopped(1) : text.mid(1)).trimmed();
    }
    return text;
}

}  // namespace

QString safeFileName(const QString& name, int maxBytes) {
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        if (c.isSpace()) {
            out += QLatin1Char(' ');
            continue;
        }
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
            c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            continue;
        }
        out += forbidden.contains(c) ? QChar(QLatin1Char(' ')) : c;
    }
    out = trimmed(out.simplified());
    out = trimmed(cutToBytes(out, maxBytes));
    if (out.isEmpty()) {
        out = QStringLiteral("Untitled");
    }
    return out;
}

QString freePath(const QString& folder, const QString& name, const QString& suffix, int maxBytes) {
    const QDir dir(folder);
    const int suffixBytes = static_cast<int>(suffix.toUtf8().size());
    for (int n = 1;; ++n) {
        const QString number = n == 1 ? QString() : QStringLiteral(" (%1)").arg(n);
        const int room = maxBytes - suffixBytes - static_cast<int>(number.toUtf8().size());
        const QString candidate = trimmed(cutToBytes(name, room)) + number + suffix;
        const QString path = dir.filePath(candidate);
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
            return path;
        }
    }
}

}  // namespace songs
