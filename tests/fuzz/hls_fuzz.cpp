// HLS stations send playlists, segments and ID3 tags of any make: none may crash the reader, and
// every title taken from them is bounded and free of control characters.
#include "songs/hls.h"
#include "songs/icy.h"
#include "songs/ogg.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(const QString& title) {
    if (title.size() > songs::kMaxTitleChars) {
        std::abort();
    }
    for (const QChar c : title) {
        if (c.category() == QChar::Other_Control) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto playlist =
            songs::parseHlsPlaylist(input, QUrl(QStringLiteral("https://127.0.0.1/a.m3u8")))) {
        for (const auto& segment : playlist->segments) {
            check(segment.title);
        }
    }
    songs::TsDemuxer ts;
    QByteArray audio;
    std::vector<songs::TsDemuxer::Title> titles;
    songs::splitHlsSegment(input, 0, ts, &audio, &titles);
    songs::splitHlsSegment(input.mid(size / 2), audio.size(), ts, &audio, &titles);
    for (const auto& title : titles) {
        check(title.text);
        if (title.audioOffset < 0 || title.audioOffset > audio.size()) {
            std::abort();
        }
    }
    if (const auto title = songs::commentTitle(input)) {
        check(*title);
    }
    return 0;
}
