#include "recorder/RecordingSession.h"

#include "platform/audio/capture_server.h"
#include "recorder/RecorderTexts.h"

#include <QFile>

#include <algorithm>
#include <limits>

namespace recorder {

int converterTimeLimitMs(std::int64_t recordingMs) {
    constexpr std::int64_t kBaseMs = 60000;
    return static_cast<int>(std::min<std::int64_t>(kBaseMs + std::max<std::int64_t>(recordingMs, 0),
                                                   std::numeric_limits<int>::max()));
}

RecordingSession::RecordingSession(std::unique_ptr<platform::CaptureServer> server,
                                   EncoderWAV::FormatChooser chooser, QString appFolder,
                                   QObject* parent)
    : QObject(parent),
      capture_(std::move(server)),
      encoder_(std::move(chooser)),
      saver_(std::move(appFolder)) {
    displayBuffer_.assign(1024, 0);
    connect(&capture_, &WaveInRecorder::GotData, this, &RecordingSession::gotData);
    connect(&capture_, &WaveInRecorder::CaptureEnded, this, &RecordingSession::captureEnded);
    connect(&capture_, &WaveInRecorder::DevicesChanged, this, &RecordingSession::devicesChanged);
    connect(&saver_, &RecordingSaver::saved, this, &RecordingSession::saved);
    connect(&saver_, &RecordingSaver::failed, this, &RecordingSession::saveFailed);
}

RecordingSession::~RecordingSession() {
    capture_.StopRecord();
    encoder_.EncoderClose();
}

bool RecordingSession::selectedSourceExists() {
    return !capture_.SelectedDeviceGone();
}

RecordingSession::StartResult RecordingSession::start(int rate, int channels,
                                                      const QString& intermediate,
                                                      const QString& mp3Path) {
    if (state_ != State::Idle) {
        return StartResult::CaptureFailed;
    }
    // A device that went away since it was chosen would record the default source instead.
    if (capture_.SelectedDeviceGone()) {
        return StartResult::NoDevice;
    }
    const int device = capture_.SelectedDevice();
    if (encoder_.EncoderInit(rate, channels, intermediate) != EncoderWAV::kOk) {
        return StartResult::EncoderInitFailed;
    }
    dsp_.setSamplerate(rate);
    dsp_.setChannels(channels);
    // A buffer is never more than the writer takes at once (one second of input).
    const int frameBytes = 2 * channels;
    const int writerTakes = encoder_.EncoderMetrics(1);
    capture_.SetBufferSize(
        std::max(frameBytes, std::min(kBufferBytes, writerTakes) / frameBytes * frameBytes));
    if (!capture_.StartRecord(rate, channels)) {
        // Nothing was recorded: the empty file goes at once.
        encoder_.EncoderClose();
        QFile::remove(intermediate);
        return StartResult::CaptureFailed;
    }
    outcome_ = RecordingOutcome{};
    outcome_.intermediate = intermediate;
    outcome_.mp3Path = mp3Path;
    outcome_.device = capture_.DeviceName(device);
    bytesPerSecond_ = rate * channels * 2;
    elapsed_ = 0;
    writeStopped_ = false;
    state_ = State::Recording;
    return StartResult::Started;
}

void RecordingSession::gotData(const std::vector<qint16>& intBuffer, int lngLen) {
    // assign() reuses the buffer's storage once it is large enough.
    displayBuffer_.assign(intBuffer.begin(), intBuffer.end());
    dsp_.ProcessSamples(displayBuffer_);
    if (state_ == State::Idle || writeStopped_) {
        return;
    }
    elapsed_ = elapsedAfter(elapsed_, lngLen, bytesPerSecond_);
    const int bytes = std::clamp(lngLen, 0, static_cast<int>(displayBuffer_.size() * 2));
    int used = 0;
    const int result =
        encoder_.Encode(reinterpret_cast<const char*>(displayBuffer_.data()), bytes, &used);
    if (result == EncoderWAV::kOk) {
        outcome_.soundBytes += bytes;
        if (outcome_.silent) {
            outcome_.silent =
                std::all_of(displayBuffer_.begin(), displayBuffer_.begin() + bytes / 2,
                            [](qint16 s) { return s == 0; });
        }
        return;
    }
    writeStopped_ = true;
    const RecordingEnd why = result == EncoderWAV::kWriteFailed ? RecordingEnd::WriteFailed
                                                                : RecordingEnd::EncoderFailed;
    if (why == RecordingEnd::WriteFailed) {
        outcome_.writeError = true;
    } else {
        outcome_.encoderResult = result;
    }
    // While stopping, the stop under way completes the file: it is not run a second time.
    if (state_ == State::Recording) {
        end(why);
    } else {
        failedWhileStopping_ = why;
    }
}

void RecordingSession::captureEnded() {
    if (state_ != State::Recording) {
        return;
    }
    end(selectedSourceExists() ? RecordingEnd::CaptureLost : RecordingEnd::SourceGone);
}

void RecordingSession::devicesChanged() {
    // The server moves a capture whose source went away onto its default source: the capture goes
    // on, recording something the user did not choose.
    if (state_ == State::Recording && capture_.SelectedDeviceGone()) {
        end(RecordingEnd::SourceGone);
    }
}

void RecordingSession::stop() {
    end(RecordingEnd::Stopped);
}

void RecordingSession::end(RecordingEnd why) {
    if (state_ != State::Recording) {
        return;
    }
    state_ = State::Stopping;
    failedWhileStopping_.reset();
    capture_.StopRecord();
    if (encoder_.EncoderClose() == EncoderWAV::kWriteFailed) {
        outcome_.writeError = true;
    }
    if (why == RecordingEnd::Stopped && failedWhileStopping_) {
        why = *failedWhileStopping_;
    }
    outcome_.end = why;
    const std::int64_t recordedMs = elapsed_;
    elapsed_ = 0;
    bytesPerSecond_ = 0;
    state_ = State::Idle;
    RecordingOutcome done = outcome_;
    if (done.soundBytes == 0) {
        // A file without sound is no recording: nothing to convert or keep.
        QFile::remove(done.intermediate);
    } else {
        done.converting = true;
        saver_.start(done.intermediate, done.mp3Path, converterTimeLimitMs(recordedMs));
    }
    Q_EMIT ended(done);
}

void RecordingSession::finish(int timeoutMs) {
    stop();
    saver_.waitForEnd(timeoutMs);
}

}  // namespace recorder
