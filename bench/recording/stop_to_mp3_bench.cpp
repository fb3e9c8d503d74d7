// How long the user waits from the click on Stop recording to the "listen?" question, for
// recordings of 1, 10 and 60 minutes: before (the saved recording is converted at Stop) and
// after (it was encoded while it ran), side by side. Each recording goes through the record
// flow, the recorder and the wave-audio device as in the program; only the sound comes from a
// generated stream of music fed faster than real time (`--speed N`, default 30, slower when the
// live encoder is two seconds of sound behind: a recording in real time never gets further
// ahead of it), and Stop is clicked once the live encoder has caught up with it. Also prints the
// time to save the WAV file (Stop to the flow's 20 %), since the target is the question at most 1 s
// after that. Usage: stop_to_mp3_bench [--speed N] [--minutes 1,10,60] [--rate 48000]
#include "platform/mci/mci.h"
#include "platform/mci/waveaudio_device.h"
#include "platform/shell/shell.h"
#include "platform/ui/message_box.h"
#include "recording/LiveEncoding.h"
#include "recording/ModRecorder.h"
#include "recording/RecordFlow.h"
#include "recording/ShowSavingProgress.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

namespace {

// Ten seconds of chords with a little noise, played in a loop.
std::vector<std::int16_t> music(int rate) {
    std::mt19937 noise(7);
    std::normal_distribution<double> hiss(0.0, 300.0);
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(rate) * 10 * 2);
    for (std::size_t i = 0; i < pcm.size() / 2; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double base =
            110.0 * std::pow(2.0, static_cast<double>(static_cast<int>(t * 2) % 12) / 12.0);
        double v = 0;
        for (double h : {1.0, 1.25, 1.5, 2.0, 3.0}) {
            v += 3000.0 / h * std::sin(2.0 * std::numbers::pi * base * h * t);
        }
        pcm[2 * i] = static_cast<std::int16_t>(std::lround(v + hiss(noise)));
        pcm[2 * i + 1] = static_cast<std::int16_t>(std::lround(0.8 * v + hiss(noise)));
    }
    return pcm;
}

// The sound source: `frames` frames of the music, 100 ms at a time, `speed` times real time.
class FedCapture final : public platform::WaveCapture {
  public:
    FedCapture(const std::vector<std::int16_t>& loop, std::int64_t frames, double speed,
               std::atomic<bool>& done, std::function<bool()> mayFeed)
        : loop_(loop), frames_(frames), speed_(speed), done_(done), mayFeed_(std::move(mayFeed)) {}
    ~FedCapture() override { stop(); }

    unsigned long start(int channels, int samplesPerSec,
                        platform::CaptureConsumer consumer) override {
        if (channels != 2) {
            return platform::MciErrWaveInputsUnsuitable;
        }
        thread_ = std::thread([this, samplesPerSec, consumer = std::move(consumer)] {
            auto begun = std::chrono::steady_clock::now();
            const std::int64_t piece = samplesPerSec / 10;
            const auto loopFrames = static_cast<std::int64_t>(loop_.size() / 2);
            std::int64_t sent = 0;
            while (sent < frames_ && !stopping_) {
                // Never further ahead of the encoder than a recording in real time could be.
                while (!mayFeed_() && !stopping_) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    begun = std::chrono::steady_clock::now() -
                            std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                std::chrono::duration<double>(static_cast<double>(sent) /
                                                              samplesPerSec / speed_));
                }
                const std::int64_t at = sent % loopFrames;
                const std::int64_t n = std::min({piece, frames_ - sent, loopFrames - at});
                consumer(reinterpret_cast<const char*>(loop_.data() + at * 2),
                         static_cast<std::size_t>(n) * 4);
                sent += n;
                std::this_thread::sleep_until(
                    begun + std::chrono::duration<double>(static_cast<double>(sent) /
                                                          samplesPerSec / speed_));
            }
            done_ = true;
        });
        return platform::MciOk;
    }
    void stop() override {
        stopping_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }

  private:
    const std::vector<std::int16_t>& loop_;
    std::int64_t frames_;
    double speed_;
    std::atomic<bool>& done_;
    std::function<bool()> mayFeed_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

class TimedBoxes final : public platform::MessageBoxes {
  public:
    explicit TimedBoxes(QElapsedTimer& clock) : clock_(clock) {}
    platform::MsgAnswer show(const QString& text, int, const QString&) override {
        if (text.startsWith(QStringLiteral("MP3 File created successfully."))) {
            questionMs = clock_.elapsed();
        } else {
            std::fprintf(stderr, "message: %s\n", qPrintable(text));
        }
        return platform::MsgAnswer::No;
    }
    qint64 questionMs = -1;

  private:
    QElapsedTimer& clock_;
};

class TimedLabel final : public StatusLabel {
  public:
    explicit TimedLabel(QElapsedTimer& clock) : clock_(clock) {}
    void setCaption(const QString& text) override {
        static const QString progress = QStringLiteral("Saving MP3 File..........");
        if (!text.startsWith(progress)) {
            return;
        }
        const int percent = text.mid(progress.size()).chopped(1).toInt();
        if (percent == 20) {
            savedMs = clock_.elapsed();
        }
        // The conversion's own steps between 20 % and 95 %: the live path was not taken.
        converted = converted || (percent > 20 && percent < 95);
    }
    void repaintNow() override {}
    qint64 savedMs = -1;
    bool converted = false;

  private:
    QElapsedTimer& clock_;
};

class View final : public RecordView {
  public:
    explicit View(QString rate) : rate_(std::move(rate)) {}
    bool IsPlaying() const override { return true; }
    void NoHeadlines() override {}
    void ShowHeadlines() override {}
    void showRecordButton(bool) override {}
    bool selectedRate(int* index, QString* caption) const override {
        *index = 7;
        *caption = rate_;
        return true;
    }
    void setTag(const QString&) override {}
    void UnhookHover() override {}

  private:
    QString rate_;
};

class NoShell final : public platform::Shell {
  public:
    bool open(const QString&) override { return true; }
    bool startProgram(const QString&, const QStringList&, QString*) override { return false; }
};

struct Result {
    double savedS = 0;
    double questionS = 0;
    bool live = false;
};

Result recordOnce(const QString& appFolder, const std::vector<std::int16_t>& loop, int rate,
                  int minutes, double speed, bool live) {
    std::atomic<bool> fed{false};
    const std::int64_t frames = static_cast<std::int64_t>(rate) * 60 * minutes;
    auto liveEncoding = std::make_shared<LiveEncoding>(appFolder);
    platform::MciSession mci;
    platform::WaveAudioOptions options;
    options.tempFolder = appFolder;
    options.openCapture = [&](unsigned long*) {
        // At most two seconds of sound waiting for the live encoder.
        const std::uint64_t most = static_cast<std::uint64_t>(rate) * 4 * 2;
        return std::make_unique<FedCapture>(loop, frames, speed, fed, [&liveEncoding, most] {
            return liveEncoding->backlog() < most;
        });
    };
    if (live) {
        options.tap = liveEncoding;
    }
    platform::registerWaveAudio(mci, options);

    QElapsedTimer clock;
    TimedBoxes boxes(clock);
    TimedLabel label(clock);
    View view(QString::number(rate));
    NoShell shell;
    ModRecorder recorder(mci, boxes, label, appFolder);
    RecordFlow flow(recorder, view,
                    {boxes,
                     shell,
                     label,
                     [] { return 1; },
                     [] { return QDateTime(QDate(2026, 3, 7), QTime(14, 30, 5)); },
                     {},
                     live ? liveEncoding.get() : nullptr},
                    appFolder);
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Sound fed faster than real time leaves the encoder behind, which a recording made in
        // real time never does (the encoder runs many times faster): Stop once it caught up.
        if (fed && liveEncoding->backlog() == 0) {
            poll.stop();
            clock.start();
            flow.PicRecordStop_Click();
        }
    });
    poll.start();
    flow.PicRecord_Click();
    QFile::remove(appFolder + QStringLiteral("/Recorded_070326143005.mp3"));
    return {label.savedMs / 1000.0, boxes.questionMs / 1000.0, !label.converted};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    double speed = 30;
    int rate = 48000;
    QList<int> lengths{1, 10, 60};
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--speed")) {
            speed = args[i + 1].toDouble();
        } else if (args[i] == QLatin1String("--rate")) {
            rate = args[i + 1].toInt();
        } else if (args[i] == QLatin1String("--minutes")) {
            lengths.clear();
            for (const QString& m : args[i + 1].split(QLatin1Char(','))) {
                lengths.append(m.toInt());
            }
        }
    }
    QTemporaryDir dir;
    const QString appFolder = dir.path();
    if (!QFile::copy(QStringLiteral(ZORVITA_APP_DIR "/Zorvita.dll"),
                     appFolder + QStringLiteral("/Zorvita.dll"))) {
        std::fprintf(stderr, "no encoder library in %s\n", ZORVITA_APP_DIR);
        return 1;
    }
    const std::vector<std::int16_t> loop = music(rate);
    std::printf("Stop to MP3, %d Hz stereo, sound fed at %.0f x real time, %u cores\n", rate, speed,
                std::thread::hardware_concurrency());
    std::printf("%8s | %-27s | %-27s\n", "", "before (converted at Stop)",
                "after (encoded while recording)");
    std::printf("%8s | %8s %8s %9s | %8s %8s %9s\n", "minutes", "WAV s", "MP3 s", "MP3-WAV s",
                "WAV s", "MP3 s", "MP3-WAV s");
    for (int minutes : lengths) {
        const Result before = recordOnce(appFolder, loop, rate, minutes, speed, false);
        const Result after = recordOnce(appFolder, loop, rate, minutes, speed, true);
        std::printf("%8d | %8.2f %8.2f %9.2f | %8.2f %8.2f %9.2f%s\n", minutes, before.savedS,
                    before.questionS, before.questionS - before.savedS, after.savedS,
                    after.questionS, after.questionS - after.savedS,
                    after.live ? "" : "  (live path not taken!)");
        std::fflush(stdout);
    }
    return 0;
}
