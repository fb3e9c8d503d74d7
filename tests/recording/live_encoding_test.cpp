#include "recording/LiveEncoding.h"

#include "encoderlib/be_interface.h"
#include "platform/mci/waveaudio_device.h"
#include "platform/shell/shell.h"
#include "recording/ModRecorder.h"
#include "recording/RecordFlow.h"
#include "recording/WAVToMP3.h"
#include "recording/cLameEncoder.h"
#include "tests/converter/mp3_decode.h"
#include "tests/platform/audio/pulse_daemon.h"
#include "tests/support/scripted_message_boxes.h"
#include "tests/support/temp_env.h"

#include <QDir>
#include <QFile>
#include <QTimer>

#include <dlfcn.h>
#include <fcntl.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using testing_support::ScriptedMessageBoxes;

class CaptionLog final : public StatusLabel {
  public:
    void setCaption(const QString& text) override { captions.append(text); }
    void repaintNow() override {}
    QStringList captions;
};

class PlayingView final : public RecordView {
  public:
    bool IsPlaying() const override { return true; }
    void NoHeadlines() override {}
    void ShowHeadlines() override {}
    void showRecordButton(bool) override {}
    bool selectedRate(int* index, QString* caption) const override {
        *index = 6;
        *caption = QStringLiteral("44100");
        return true;
    }
    void setTag(const QString&) override {}
    void UnhookHover() override {}
};

class NoShell final : public platform::Shell {
  public:
    bool open(const QString&) override { return true; }
    bool startProgram(const QString&, const QStringList&, QString*) override { return false; }
};

const QString kName = QStringLiteral("Recorded_070326143005");

// The real wave-audio device capturing a private sound server's tone, the real encoder library
// in the application folder, and the live encoding as the device's tap.
class LiveEncodingTest : public testing_support::TempFolderTest {
  protected:
    LiveEncodingTest() : appFolder(path(QStringLiteral("app"))) {
        QDir().mkpath(appFolder);
        live = std::make_shared<LiveEncoding>(appFolder);
        platform::WaveAudioOptions options;
        options.tempFolder = appFolder;
        options.tap = live;
        platform::registerWaveAudio(mci, options);
        recorder.setStatusInterval(20);
        recorder.RecordFileName = kName;
        recorder.RecordSampleRate = QStringLiteral("44100");
    }

    void SetUp() override {
        ASSERT_TRUE(daemon.ok()) << daemon.error().toStdString();
        ASSERT_TRUE(daemon.playTone(1000, 30));
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZORVITA_APP_DIR "/Zorvita.dll"),
                                appFolder + QStringLiteral("/Zorvita.dll")));
    }

    QString wav() const { return appFolder + QLatin1Char('/') + kName + QStringLiteral(".tmp"); }
    QString mp3() const { return appFolder + QLatin1Char('/') + kName + QStringLiteral(".mp3"); }

    // Records through the recorder alone, stopping after ms, and finishes the live MP3.
    bool recordLive(int ms, const QString& liveMp3) {
        live->arm(recorder.RecordSampleRate);
        QTimer::singleShot(ms, [this] {
            recorder.RecordingActive = false;
            recorder.StopRecording();
        });
        recorder.StartRecording(QStringLiteral("2"), QStringLiteral("16"),
                                recorder.RecordSampleRate);
        return live->finish(wav(), liveMp3, label);
    }

    // What a conversion of the saved recording on one core gives.
    QByteArray oneCoreConversion(const QString& out) {
        ScriptedMessageBoxes quiet;
        CaptionLog progress;
        cLameEncoder encoder(appFolder, recorder.RecordSampleRate, quiet, progress);
        encoder.setMaxSegments(1);
        encoder.setEncodingPreset(WAVToMP3::kEncodingPreset);
        encoder.setWavFile(wav());
        encoder.setMP3File(out);
        EXPECT_EQ(encoder.Encode(), QString());
        return readAll(out);
    }

    static QByteArray readAll(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Record, and Stop recording after ms from inside the recording's wait, through the flow.
    void recordThroughTheFlow(int ms, const std::function<void()>& midway = {}) {
        RecordFlow flow(recorder, view,
                        {boxes,
                         shell,
                         label,
                         [] { return 1; },
                         [] { return QDateTime(QDate(2026, 3, 7), QTime(14, 30, 5)); },
                         {},
                         live.get()},
                        appFolder);
        if (midway) {
            QTimer::singleShot(ms / 2, midway);
        }
        QTimer::singleShot(ms, [&flow] { flow.PicRecordStop_Click(); });
        flow.PicRecord_Click();
    }

    // The captions from the click on Stop on.
    QStringList stopCaptions() const {
        const qsizetype at =
            label.captions.indexOf(QStringLiteral("Saving MP3 File Please wait...."));
        return at < 0 ? QStringList() : label.captions.mid(at);
    }

    // What the user sees at the end of a recording that became an MP3: the question, the MP3,
    // and no recording left beside it.
    void expectTheMp3Question() {
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text,
                  QStringLiteral("MP3 File created successfully.\r\nDo you want to listen to the "
                                 "below file?\r\n") +
                      mp3());
        EXPECT_FALSE(QFile::exists(wav()));
        const testing_support::DecodedMp3 decoded = testing_support::decodeMp3(mp3());
        EXPECT_EQ(decoded.rate, 44100);
        EXPECT_GT(decoded.frames(), 0);
        EXPECT_EQ(QDir(appFolder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                  (QStringList{kName + QStringLiteral(".mp3"), QStringLiteral("Zorvita.dll")}));
    }

    testing_support::PulseDaemon daemon;
    QString appFolder;
    std::shared_ptr<LiveEncoding> live;
    platform::MciSession mci;
    ScriptedMessageBoxes boxes;
    CaptionLog label;
    PlayingView view;
    NoShell shell;
    ModRecorder recorder{mci, boxes, label, appFolder};
};

TEST_F(LiveEncodingTest, TheMp3AtStopIsWhatAOneCoreConversionOfTheSavedRecordingGives) {
    const QString liveMp3 = appFolder + QStringLiteral("/live.mp3");
    ASSERT_TRUE(recordLive(1500, liveMp3));
    EXPECT_TRUE(boxes.shown().empty());
    const QByteArray made = readAll(liveMp3);
    EXPECT_GT(made.size(), 10000);
    EXPECT_EQ(made, oneCoreConversion(appFolder + QStringLiteral("/converted.mp3")));
    EXPECT_EQ(label.captions.mid(label.captions.size() - 3),
              (QStringList{QStringLiteral("Saving MP3 File..........95%"),
                           QStringLiteral("Saving MP3 File..........98%"),
                           QStringLiteral("Saving MP3 File..........100%")}));
    // Nothing else is left behind: no capture file, no unnamed MP3 given a name.
    EXPECT_EQ(QDir(appFolder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{kName + QStringLiteral(".tmp"), QStringLiteral("Zorvita.dll"),
                           QStringLiteral("converted.mp3"), QStringLiteral("live.mp3")}));
}

// Stop as soon as the recording starts: little or no sound, still the same MP3.
TEST_F(LiveEncodingTest, StopAtOnceAfterRecordStillGivesTheConversionsMp3) {
    const QString liveMp3 = appFolder + QStringLiteral("/live.mp3");
    ASSERT_TRUE(recordLive(0, liveMp3));
    EXPECT_EQ(readAll(liveMp3), oneCoreConversion(appFolder + QStringLiteral("/converted.mp3")));

    // And a second recording right after is encoded afresh.
    QFile::remove(wav());
    const QString second = appFolder + QStringLiteral("/second.mp3");
    ASSERT_TRUE(recordLive(800, second));
    EXPECT_EQ(readAll(second), oneCoreConversion(appFolder + QStringLiteral("/converted2.mp3")));
}

TEST_F(LiveEncodingTest, TheRecordFlowHasOnlyTheRestToEncodeAtStop) {
    recordThroughTheFlow(1500);
    EXPECT_EQ(stopCaptions(), (QStringList{QStringLiteral("Saving MP3 File Please wait...."),
                                           QStringLiteral("Saving MP3 File..........10%"),
                                           QStringLiteral("Saving MP3 File..........20%"),
                                           QStringLiteral("Saving MP3 File..........95%"),
                                           QStringLiteral("Saving MP3 File..........98%"),
                                           QStringLiteral("Saving MP3 File..........100%"),
                                           QStringLiteral("DEVELOPED BY :- VELMO TARSK")}));
    expectTheMp3Question();
}

// The encoder library refuses the live stream half-way (its handle closed under it): Stop
// converts the saved recording as it always did, and the user sees the same end.
TEST_F(LiveEncodingTest, AnEncoderFailureMidRecordingFallsBackToTheConversion) {
    bool closed = false;
    recordThroughTheFlow(1500, [&] {
        // The same library the live encoding loaded; handles count up, so the live stream is the
        // one opened just before this one.
        void* library = dlopen(QFile::encodeName(appFolder + QStringLiteral("/Zorvita.dll")),
                               RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr);
        const auto init = reinterpret_cast<beInitStream_t>(dlsym(library, "beInitStream"));
        const auto close = reinterpret_cast<beCloseStream_t>(dlsym(library, "beCloseStream"));
        be::LameConfig config = cLameEncoder::defaultConfig(QStringLiteral("44100"));
        const be::ConfigBytes record = be::pack(config);
        std::uint32_t samples = 0;
        std::uint32_t bufferSize = 0;
        std::uint32_t stream = 0;
        ASSERT_EQ(init(record.data(), &samples, &bufferSize, &stream), be::kOk);
        closed = close(stream - 1) == be::kOk;
        close(stream);
        dlclose(library);
    });
    EXPECT_TRUE(closed);
    const QStringList captions = stopCaptions();
    // The conversion's own progress shows between 20 % and 95 %.
    EXPECT_TRUE(captions.contains(QStringLiteral("Saving MP3 File..........90%")))
        << captions.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(captions.last(), QStringLiteral("DEVELOPED BY :- VELMO TARSK"));
    expectTheMp3Question();
}

// The MP3's disk takes nothing from the live path: the recording is kept and converted at Stop.
TEST_F(LiveEncodingTest, AFullDiskDuringTheLivePathKeepsTheRecordingAndConvertsItAtStop) {
    live->setOutputOpener([](const QString&) {
        return platform::UniqueFd(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    });
    recordThroughTheFlow(1500);
    EXPECT_TRUE(stopCaptions().contains(QStringLiteral("Saving MP3 File..........90%")));
    expectTheMp3Question();
}

}  // namespace
