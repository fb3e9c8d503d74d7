#include "platform/player/sound_tap.h"

#include "platform/audio/player_stream.h"

#include <cstring>

namespace platform {

namespace {

// A local sound server answers in a few milliseconds; a stuck one must not hold the window long.
constexpr int kTimeoutMs = 500;
// Pieces of 20 ms: a picture drawn 25 times a second always has fresh sound.
constexpr int kPieceMs = 20;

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
    }
    QString error;
    auto capture = PlayerStreamCapture::connect(kTimeoutMs, &error);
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
    const std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < count; ++i) {
        std::int16_t sample = 0;
        std::memcpy(&sample, data + i * sizeof(sample), sizeof(sample));
        ring_[(written_ + i) % ring_.size()] = sample;
    }
    written_ += count;
}

void SoundTap::latest(int frames, std::vector<float>* stereo) const {
    const std::lock_guard lock(mutex_);
    // Whole frames only: a piece never splits one, but the count is kept safe all the same.
    const std::size_t end = written_ - written_ % 2;
    std::size_t count = std::min(static_cast<std::size_t>(std::max(frames, 0)) * 2,
                                 std::min(end, ring_.size()));
    stereo->resize(count);
    const std::size_t begin = end - count;
    for (std::size_t i = 0; i < count; ++i) {
        (*stereo)[i] = static_cast<float>(ring_[(begin + i) % ring_.size()]) / 32768.0f;
    }
}

}  // namespace platform
