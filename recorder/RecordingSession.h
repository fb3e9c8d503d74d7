#pragma once

#include "recorder/EncoderWAV.h"
#include "recorder/RecordingSaver.h"
#include "recorder/WaveInRecorder.h"
#include "recorder/dsp/clsDSP.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
class CaptureServer;
}

namespace recorder {

// How a recording ended.
enum class RecordingEnd {
    // stop() was called.
    Stopped,
    // The file could not take more (a full disk): what was written is kept.
    WriteFailed,
    // The writer refused a buffer for another reason (its result code is in the outcome).
    EncoderFailed,
    // The capture ended by itself with the source still there: the sound server went away.
    CaptureLost,
    // The chosen source disappeared while recording.
    SourceGone,
};

// What a finished recording left behind.
struct RecordingOutcome {
    RecordingEnd end = RecordingEnd::Stopped;
    QString intermediate;
    QString mp3Path;
    // The device's name as the list showed it when the recording started.
    QString device;
    // Captured bytes the writer took.
    std::int64_t soundBytes = 0;
    // No sample that reached the file was other than 0.
    bool silent = true;
    // A write failed at any point (also during the last read or the close).
    bool writeError = false;
    // The writer's result when end is EncoderFailed.
    int encoderResult = 0;
    // Whether the converter was started (there was sound to convert).
    bool converting = false;
};

// One advanced-recorder recording without a window: the capture engine, the effects chain and the
// WAVE writer, then the converter run. Each captured buffer is copied into the view buffer, run
// through the effects in place, counted into the elapsed time and written, so the file and the
// views get the same processed samples. A recording ends by stop() or by itself (the writer or the
// capture failed); either way the file is completed once and `ended` says how, then the converter
// runs when the file holds sound.
class RecordingSession final : public QObject {
    Q_OBJECT

  public:
    enum class StartResult { Started, EncoderInitFailed, CaptureFailed, NoDevice };

    // The most bytes one captured buffer holds; slow rates get smaller buffers, so that a buffer
    // is never more than the writer takes at once.
    static constexpr int kBufferBytes = 10240;

    RecordingSession(std::unique_ptr<platform::CaptureServer> server,
                     EncoderWAV::FormatChooser chooser, QString appFolder,
                     QObject* parent = nullptr);
    ~RecordingSession() override;

    WaveInRecorder& capture() { return capture_; }
    EncoderWAV& encoder() { return encoder_; }
    const EncoderWAV& encoder() const { return encoder_; }
    clsDSP& dsp() { return dsp_; }
    const clsDSP& dsp() const { return dsp_; }
    RecordingSaver& saver() { return saver_; }

    // Opens the file and starts capturing the selected device, which must still be there.
    StartResult start(int rate, int channels, const QString& intermediate, const QString& mp3Path);
    // Ends the recording: hands over what the server still holds, completes the file, emits
    // `ended` and starts the converter when there is sound. Safe to call again or from inside a
    // handler of this session's signals: a recording ends once.
    void stop();
    // Ends a recording and waits for its conversion, at most timeoutMs (the window closing).
    void finish(int timeoutMs);

    bool recording() const { return state_ == State::Recording; }
    bool saving() const { return saver_.running(); }
    std::int64_t elapsedMs() const { return elapsed_; }
    const QString& recordingPath() const { return outcome_.intermediate; }
    // Why the last start failed to capture.
    const QString& lastError() const { return capture_.LastError(); }
    // The last processed buffer, for the views.
    const std::vector<qint16>& samples() const { return displayBuffer_; }

  Q_SIGNALS:
    // The recording ended and its file is complete.
    void ended(const recorder::RecordingOutcome& outcome);
    void saved(const QString& mp3Path);
    void saveFailed(const QString& message);

  private:
    enum class State { Idle, Recording, Stopping };

    void gotData(const std::vector<qint16>& intBuffer, int lngLen);
    void captureEnded();
    void devicesChanged();
    void end(RecordingEnd why);
    bool selectedSourceExists();

    WaveInRecorder capture_;
    EncoderWAV encoder_;
    clsDSP dsp_;
    RecordingSaver saver_;

    State state_ = State::Idle;
    RecordingOutcome outcome_;
    std::vector<qint16> displayBuffer_;
    std::int64_t elapsed_ = 0;
    int bytesPerSecond_ = 0;
    // After a failed write no more buffers are written.
    bool writeStopped_ = false;
    // A write that failed during the stop's own last read: the stop under way reports it.
    std::optional<RecordingEnd> failedWhileStopping_;
};

// How long the converter may take for a recording of `recordingMs`: a minute plus the recording's
// own length, far beyond any working conversion.
int converterTimeLimitMs(std::int64_t recordingMs);

}  // namespace recorder
