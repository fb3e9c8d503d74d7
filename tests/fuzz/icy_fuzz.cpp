// ICY metadata comes from radio servers: any bytes must give sane titles (bounded, no control
// characters) and the demuxer must hand on exactly the audio bytes, in pieces of any size.
#include "songs/icy.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto title = songs::parseStreamTitle(bytes)) {
        if (title->size() > songs::kMaxTitleChars) {
            std::abort();
        }
        for (const QChar c : *title) {
            if (c.category() == QChar::Other_Control) {
                std::abort();
            }
        }
    }
    if (size < 2) {
        return 0;
    }
    const int interval = 1 + data[0] % 64;
    const int piece = 1 + data[1] % 32;
    songs::IcyDemuxer whole(interval);
    songs::IcyDemuxer pieces(interval);
    QByteArray audioWhole;
    QByteArray audioPieces;
    std::vector<songs::IcyDemuxer::Title> titlesWhole;
    std::vector<songs::IcyDemuxer::Title> titlesPieces;
    const QByteArray body = bytes.mid(2);
    whole.feed(body, &audioWhole, &titlesWhole);
    for (qsizetype at = 0; at < body.size(); at += piece) {
        pieces.feed(body.mid(at, piece), &audioPieces, &titlesPieces);
    }
    if (audioWhole != audioPieces || titlesWhole.size() != titlesPieces.size() ||
        audioWhole.size() > body.size()) {
        std::abort();
    }
    for (size_t i = 0; i < titlesWhole.size(); ++i) {
        if (titlesWhole[i].audioOffset != titlesPieces[i].audioOffset ||
            titlesWhole[i].audioOffset % interval != 0 ||
            titlesWhole[i].text != titlesPieces[i].text) {
            std::abort();
        }
    }
    return 0;
}
