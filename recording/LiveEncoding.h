#pragma once

#include "encoderlib/be_interface.h"
#include "platform/file/posix_file.h"
#include "platform/mci/waveaudio_device.h"

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class StatusLabel;
struct EncoderLibrary;

// Encodes the Record button's recording into its MP3 while it is captured: the wave-audio device
// hands it every piece it writes to the recording's WAV file, a worker thread encodes them block
// by block through the encoder library with the conversion's settings, into a file with no name
// in the application folder. At Stop only the last partial block and the encoder's flush are
// left, and the file takes the MP3's name. The blocks and calls are the ones a one-core
// conversion of the saved WAV file makes, so the MP3 is the same byte for byte; whenever that
// cannot be promised (an encoder error, a disk that takes no more, a capture the encoder cannot
// follow, sound that is not what the WAV file holds) the live path gives up and the record flow
// converts the WAV file as it always did.
class LiveEncoding final : public platform::WaveTap {
  public:
    using OutputOpener = std::function<platform::UniqueFd(const QString& folder)>;

    explicit LiveEncoding(QString appFolder);
    ~LiveEncoding() override;
    LiveEncoding(const LiveEncoding&) = delete;
    LiveEncoding& operator=(const LiveEncoding&) = delete;

    // Where the MP3 is written until it is complete; by default a file with no name in the
    // folder, which finish() names (nothing is left behind by a crash).
    void setOutputOpener(OutputOpener open) { openOutput_ = std::move(open); }

    // The next recording the device begins is encoded at this input rate (the rate as its text,
    // as the conversion takes it).
    void arm(const QString& recordSampleRate);
    // Once the recording is saved as wavFile: encodes the rest and names the MP3 mp3File
    // (which must not exist). False, with nothing left behind, when the live path gave up or
    // the WAV file does not hold exactly the sound that was encoded: convert it then.
    bool finish(const QString& wavFile, const QString& mp3File, StatusLabel& label);
    // Drops what the live path holds: its recording will not be finished.
    void abandon();

    void begin(int channels, int samplesPerSec, int bitsPerSample) override;
    void written(const char* data, std::size_t bytes) override;

    // Bytes of sound heard and not yet through the encoder (0 when nothing runs).
    std::uint64_t backlog() const;

    // The most sound waiting for the worker before the live path gives up.
    static constexpr std::size_t kMostWaiting = 32 << 20;

  private:
    enum class State { Idle, Armed, Running, Failed };

    bool open();
    void run();
    // Hands one block (or the last, partial one) to the encoder and appends what it returns.
    bool encodeBlock(std::uint32_t samples);
    bool append(std::uint32_t bytes);
    void endWorker();
    void release();

    QString appFolder_;
    OutputOpener openOutput_;
    be::LameConfig config_{};
    std::unique_ptr<EncoderLibrary> library_;
    std::uint32_t stream_ = 0;
    platform::UniqueFd output_;
    std::uint64_t outputBytes_ = 0;
    // The block being gathered: 16-bit samples of both channels, filledBytes_ of it so far.
    std::vector<std::int16_t> block_;
    std::size_t filledBytes_ = 0;
    std::vector<std::uint8_t> frames_;
    std::thread worker_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    State state_ = State::Idle;  // guarded by mutex_
    std::vector<char> waiting_;  // guarded by mutex_
    std::uint64_t heard_ = 0;    // bytes handed in; guarded by mutex_
    std::uint64_t encoded_ = 0;  // bytes through the encoder; guarded by mutex_
    bool ending_ = false;        // guarded by mutex_
};
