#include "playlists/station_import.h"

#include "platform/player/playlist.h"

#include <QMimeData>
#include <QStringList>
#include <QUrl>

namespace playlists {

namespace {

QString counted(int n, const QString& one, const QString& many) {
    return QString::number(n) + u' ' + (n == 1 ? one : many);
}

QStringList skippedParts(const ImportReport& report) {
    QStringList parts;
    if (report.duplicates > 0) {
        parts << counted(report.duplicates, QStringLiteral("already in the list"),
                         QStringLiteral("already in the list"));
    }
    if (report.refused > 0) {
        parts << counted(report.refused, QStringLiteral("refused by the station list"),
                         QStringLiteral("refused by the station list"));
    }
    if (report.notStreams > 0) {
        parts << counted(report.notStreams, QStringLiteral("local file or not a stream address"),
                         QStringLiteral("local files or not stream addresses"));
    }
    if (report.noAddress > 0) {
        parts << counted(report.noAddress, QStringLiteral("without an address"),
                         QStringLiteral("without an address"));
    }
    return parts;
}

// Gathers what several reads found into one, so a drop is added as one change.
void gather(ReadResult& total, const ReadResult& part) {
    total.stations += part.stations;
    total.skippedLocal += part.skippedLocal;
    total.skippedNoAddress += part.skippedNoAddress;
    if (total.error.isEmpty()) {
        total.error = part.error;
    }
}

bool isStream(const QString& text) {
    return platform::playlist::isNetworkUrl(QUrl(text.trimmed(), QUrl::StrictMode));
}

QStringList streamLines(const QString& text) {
    QStringList streams;
    for (const QString& line : text.split(u'\n')) {
        if (isStream(line)) {
            streams << line.trimmed();
        }
    }
    return streams;
}

}  // namespace

QString ImportReport::message() const {
    const QStringList skipped = skippedParts(*this);
    if (added > 0) {
        QString text = u"Added " +
                       counted(added, QStringLiteral("station"), QStringLiteral("stations")) + u'.';
        if (!skipped.isEmpty()) {
            text += u" Skipped: " + skipped.join(QStringLiteral(", ")) + u'.';
        }
        // Of several dropped files, one may have been refused whole.
        if (!error.isEmpty()) {
            text += u' ' + error;
        }
        return text;
    }
    if (!error.isEmpty()) {
        return u"No station was added. " + error;
    }
    if (skipped.isEmpty()) {
        return QStringLiteral("No station was added: the file lists no stations.");
    }
    return u"No station was added. Skipped: " + skipped.join(QStringLiteral(", ")) + u'.';
}

ImportReport importStations(const ReadResult& read, StationSink& sink) {
    ImportReport report;
    report.error = read.error;
    report.notStreams = read.skippedLocal;
    report.noAddress = read.skippedNoAddress;
    if (read.stations.isEmpty()) {
        return report;
    }
    for (const StationSink::Added added : sink.add(read.stations)) {
        switch (added) {
            case StationSink::Added::Added:
                ++report.added;
                break;
            case StationSink::Added::Duplicate:
                ++report.duplicates;
                break;
            case StationSink::Added::Refused:
                ++report.refused;
                break;
        }
    }
    return report;
}

ImportReport importFile(const QString& path, StationSink& sink) {
    return importStations(readStationListFile(path), sink);
}

bool canImportDrop(const QMimeData& data) {
    if (data.hasUrls()) {
        for (const QUrl& url : data.urls()) {
            if (url.isLocalFile() || platform::playlist::isNetworkUrl(url)) {
                return true;
            }
        }
        return false;
    }
    return data.hasText() && !streamLines(data.text()).isEmpty();
}

ImportReport importDrop(const QMimeData& data, StationSink& sink) {
    ReadResult dropped;
    if (data.hasUrls()) {
        for (const QUrl& url : data.urls()) {
            if (url.isLocalFile()) {
                gather(dropped, readStationListFile(url.toLocalFile()));
            } else if (platform::playlist::isNetworkUrl(url)) {
                const QString address = url.toString();
                dropped.stations.append({address, address});
            } else {
                ++dropped.skippedLocal;
            }
        }
    } else {
        for (const QString& address : streamLines(data.text())) {
            dropped.stations.append({address, address});
        }
    }
    return importStations(dropped, sink);
}

}  // namespace playlists
