#include "platform/player/sound_tap.h"

#include "platform/audio/player_stream.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// A local sound server answers in a few milliseconds; a stuck one must not hold the window long.
constexpr int kTimeoutMs = 500;
constexpr int kPieceMs = 100;
// Parts of one piece that the server hands over together.
constexpr auto kSamePiece = std::chrono::milliseconds(5);

}  // namespace

SoundTap::SoundTap() : ring_(static_cast<std::size_t>(kFrames) * 2) {}

SoundTap::~SoundTap() {
    stop();
}

bool SoundTap::start() {
    if (capture_) {
        return true;
    }
    {
        const std::lock_guard lock(mutex_);
        written_ = 0;
        pieceFrames_ = 0;
    }
    QString error;
    auto capture = PlayerStreamCapture::connect(kTimeoutMs, &error);
    if (capture) {
        capture->setStreamName(QStringLiteral("Sound picture"));
    }
    if (!capture ||
        !capture->start(
            2, kRate, [this](const char* data, std::size_t bytes) { take(data, bytes); }, &error,
            PlayerStreamCapture::kReconnectLimitMs, kPieceMs)) {
        return false;
    }
    capture_ = std::move(capture);
    return true;
}

void SoundTap::stop() {
    capture_.reset();
}

// The server's thread.
void SoundTap::take(const char* data, std::size_t bytes) {
    const std::size_t count = bytes / sizeof(std::int16_t);
    const auto now = std::chrono::steady_clock::now();
    const std::lock_guard lock(mutex_);
    pieceFrames_ = (now - arrived_ < kSamePiece ? pieceFrames_ : 0) + count / 2;
    arrived_ = now;
    // In at most two pieces: up to the ring's end, then from its start.
    std::size_t at = written_ % ring_.size();
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(count - done, ring_.size() - at);
        std::memcpy(ring_.data() + at, data + done * sizeof(std::int16_t),
                    n * sizeof(std::int16_t));
        done += n;
        at = 0;
    }
    written_ += count;
}

void SoundTap::latest(int frames, std::vector<float>* stereo) const {
    const auto now = std::chrono::steady_clock::now();
    const std::lock_guard lock(mutex_);
    const auto since = std::chrono::duration_cast<std::chrono::microseconds>(now - arrived_);
    const std::size_t flowed =
        std::min(pieceFrames_, static_cast<std::size_t>(since.count()) * kRate / 1000000);
    // Whole frames only: a piece never splits one, but the count is kept safe all the same.
    const std::size_t end = written_ - written_ % 2 - (pieceFrames_ - flowed) * 2;
    std::size_t count =
        std::min(static_cast<std::size_t>(std::max(frames, 0)) * 2, std::min(end, ring_.size()));
    stereo->resize(count);
    std::size_t at = (end - count) % ring_.size();
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(count - done, ring_.size() - at);
        float* out = stereo->data() + done;
        const std::int16_t* in = ring_.data() + at;
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = static_cast<float>(in[i]) / 32768.0f;
        }
        done += n;
        at = 0;
    }
}

}  // namespace platform
