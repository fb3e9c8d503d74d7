#include "recording/LiveEncoding.h"

#include "platform/ui/error.h"
#include "recording/EncoderLibrary.h"
#include "recording/ShowSavingProgress.h"
#include "recording/WAVToMP3.h"
#include "recording/cLameEncoder.h"
#include "recording/cWavReader.h"

#include <QFile>

#include <algorithm>
#include <cstring>

LiveEncoding::LiveEncoding(QString appFolder)
    : appFolder_(std::move(appFolder)), openOutput_([](const QString& folder) {
          // The MP3 gets the permissions an ordinary new file gets.
          return platform::openUnnamedFile(folder, 0666);
      }) {}

LiveEncoding::~LiveEncoding() {
    abandon();
}

void LiveEncoding::arm(const QString& recordSampleRate) {
    abandon();
    config_ = cLameEncoder::defaultConfig(recordSampleRate);
    config_.preset = WAVToMP3::kEncodingPreset;
    const std::lock_guard lock(mutex_);
    state_ = State::Armed;
}

void LiveEncoding::begin(int channels, int samplesPerSec, int bitsPerSample) {
    {
        const std::lock_guard lock(mutex_);
        if (state_ == State::Running) {
            // A second start of sound in one recording: the first part is not in the new file.
            state_ = State::Failed;
            waiting_.clear();
            wake_.notify_all();
            return;
        }
        if (state_ != State::Armed) {
            return;
        }
    }
    // The conversion reads 16-bit stereo only, at the rate the recording was asked for.
    const bool opened = channels == 2 && bitsPerSample == 16 && samplesPerSec > 0 &&
                        static_cast<std::uint32_t>(samplesPerSec) == config_.sampleRate && open();
    const std::lock_guard lock(mutex_);
    if (!opened) {
        release();
        state_ = State::Failed;
        return;
    }
    state_ = State::Running;
    heard_ = 0;
    encoded_ = 0;
    ending_ = false;
    waiting_.clear();
    worker_ = std::thread([this] { run(); });
}

bool LiveEncoding::open() {
    if (!library_) {
        library_ = EncoderLibrary::load(EncoderLibrary::pathIn(appFolder_));
        if (!library_) {
            return false;
        }
    }
    const be::ConfigBytes record = be::pack(config_);
    std::uint32_t samples = 0;
    std::uint32_t bufferSize = 0;
    std::uint32_t stream = 0;
    if (library_->init(record.data(), &samples, &bufferSize, &stream) != be::kOk) {
        return false;
    }
    stream_ = stream;
    if (samples == 0 || samples % 2 != 0) {
        return false;
    }
    block_.assign(samples, 0);
    frames_.assign(bufferSize, 0);
    filledBytes_ = 0;
    outputBytes_ = 0;
    output_ = openOutput_(appFolder_);
    return static_cast<bool>(output_);
}

void LiveEncoding::written(const char* data, std::size_t bytes) {
    {
        const std::lock_guard lock(mutex_);
        if (state_ != State::Running) {
            return;
        }
        if (waiting_.size() + bytes > kMostWaiting) {
            // The encoder cannot keep up: the conversion will do it.
            state_ = State::Failed;
            waiting_.clear();
        } else {
            waiting_.insert(waiting_.end(), data, data + bytes);
            heard_ += bytes;
        }
    }
    wake_.notify_one();
}

void LiveEncoding::run() {
    std::vector<char> piece;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock,
                   [this] { return state_ != State::Running || ending_ || !waiting_.empty(); });
        if (state_ != State::Running || waiting_.empty()) {
            return;
        }
        piece.swap(waiting_);
        lock.unlock();
        const std::size_t blockBytes = block_.size() * 2;
        bool ok = true;
        for (std::size_t at = 0; ok && at < piece.size();) {
            const std::size_t n = std::min(piece.size() - at, blockBytes - filledBytes_);
            std::memcpy(reinterpret_cast<char*>(block_.data()) + filledBytes_, piece.data() + at,
                        n);
            filledBytes_ += n;
            at += n;
            if (filledBytes_ == blockBytes) {
                ok = encodeBlock(static_cast<std::uint32_t>(block_.size()));
                filledBytes_ = 0;
            }
        }
        lock.lock();
        encoded_ += piece.size();
        piece.clear();
        if (!ok) {
            state_ = State::Failed;
            waiting_.clear();
            return;
        }
    }
}

bool LiveEncoding::encodeBlock(std::uint32_t samples) {
    std::uint32_t bytes = 0;
    if (library_->encode(stream_, samples, block_.data(), frames_.data(), &bytes) != be::kOk) {
        return false;
    }
    return append(bytes);
}

bool LiveEncoding::append(std::uint32_t bytes) {
    if (bytes > frames_.size() ||
        !platform::writeAllAt(output_.get(), frames_.data(), bytes, outputBytes_)) {
        return false;
    }
    outputBytes_ += bytes;
    return true;
}

bool LiveEncoding::finish(const QString& wavFile, const QString& mp3File, StatusLabel& label) {
    endWorker();
    std::uint64_t heard = 0;
    {
        const std::lock_guard lock(mutex_);
        if (state_ != State::Running) {
            release();
            state_ = State::Idle;
            return false;
        }
        heard = heard_;
    }
    // The WAV file must hold exactly the sound that was encoded, as whole frames.
    std::int64_t frames = -1;
    try {
        cWavReader reader;
        reader.setFilename(wavFile);
        if (reader.Filename() == wavFile) {
            frames = reader.AudioLength();
        }
    } catch (const platform::Error&) {
        frames = -1;
    }
    bool ok = frames >= 0 && heard == static_cast<std::uint64_t>(frames) * 4;
    // The conversion's last block holds exactly the samples left; then the flush.
    if (ok && filledBytes_ > 0) {
        ok = encodeBlock(static_cast<std::uint32_t>(filledBytes_ / 2));
    }
    if (ok) {
        std::uint32_t bytes = 0;
        ok = library_->deinit(stream_, frames_.data(), &bytes) == be::kOk && append(bytes);
    }
    if (ok) {
        ShowSavingProgress(label, 95);
        ok = platform::nameUnnamedFile(output_.get(), mp3File);
        if (ok && !output_.close()) {
            QFile::remove(mp3File);
            ok = false;
        }
    }
    const std::lock_guard lock(mutex_);
    release();
    state_ = State::Idle;
    if (ok) {
        ShowSavingProgress(label, 98);
        ShowSavingProgress(label, 100);
    }
    return ok;
}

void LiveEncoding::abandon() {
    {
        const std::lock_guard lock(mutex_);
        if (state_ == State::Running) {
            state_ = State::Failed;
        }
    }
    endWorker();
    const std::lock_guard lock(mutex_);
    release();
    state_ = State::Idle;
}

void LiveEncoding::endWorker() {
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) {
        worker_.join();
    }
    const std::lock_guard lock(mutex_);
    ending_ = false;
}

void LiveEncoding::release() {
    if (stream_ != 0 && library_) {
        static_cast<void>(library_->close(stream_));
    }
    stream_ = 0;
    output_.reset();
    filledBytes_ = 0;
    outputBytes_ = 0;
    waiting_.clear();
    heard_ = 0;
    encoded_ = 0;
}

std::uint64_t LiveEncoding::backlog() const {
    const std::lock_guard lock(mutex_);
    return state_ == State::Running ? heard_ - encoded_ : 0;
}
