#pragma once

// What every station list reader must hold for any bytes: no crash, only stream addresses and
// shown names come out, and what came out is written and read back unchanged in every format.
#include "platform/player/playlist.h"
#include "playlists/station_list.h"

#include <cstdlib>

inline void checkStationListRead(const playlists::ReadResult& read) {
    using namespace playlists;
    for (const Station& station : read.stations) {
        if (station.name.isEmpty() || station.name.size() > 256 ||
            !platform::playlist::isNetworkUrl(QUrl(station.url, QUrl::StrictMode))) {
            std::abort();
        }
    }
    if (!read.error.isEmpty() && !read.stations.isEmpty()) {
        std::abort();
    }
    const ReadResult m3u = readM3u(writeM3u8(read.stations));
    const ReadResult pls = readPls(writePls(read.stations));
    const ReadResult xspf = readXspf(writeXspf(read.stations));
    if (m3u.stations != read.stations || pls.stations != read.stations ||
        xspf.stations != read.stations) {
        std::abort();
    }
}
