#pragma once

#include "platform/mci/mci.h"
#include "tests/recording/wav_files.h"

#include <QStringList>

namespace testing_support {

// The wave-audio device as the recorder drives it: "save" writes a short 1 kHz recording.
class FakeRecorderMci final : public platform::Mci {
  public:
    unsigned long mciSendString(const QString& command, QString* reply) override {
        sent.append(command);
        if (reply != nullptr) {
            reply->clear();
        }
        QStringList words;
        platform::splitMciCommand(command, &words);
        if (words.value(0) == QLatin1String("status") &&
            words.value(2) == QLatin1String("length") && lengthsBeforeLoss >= 0 &&
            lengthsBeforeLoss-- == 0) {
            lost = true;
        }
        if (lost && (words.value(0) == QLatin1String("status") ||
                     words.value(0) == QLatin1String("stop"))) {
            return platform::MciErrSoundServerLost;
        }
        if (words.value(0) == QLatin1String("save") && failSave) {
            return 286;
        }
        if (words.value(0) == QLatin1String("save") && !keptOnFailedSave.isEmpty()) {
            writeFile(keptOnFailedSave,
                      waveFile({riffChunk("fmt ", pcmFormat(2, 44100, 16)),
                                riffChunk("data", toneFrames(44100, 4410, 1000.0))}));
            if (reply != nullptr) {
                *reply = keptOnFailedSave;
            }
            return platform::MciErrFileNotSaved;
        }
        if (words.value(0) == QLatin1String("save") && words.size() >= 3) {
            writeFile(words[2], waveFile({riffChunk("fmt ", pcmFormat(2, 44100, 16)),
                                          riffChunk("data", toneFrames(44100, 44100, 1000.0))}));
        } else if (words.value(0) == QLatin1String("status") && reply != nullptr) {
            const QString what = words.value(2);
            *reply = what == QLatin1String("channels")        ? QStringLiteral("2")
                     : what == QLatin1String("bitspersample") ? QStringLiteral("16")
                     : what == QLatin1String("samplespersec") ? QStringLiteral("44100")
                                                              : QStringLiteral("1000");
        }
        return platform::MciOk;
    }
    QString mciGetErrorString(unsigned long) const override { return QStringLiteral("error"); }
    QStringList sent;
    bool failSave = false;
    // The status passes that answer before the capture ends by itself (-1: never).
    int lengthsBeforeLoss = -1;
    bool lost = false;
    // When set, "save" fails and keeps the sound in this file, as the device does.
    QString keptOnFailedSave;
};

}  // namespace testing_support
