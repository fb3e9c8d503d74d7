#pragma once

#include <QDateTime>
#include <QObject>
#include <QTime>

#include <functional>

namespace schedule {

class Clock;
class Fader;

// Stops the player after a while, fading its last 30 seconds out. It never stops a scheduled
// recording: when one runs at the end, the timer says so once and waits for it.
class SleepTimer final : public QObject {
    Q_OBJECT
  public:
    static constexpr int kFadeSecs = 30;

    // stopPlayer ends playing; scheduledRecording says whether a scheduled recording runs.
    SleepTimer(Clock& clock, Fader& fader, std::function<void()> stopPlayer,
               std::function<bool()> scheduledRecording, QObject* parent = nullptr);

    void startMinutes(int minutes);
    // Stops at the next time of day `at` (today, or tomorrow when it has passed).
    void startUntil(const QTime& at);
    // Cancels, bringing the sound back to the user's level at once.
    void cancel();

    bool active() const { return end_.isValid(); }
    // While fading, the owner polls often enough for a smooth curve.
    bool fading() const;
    qint64 secondsLeft() const;
    QDateTime end() const { return end_; }

    void poll();

  Q_SIGNALS:
    // Started, cancelled or ended: the tray tip and the menu show the time left.
    void changed();
    // The user is told (once per wait) that a scheduled recording keeps the player on.
    void waitingForRecording();

  private:
    void finish();

    Clock& clock_;
    Fader& fader_;
    std::function<void()> stopPlayer_;
    std::function<bool()> scheduledRecording_;
    QDateTime end_;
    bool toldWaiting_ = false;
};

}  // namespace schedule
