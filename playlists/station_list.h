#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Station lists that other players and devices read and write: M3U/M3U8, PLS and XSPF. Pure
// parsing and writing of bytes and files; adding the stations to the program's list is
// StationImport's.
namespace playlists {

enum class Format { M3u, Pls, Xspf };

struct Station {
    QString name;
    QString url;
    friend bool operator==(const Station&, const Station&) = default;
};

// Files above this size are refused unread: a station list of thousands of stations is a few
// hundred KiB.
inline constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

struct ReadResult {
    QList<Station> stations;
    int skippedLocal = 0;      // relative paths, file: addresses and other non-stream addresses
    int skippedNoAddress = 0;  // entries that name no address at all
    QString error;             // set when the whole file was refused; no stations then
};

// Text in UTF-8 (with or without a byte-order mark), UTF-16 with a byte-order mark, or, when
// the bytes are not valid UTF-8, Windows-1252.
QString decodeText(const QByteArray& bytes);

// The format a file name's extension names (.m3u, .m3u8, .pls, .xspf, any case).
std::optional<Format> formatFromFileName(const QString& fileName);

ReadResult readM3u(const QByteArray& bytes);
ReadResult readPls(const QByteArray& bytes);
ReadResult readXspf(const QByteArray& bytes);

// Reads by content (an XML document, a "[playlist]" section), then by the name's extension,
// M3U otherwise.
ReadResult readStationList(const QByteArray& bytes, const QString& fileName);
// Refuses files above kMaxFileBytes and files that cannot be read, with the reason.
ReadResult readStationListFile(const QString& path);

QByteArray writeM3u8(const QList<Station>& stations);
QByteArray writePls(const QList<Station>& stations);
QByteArray writeXspf(const QList<Station>& stations);

// Writes the list in the format the file name's extension names, replacing the file at once.
// Returns the reason when it could not, empty on success.
QString writeStationListFile(const QString& path, const QList<Station>& stations);

}  // namespace playlists
