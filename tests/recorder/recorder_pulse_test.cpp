// The advanced recorder's window against a private sound server with a null output and the real
// converter: the output's monitor, every effect on, a two-second tone, an MP3 of that length.
#include "recorder/FrmRecorder.h"
#include "recorder/RecorderTexts.h"
#include "tests/converter/mp3_decode.h"
#include "tests/platform/audio/pulse_daemon.h"
#include "tests/support/scripted_message_boxes.h"
#include "tests/support/temp_env.h"

#include "platform/audio/capture_server.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using recorder::FrmRecorder;
using testing_support::PulseDaemon;

class RecorderPulseTest : public testing_support::TempFolderTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(daemon_.ok()) << daemon_.error().toStdString();
        app_ = path(QStringLiteral("Zorvita app"));
        ASSERT_TRUE(QDir().mkpath(app_));
        for (const char* name : {"Skin.dll", "Zorvita.dll"}) {
            ASSERT_TRUE(QFile::copy(QStringLiteral(ZORVITA_APP_DIR "/") + QLatin1String(name),
                                    app_ + QLatin1Char('/') + QLatin1String(name)))
                << name;
        }
    }

    // Picks the null output's monitor as the device.
    static void chooseMonitor(FrmRecorder& window) {
        const int monitor = window.cboDev()->findText(QStringLiteral("Monitor of Null Output"));
        ASSERT_GE(monitor, 0);
        window.cboDev()->setCurrentIndex(monitor);
        Q_EMIT window.cboDev()->activated(monitor);
    }

    struct Take {
        QString mp3;
        double seconds = 0;  // between Start and Stop, by the wall clock
    };
    // Records for `ms` and waits until the MP3 is saved.
    static Take recordFor(FrmRecorder& window, int ms) {
        Take take;
        window.cmdDo()->click();
        EXPECT_TRUE(window.recording());
        take.mp3 = window.txtFile()->text();
        QElapsedTimer wall;
        wall.start();
        while (wall.elapsed() < ms) {
            QTest::qWait(25);
        }
        take.seconds = wall.elapsed() / 1000.0;
        window.cmdDo()->click();
        QElapsedTimer s;
        s.start();
        while (window.saving() && s.elapsed() < 60000) {
            QTest::qWait(20);
        }
        return take;
    }

    PulseDaemon daemon_;
    QString app_;
    testing_support::ScriptedMessageBoxes boxes_;
};

TEST_F(RecorderPulseTest, RecordsTwoSecondsOfAToneThroughEveryEffectIntoAnMp3) {
    FrmRecorder window(boxes_, settings(), app_, platform::makePulseCaptureServer(5000), {});
    window.load();
    window.show();
    const int monitor = window.cboDev()->findText(QStringLiteral("Monitor of Null Output"));
    ASSERT_GE(monitor, 0);
    EXPECT_EQ(window.cboDev()->currentIndex(), -1);
    window.cboDev()->setCurrentIndex(monitor);
    Q_EMIT window.cboDev()->activated(monitor);
    EXPECT_EQ(window.cboRecLine()->count(), 1);
    for (int i = 0; i < 4; ++i) {
        window.chkFX(i)->click();
    }
    ASSERT_EQ(window.dsp().EffectsUsed(), 15);

    ASSERT_TRUE(daemon_.playTone(1000, 10));
    window.cmdDo()->click();
    ASSERT_TRUE(window.recording())
        << (boxes_.shown().empty() ? std::string() : boxes_.shown()[0].text.toStdString());
    const QString mp3 = window.txtFile()->text();
    float loudest = 0;
    QElapsedTimer t;
    t.start();
    QElapsedTimer wall;
    wall.start();
    while (window.elapsedMs() < 2000 && t.elapsed() < 15000) {
        QTest::qWait(25);
        loudest = std::max(loudest, std::min(window.shownLeftLevel(), window.shownRightLevel()));
    }
    EXPECT_GT(loudest, 0.2f) << "both level bars show the tone";
    EXPECT_TRUE(window.LblStatus()->text().endsWith(QStringLiteral("Length: 0:02")))
        << window.LblStatus()->text().toStdString();

    const double recordedSeconds = wall.elapsed() / 1000.0;
    window.cmdDo()->click();
    QElapsedTimer s;
    s.start();
    while (window.saving() && s.elapsed() < 60000) {
        QTest::qWait(20);
    }
    ASSERT_FALSE(window.saving());
    ASSERT_EQ(boxes_.shown().size(), 1u);
    EXPECT_EQ(
        boxes_.shown()[0].text,
        QStringLiteral("Successfully saved the MP3 File at the below location.\r\n\r\n") + mp3);
    EXPECT_FALSE(QFile::exists(recorder::intermediatePath(mp3)));

    const testing_support::DecodedMp3 d = testing_support::decodeMp3(mp3);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.rate, 44100);
    const double seconds = static_cast<double>(d.frames()) / d.rate;
    // The file holds what was captured up to the stop, which the elapsed time, counted as the
    // monitor hands the sound over, shows only later.
    EXPECT_GT(seconds, recordedSeconds - 0.3) << recordedSeconds;
    EXPECT_LT(seconds, recordedSeconds + 0.5) << recordedSeconds;
    EXPECT_GT(seconds, 1.9);
}

double rms(const QByteArray& mono16) {
    const auto* s = reinterpret_cast<const qint16*>(mono16.constData());
    const qsizetype n = mono16.size() / 2;
    double sum = 0;
    for (qsizetype i = 0; i < n; ++i) {
        sum += (s[i] / 32768.0) * (s[i] / 32768.0);
    }
    return n > 0 ? std::sqrt(sum / n) : 0;
}

// With its line at 100 % and no effects the recorder takes the signal as it is, and the MP3 is
// as long as the time between Start and Stop.
TEST_F(RecorderPulseTest, AtFullLineVolumeTheLevelAndTheLengthAreTheSignals) {
    FrmRecorder window(boxes_, settings(), app_, platform::makePulseCaptureServer(5000), {});
    window.load();
    window.show();
    chooseMonitor(window);
    EXPECT_EQ(window.lblVolPer()->text(), QStringLiteral("100%"));
    // A sine at half scale: RMS 0.354.
    ASSERT_TRUE(daemon_.playTone(300, 30));
    const Take full = recordFor(window, 6000);
    ASSERT_EQ(boxes_.shown().size(), 1u);
    EXPECT_EQ(boxes_.shown()[0].caption, QStringLiteral("Success"));
    const testing_support::DecodedMp3 d = testing_support::decodeMp3(full.mp3);
    ASSERT_TRUE(d.ok);
    EXPECT_NEAR(static_cast<double>(d.frames()) / d.rate, full.seconds, 0.5);
    EXPECT_NEAR(rms(d.firstChannel.right(3 * d.rate * 2)), 0.354, 0.035);

    // The window's advice, 20 %, is a fifth of the signal: the server's cubic scale made it
    // -42 dB.
    window.sldVol()->setValue(6554);
    boxes_.clear();
    const testing_support::DecodedMp3 q = testing_support::decodeMp3(recordFor(window, 3000).mp3);
    ASSERT_TRUE(q.ok);
    EXPECT_NEAR(rms(q.firstChannel.right(q.rate)), 0.2 * 0.354, 0.2 * 0.035);
}

// A player with its default buffer (as most have) makes the output feed its monitor about two
// seconds at a time. The stop gave up after half a second without new data, and the MP3 of 6.1 s
// between Start and Stop lasted 4.3 s: the end was lost, still held by the server.
TEST_F(RecorderPulseTest, TheEndOfTheRecordingIsKeptWhenTheOutputFeedsItsMonitorInLongPieces) {
    FrmRecorder window(boxes_, settings(), app_, platform::makePulseCaptureServer(5000), {});
    window.load();
    window.show();
    chooseMonitor(window);
    ASSERT_TRUE(daemon_.playTone(300, 30, 0));
    const Take take = recordFor(window, 6000);
    ASSERT_EQ(boxes_.shown().size(), 1u);
    EXPECT_EQ(boxes_.shown()[0].caption, QStringLiteral("Success"));
    const testing_support::DecodedMp3 d = testing_support::decodeMp3(take.mp3);
    ASSERT_TRUE(d.ok);
    EXPECT_NEAR(static_cast<double>(d.frames()) / d.rate, take.seconds, 0.5);
    // The tone is there up to the end: the second before the last few frames.
    const qsizetype frameBytes = 2;
    const qsizetype endBytes = d.firstChannel.size() - d.rate / 5 * frameBytes;
    ASSERT_GT(endBytes, d.rate * frameBytes);
    EXPECT_NEAR(rms(d.firstChannel.mid(endBytes - d.rate * frameBytes, d.rate * frameBytes)), 0.354,
                0.035);
}

// The sound server moves a recording whose source goes away onto its default source, so the
// capture itself never ends: the recording stops on the server's news that the chosen source is
// gone, says so, and saves what it had.
TEST_F(RecorderPulseTest, AChosenSourceThatGoesAwayWhileRecordingStopsItWithAMessage) {
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"),
                {QStringLiteral("load-module"), QStringLiteral("module-null-source"),
                 QStringLiteral("source_name=zv_extra")});
    ASSERT_TRUE(pactl.waitForFinished(10000));
    const QString module = QString::fromLatin1(pactl.readAllStandardOutput().trimmed());
    ASSERT_FALSE(module.isEmpty()) << pactl.readAllStandardError().toStdString();
    FrmRecorder window(boxes_, settings(), app_, platform::makePulseCaptureServer(5000), {});
    window.load();
    window.show();
    const int extra = window.cboDev()->findText(QStringLiteral("Null Input"));
    ASSERT_GE(extra, 0);
    window.cboDev()->setCurrentIndex(extra);
    Q_EMIT window.cboDev()->activated(extra);
    window.cmdDo()->click();
    ASSERT_TRUE(window.recording());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.elapsedMs() >= 500; }, 10000));
    ASSERT_EQ(QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("unload-module"), module}),
              0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.recording(); }, 10000))
        << "still recording after its source went away";
    ASSERT_FALSE(boxes_.shown().empty());
    EXPECT_EQ(boxes_.shown()[0].text,
              QStringLiteral("The recording stopped: the device \"Null Input\" is no longer there."
                             "\r\n\r\nWhat was recorded up to then is saved as an MP3 File."));
    EXPECT_EQ(window.cmdDo()->text(), QStringLiteral("Start Recording"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.saving(); }, 60000));
}

}  // namespace
