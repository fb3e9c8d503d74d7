#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTime>

namespace schedule {

class Clock;
class Fader;

// What the alarm asks of the player.
class AlarmPlayer {
  public:
    virtual ~AlarmPlayer() = default;
    virtual void playStation(const QString& name, const QString& url) = 0;
    // The station is really sounding (not connecting, not failed).
    virtual bool stationSounding() const = 0;
    // The built-in alarm sound, played until the alarm is stopped or snoozed.
    virtual void playAlarmSound() = 0;
    // Ends the station and the alarm sound.
    virtual void stopAll() = 0;
    virtual void tell(const QString& text) = 0;
};

struct AlarmSetting {
    bool enabled = false;
    QTime time;
    int weekdays = 0;  // bit 0 Monday ... bit 6 Sunday; 0 every day
    QString station;
    QString url;
};

// The wake-up alarm: at its time the station plays, rising from silence to the user's level over
// a minute; a station that does not sound within 15 s is replaced by the built-in alarm sound, so
// the alarm never stays silent.
class Alarm final : public QObject {
    Q_OBJECT
  public:
    static constexpr int kRiseSecs = 60;
    static constexpr int kFallbackAfterSecs = 15;
    static constexpr int kSnoozeSecs = 10 * 60;
    // A ring that falls while the machine sleeps still rings when it wakes within this time.
    static constexpr int kLateRingSecs = 30 * 60;

    Alarm(Clock& clock, Fader& fader, AlarmPlayer& player, QObject* parent = nullptr);

    void setSetting(const AlarmSetting& setting);
    const AlarmSetting& setting() const { return setting_; }
    QDateTime nextRing() const { return nextRing_; }

    bool ringing() const { return ringStart_.isValid(); }
    bool fading() const;
    bool playingFallback() const { return fallback_; }

    void snooze();
    void stop();
    void poll();

  Q_SIGNALS:
    void ringingChanged(bool ringing);

  private:
    QDateTime ringAfter(const QDateTime& after) const;
    void ring(const QDateTime& now);
    void endRinging();

    Clock& clock_;
    Fader& fader_;
    AlarmPlayer& player_;
    AlarmSetting setting_;
    QDateTime nextRing_;
    QDateTime ringStart_;
    bool fallback_ = false;
};

}  // namespace schedule
