#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

class PlayerStreamCapture;

// A copy of the sound this process's player sends to the sound server, for drawing a picture of
// it: the server's monitor of the player's own stream, in pieces of a tenth of a second (fewer
// wakeups of the server and of this process than a piece a picture), of which only the newest
// are kept. Each piece is handed out as if it flowed in over the time until the next one, so a
// picture drawn 25 times a second moves smoothly. Nothing is copied while it is stopped.
class SoundTap {
  public:
    static constexpr int kRate = 44100;
    // The newest frames kept (stereo): any picture's span and a piece.
    static constexpr int kFrames = 16384;

    SoundTap();
    ~SoundTap();
    SoundTap(const SoundTap&) = delete;
    SoundTap& operator=(const SoundTap&) = delete;

    // Connects and starts copying; false while the player has no stream at the server (or there
    // is no server), so a caller tries again later.
    bool start();
    void stop();
    bool running() const { return capture_ != nullptr; }
    // The `frames` stereo frames up to the present moment of the flow, oldest first, as
    // interleaved samples in [-1, 1]; fewer while less has arrived since the start.
    void latest(int frames, std::vector<float>* stereo) const;

  private:
    void take(const char* data, std::size_t bytes);

    mutable std::mutex mutex_;
    std::vector<std::int16_t> ring_;
    std::size_t written_ = 0;                        // samples since the start
    std::size_t pieceFrames_ = 0;                    // in the newest piece
    std::chrono::steady_clock::time_point arrived_;  // of the newest piece
    // Last, so it goes first: once it is gone the server's thread no longer calls take().
    std::unique_ptr<PlayerStreamCapture> capture_;
};

}  // namespace platform
