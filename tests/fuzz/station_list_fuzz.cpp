// Reads arbitrary bytes as the directory's station list, whole and in pieces.
#include "directory/station_list_reader.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

bool unsafe(const QString& text) {
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
            return true;
        }
    }
    return false;
}

struct Outcome {
    bool ok = false;
    std::vector<directory::DirectoryStation> stations;
};

Outcome read(const std::uint8_t* data, std::size_t size, std::size_t piece) {
    Outcome outcome;
    directory::StationListReader reader([&](directory::DirectoryStation&& station) {
        // What reaches the copy is always cleaned, cut and playable over HTTP.
        if (station.name.isEmpty() ||
            station.name.size() > directory::StationListReader::kMaxName || unsafe(station.name) ||
            unsafe(station.country) || unsafe(station.codec) ||
            !(station.url.startsWith(QStringLiteral("http://")) ||
              station.url.startsWith(QStringLiteral("https://"))) ||
            station.bitrate < 0 || station.clicks < 0 || station.votes < 0) {
            std::abort();
        }
        for (const QString& tag : station.tags) {
            if (tag.isEmpty() || unsafe(tag)) {
                std::abort();
            }
        }
        outcome.stations.push_back(std::move(station));
    });
    for (std::size_t at = 0; at < size; at += piece) {
        const std::size_t n = std::min(piece, size - at);
        if (!reader.feed(QByteArrayView(reinterpret_cast<const char*>(data) + at, qsizetype(n)))) {
            break;
        }
    }
    outcome.ok = reader.finish();
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Outcome whole = read(data, size, size == 0 ? 1 : size);
    // Where the pieces of the network fall must not change what is read.
    const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 17;
    const Outcome pieces = read(data, size, piece);
    if (whole.ok != pieces.ok || whole.stations.size() != pieces.stations.size()) {
        std::abort();
    }
    for (std::size_t i = 0; i < whole.stations.size(); ++i) {
        if (whole.stations[i].name != pieces.stations[i].name ||
            whole.stations[i].url != pieces.stations[i].url) {
            std::abort();
        }
    }
    return 0;
}
