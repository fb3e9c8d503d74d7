#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace songs {

// The longest title kept, in characters. Metadata blocks hold at most 4080 bytes, but a title can
// also reach us through other paths (HLS tags, a misbehaving server joining blocks).
constexpr qsizetype kMaxTitleChars = 1024;

// The StreamTitle of one ICY metadata block ("StreamTitle='Artist - Title';StreamUrl='';"), made
// fit to show and to name a file: UTF-8 where the bytes are valid UTF-8, Latin-1 otherwise (many
// servers send Latin-1), control characters dropped, blanks trimmed, at most kMaxTitleChars.
// Nothing when the block has no StreamTitle (an empty title is a title: the station says so).
std::optional<QString> parseStreamTitle(const QByteArray& block);

// Takes an ICY body ("icy-metaint: n": n bytes of audio, a length byte L, 16 * L bytes of
// metadata, again) apart into audio and titles. Each title carries the count of audio bytes that
// came before its block, so a title change is known at its exact place in the stream.
class IcyDemuxer {
  public:
    struct Title {
        qint64 audioOffset = 0;
        QString text;
    };

    // metaInterval 0: the body is audio only.
    explicit IcyDemuxer(int metaInterval = 0) : interval_(metaInterval) {}

    // Appends the audio of `body` to `audio` and the titles found to `titles`.
    void feed(const QByteArray& body, QByteArray* audio, std::vector<Title>* titles);

    qint64 audioBytes() const { return audioBytes_; }
    int metaInterval() const { return interval_; }

  private:
    int interval_;
    qint64 audioBytes_ = 0;
    enum class State { Audio, Length, Metadata };
    State state_ = State::Audio;
    int untilMeta_ = 0;  // audio bytes read since the last block
    int metaLeft_ = 0;   // metadata bytes still to come
    QByteArray meta_;
};

}  // namespace songs
