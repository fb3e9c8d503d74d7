// Station streams can hold anything: every frame the splitter hands on must be a piece of the
// input at its offset, with a valid header of the one stream, whole, and never overlapping; an Ogg
// frame is whole pages with valid checksums.
#include "songs/frames.h"
#include "songs/ogg.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const QByteArray input(reinterpret_cast<const char*>(data + 1),
                           static_cast<qsizetype>(size - 1));
    const int piece = 1 + data[0] * 7;
    songs::FrameSplitter splitter;
    std::vector<songs::Frame> frames;
    for (qsizetype at = 0; at < input.size(); at += piece) {
        splitter.feed(input.mid(at, piece), &frames);
    }
    splitter.finish(&frames);
    qint64 end = 0;
    const auto wholePages = [](const QByteArray& pages) {
        const auto* d = reinterpret_cast<const unsigned char*>(pages.constData());
        qsizetype at = 0;
        bool needMore = false;
        while (at < pages.size()) {
            const auto page = songs::readOggPage(d + at, pages.size() - at, &needMore);
            if (!page) {
                return false;
            }
            at += page->length;
        }
        return at > 0;
    };
    for (const songs::Frame& frame : frames) {
        if (frame.header.codec == songs::Codec::OggVorbis ||
            frame.header.codec == songs::Codec::OggOpus) {
            if (!wholePages(frame.bytes) || !frame.ogg || !wholePages(frame.ogg->headers) ||
                frame.offset < end || input.mid(frame.offset, frame.bytes.size()) != frame.bytes) {
                std::abort();
            }
            end = frame.offset + frame.bytes.size();
            continue;
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(frame.bytes.constData());
        const auto header = songs::readFrameHeader(bytes, frame.bytes.size());
        if (!header || header->length != frame.bytes.size() || frame.offset < end ||
            input.mid(frame.offset, frame.bytes.size()) != frame.bytes ||
            !songs::sameStream(*header, frames.front().header)) {
            std::abort();
        }
        end = frame.offset + frame.bytes.size();
    }
    return 0;
}
