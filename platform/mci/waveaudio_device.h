#pragma once

#include "platform/audio/pulse_audio.h"
#include "platform/file/posix_file.h"
#include "platform/mci/mci.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

// Where the wave-audio device gets its sound: 16-bit little-endian PCM pushed from another thread.
class WaveCapture {
  public:
    virtual ~WaveCapture() = default;
    // Starts delivering to the consumer; returns an MCI result code.
    virtual unsigned long start(int channels, int samplesPerSec, CaptureConsumer consumer) = 0;
    // Ends delivery; once it returns the consumer is not called again.
    virtual void stop() = 0;
    // MciErrSoundServerLost once the capture ended by itself (the sound server went away and was
    // not back in time); MciOk while it runs.
    virtual unsigned long failure() const { return MciOk; }
};

// Captures the monitor of the sound server's default output: what the sound card plays. The user
// can move the stream to another source with the desktop's recording control.
std::unique_ptr<WaveCapture> openMonitorCapture(unsigned long* error);

// Captures only this process's media player: its own playback stream, followed when it is
// replaced, silence while it has none.
std::unique_ptr<WaveCapture> openPlayerCapture(unsigned long* error);

// Hears the sound a recording's file receives, in the order it reaches the file.
class WaveTap {
  public:
    virtual ~WaveTap() = default;
    // A recording into a new, empty file starts (on the thread sending the "record" command).
    virtual void begin(int channels, int samplesPerSec, int bitsPerSample) = 0;
    // Whole frames that have reached the file, on the device's writer thread: the tap must not
    // keep it waiting.
    virtual void written(const char* data, std::size_t bytes) = 0;
};

struct WaveAudioOptions {
    // Where captured sound waits until it is saved. Saving into the same file system costs no
    // copy and no second share of the disk; empty means the system's temporary folder.
    QString tempFolder;
    // The most sample data one recording keeps (whole frames are kept below it).
    std::uint64_t maxDataBytes = kMaxWaveDataBytes;
    // Makes the sound source when a device opens; the default is openMonitorCapture.
    std::function<std::unique_ptr<WaveCapture>(unsigned long* error)> openCapture;
    // Told of every recording's sound as it is written; none by default.
    std::shared_ptr<WaveTap> tap;
};

// The "waveaudio" device type: "open new type waveaudio alias <a>", then set/status/record/stop/
// save/close on that alias.
MciDeviceFactory waveAudioFactory(WaveAudioOptions options = {});

inline void registerWaveAudio(MciSession& session, WaveAudioOptions options = {}) {
    session.registerType(QStringLiteral("waveaudio"), waveAudioFactory(std::move(options)));
}

}  // namespace platform
