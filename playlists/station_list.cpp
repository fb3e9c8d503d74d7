#include "playlists/station_list.h"

#include "platform/player/playlist.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <array>
#include <map>
#include <utility>

namespace playlists {

namespace {

// A name longer than this is cut: it is only shown in a list.
constexpr qsizetype kMaxNameLength = 256;
// An address longer than this is not taken as a station (the players it comes from cap theirs
// far lower).
constexpr qsizetype kMaxAddressLength = 8192;

// The characters Windows-1252 puts at 0x80..0x9F; the rest of its upper half is Latin-1.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString decodeCp1252(const QByteArray& bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        *out++ =
            (byte >= 0x80 && byte < 0xA0) ? QChar(kCp1252High[byte - 0x80]) : QChar(char16_t(byte));
    }
    return text;
}

QString binaryRefusal() {
    return QStringLiteral("The file holds binary data, not a list of stations.");
}

// Whether the bytes are text at all: a station list never holds a NUL character.
bool looksBinary(const QString& text) {
    return text.contains(QChar(u'\0'));
}

enum class AddressKind { Stream, NotStream, None };

AddressKind classify(const QString& address) {
    if (address.isEmpty()) {
        return AddressKind::None;
    }
    if (address.size() > kMaxAddressLength) {
        return AddressKind::NotStream;
    }
    // QUrl takes control characters and blanks in a path, but no player opens such an address
    // and no list format can carry every one of them back.
    for (const QChar c : address) {
        if (c.isSpace() || c.category() == QChar::Other_Control) {
            return AddressKind::NotStream;
        }
    }
    return platform::playlist::isNetworkUrl(QUrl(address, QUrl::StrictMode))
               ? AddressKind::Stream
               : AddressKind::NotStream;
}

// One line of text that every format can hold: no control characters (XML cannot carry most of
// them), no line breaks and no half of a surrogate pair.
QString printable(const QString& text) {
    QString line;
    line.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            line += c;
            line += text[++i];
        } else if (c.category() == QChar::Other_Control) {
            line += u' ';
        } else if (!c.isSurrogate() && c.unicode() != 0xFFFE && c.unicode() != 0xFFFF) {
            line += c;
        }
    }
    return line.simplified();
}

QString cleanName(const QString& name) {
    QString shown = printable(name);
    if (shown.size() > kMaxNameLength) {
        shown.truncate(kMaxNameLength);
        if (shown.back().isHighSurrogate()) {
            shown.chop(1);
        }
        shown = shown.trimmed();
    }
    return shown;
}

// Adds one entry as written to the result: a stream, or a skipped entry counted by why.
void take(ReadResult& result, const QString& name, const QString& address) {
    const QString url = address.trimmed();
    switch (classify(url)) {
        case AddressKind::None:
            ++result.skippedNoAddress;
            return;
        case AddressKind::NotStream:
            ++result.skippedLocal;
            return;
        case AddressKind::Stream: {
            const QString shown = cleanName(name);
            result.stations.append({shown.isEmpty() ? cleanName(url) : shown, url});
            return;
        }
    }
}

ReadResult refused(const QString& why) {
    ReadResult result;
    result.error = why;
    return result;
}

QStringList lines(const QString& text) {
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    return text.split(breaks);
}

// The display name of an "#EXTINF:" line: the text after the first comma outside quoted
// attribute values (group-title="News, Talk" holds a comma), or the tvg-name attribute.
QString extinfName(QStringView info) {
    bool quoted = false;
    qsizetype comma = -1;
    for (qsizetype i = 0; i < info.size(); ++i) {
        if (info[i] == u'"') {
            quoted = !quoted;
        } else if (info[i] == u',' && !quoted) {
            comma = i;
            break;
        }
    }
    const QString title = comma < 0 ? QString() : info.mid(comma + 1).trimmed().toString();
    if (!title.isEmpty()) {
        return title;
    }
    static const QRegularExpression tvgName(QStringLiteral("tvg-name=\"([^\"]*)\""),
                                            QRegularExpression::CaseInsensitiveOption);
    const auto match = tvgName.match(comma < 0 ? info : info.left(comma));
    return match.hasMatch() ? match.captured(1) : QString();
}

}  // namespace

QString decodeText(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        return QString::fromUtf8(bytes.mid(3));
    }
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        auto decoder = QStringDecoder(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                                   : QStringConverter::Utf16BE);
        return decoder(bytes.mid(2));
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8(bytes);
    return utf8.hasError() ? decodeCp1252(bytes) : text;
}

std::optional<Format> formatFromFileName(const QString& fileName) {
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == u"m3u" || suffix == u"m3u8") {
        return Format::M3u;
    }
    if (suffix == u"pls") {
        return Format::Pls;
    }
    if (suffix == u"xspf") {
        return Format::Xspf;
    }
    return std::nullopt;
}

ReadResult readM3u(const QByteArray& bytes) {
    const QString text = decodeText(bytes);
    if (looksBinary(text)) {
        return refused(binaryRefusal());
    }
    ReadResult result;
    QString name;
    for (const QString& raw : lines(text)) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) {
            continue;
        }
        if (line.startsWith(u'#')) {
            if (line.startsWith(QLatin1String("#EXTINF:"), Qt::CaseInsensitive)) {
                name = extinfName(QStringView(line).mid(8));
            }
            continue;
        }
        take(result, name, line);
        name.clear();
    }
    return result;
}

ReadResult readPls(const QByteArray& bytes) {
    const QString text = decodeText(bytes);
    if (looksBinary(text)) {
        return refused(binaryRefusal());
    }
    struct Entry {
        std::optional<QString> file;
        QString title;
    };
    // Entries go in the order of their numbers, whatever order or numbering the file uses; the
    // key is the number without leading zeros, ordered by length then digits, so numbers of any
    // size order right without overflowing.
    std::map<std::pair<qsizetype, QString>, Entry> entries;
    static const QRegularExpression key(QStringLiteral("^(file|title)0*(\\d+)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    bool inPlaylist = true;
    for (const QString& raw : lines(text)) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            inPlaylist = line.compare(QLatin1String("[playlist]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inPlaylist || equals <= 0) {
            continue;
        }
        const auto match = key.match(QStringView(line).left(equals).trimmed());
        if (!match.hasMatch()) {
            continue;
        }
        const QString number = match.captured(2);
        Entry& entry = entries[{number.size(), number}];
        const QString value = line.mid(equals + 1).trimmed();
        if (match.capturedView(1).compare(QLatin1String("file"), Qt::CaseInsensitive) == 0) {
            if (!entry.file) {
                entry.file = value;
            }
        } else if (entry.title.isEmpty()) {
            entry.title = value;
        }
    }
    ReadResult result;
    for (const auto& [number, entry] : entries) {
        take(result, entry.title, entry.file.value_or(QString()));
    }
    return result;
}

ReadResult readXspf(const QByteArray& bytes) {
    QXmlStreamReader xml(bytes);
    ReadResult result;
    bool sawRoot = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        // A document type may declare entities that expand without end or read other files:
        // an XSPF playlist never needs one.
        if (token == QXmlStreamReader::DTD) {
            return refused(
                QStringLiteral("The XSPF file declares a document type, which is not read."));
        }
        if (token != QXmlStreamReader::StartElement) {
            continue;
        }
        if (!sawRoot) {
            if (xml.name() != u"playlist") {
                return refused(QStringLiteral("The file is not an XSPF playlist."));
            }
            sawRoot = true;
            continue;
        }
        if (xml.name() != u"track") {
            continue;
        }
        QStringList locations;
        QString title;
        QString annotation;
        QString creator;
        while (xml.readNextStartElement()) {
            const auto name = xml.name();
            if (name == u"location") {
                locations.append(
                    xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed());
            } else if (name == u"title") {
                title = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (name == u"annotation") {
                annotation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (name == u"creator") {
                creator = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            } else {
                xml.skipCurrentElement();
            }
        }
        const QString shown = !title.trimmed().isEmpty()        ? title
                              : !annotation.trimmed().isEmpty() ? annotation
                                                                : creator;
        // A track may list several addresses of the same resource: the first stream stands.
        QString chosen;
        for (const QString& location : std::as_const(locations)) {
            if (classify(location) == AddressKind::Stream) {
                chosen = location;
                break;
            }
            if (chosen.isEmpty()) {
                chosen = location;
            }
        }
        take(result, shown, chosen);
    }
    if (xml.hasError()) {
        return refused(QStringLiteral("The XSPF file is damaged at line %1: %2")
                           .arg(xml.lineNumber())
                           .arg(xml.errorString()));
    }
    if (!sawRoot) {
        return refused(QStringLiteral("The file is not an XSPF playlist."));
    }
    return result;
}

ReadResult readStationList(const QByteArray& bytes, const QString& fileName) {
    const QString start = decodeText(bytes.left(4096)).trimmed();
    if (start.startsWith(QLatin1String("<?xml")) || start.startsWith(QLatin1String("<playlist"))) {
        return readXspf(bytes);
    }
    static const QRegularExpression plsSection(
        QStringLiteral("^\\s*\\[playlist\\]\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    if (plsSection.match(start).hasMatch()) {
        return readPls(bytes);
    }
    switch (formatFromFileName(fileName).value_or(Format::M3u)) {
        case Format::Pls:
            return readPls(bytes);
        case Format::Xspf:
            return readXspf(bytes);
        case Format::M3u:
            break;
    }
    return readM3u(bytes);
}

ReadResult readStationListFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return refused(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    }
    // The size is checked on what is read, not on what the file claims: a pipe or a special
    // file has no size.
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes) {
        return refused(
            QStringLiteral("%1 is larger than 16 MiB: it is not a station list.").arg(path));
    }
    if (file.error() != QFileDevice::NoError) {
        return refused(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    }
    return readStationList(bytes, path);
}

QByteArray writeM3u8(const QList<Station>& stations) {
    QString text = QStringLiteral("#EXTM3U\n");
    for (const Station& station : stations) {
        text += u"#EXTINF:-1," + printable(station.name) + u'\n' + printable(station.url) + u'\n';
    }
    return text.toUtf8();
}

QByteArray writePls(const QList<Station>& stations) {
    QString text = QStringLiteral("[playlist]\n");
    for (qsizetype i = 0; i < stations.size(); ++i) {
        const QString n = QString::number(i + 1);
        text += u"File" + n + u'=' + printable(stations[i].url) + u'\n';
        text += u"Title" + n + u'=' + printable(stations[i].name) + u'\n';
        text += u"Length" + n + u"=-1\n";
    }
    text += u"NumberOfEntries=" + QString::number(stations.size()) + u"\nVersion=2\n";
    return text.toUtf8();
}

QByteArray writeXspf(const QList<Station>& stations) {
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeDefaultNamespace(QStringLiteral("http://xspf.org/ns/0/"));
    xml.writeStartElement(QStringLiteral("playlist"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    xml.writeStartElement(QStringLiteral("trackList"));
    for (const Station& station : stations) {
        xml.writeStartElement(QStringLiteral("track"));
        xml.writeTextElement(QStringLiteral("location"), printable(station.url));
        xml.writeTextElement(QStringLiteral("title"), printable(station.name));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

QString writeStationListFile(const QString& path, const QList<Station>& stations) {
    const auto format = formatFromFileName(path);
    if (!format) {
        return QStringLiteral(
            "Give the file name one of the extensions .m3u8, .m3u, .pls or .xspf: it says which "
            "format to write.");
    }
    QByteArray bytes;
    switch (*format) {
        case Format::M3u:
            bytes = writeM3u8(stations);
            break;
        case Format::Pls:
            bytes = writePls(stations);
            break;
        case Format::Xspf:
            bytes = writeXspf(stations);
            break;
    }
    QSaveFile file(path);
    // flush() before commit(): commit renames even when the last buffered block could not be
    // written, which would leave a cut-off list.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() ||
        !file.commit()) {
        return QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
    }
    return {};
}

}  // namespace playlists
