#pragma once

#include "schedule/window/ScheduleWindow.h"

#include <QList>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QAction;
class QWidget;

namespace platform {
class MessageBoxes;
class MpvSession;
class Notifications;
class SettingsStore;
}  // namespace platform

namespace schedule {
class Alarm;
class Clock;
class PlanStore;
class Scheduler;
class SleepTimer;
class SleepTimerMenu;
}  // namespace schedule

namespace songs {
class SongsController;
}

namespace app {

class MainMenu;

// Scheduled recordings, the sleep timer and the wake-up alarm in the main menu ("Schedule...",
// "Sleep Timer", "Wake-up Alarm..."), run by the wall clock while the program runs, minimised or
// not.
class ScheduleFeature final : public QObject {
    Q_OBJECT
  public:
    // What the feature does with the player, in the player's own terms.
    struct Radio {
        std::function<QList<schedule::StationChoice>()> stations;
        std::function<void(const QString& name, const QString& url)> playStream;
        std::function<void()> stop;
        // The player's sound is there to be recorded (it plays and its stream is at the server).
        std::function<bool()> soundReady;
        std::function<bool()> recording;
        // The Record button's action; it may wait inside until the recording stops.
        std::function<void()> record;
        std::function<void()> stopRecording;
        // Scheduled recordings are made without asking to listen; the MP3 of the last stop.
        std::function<void(bool)> setUnattended;
        std::function<QString()> lastMp3;
        std::function<void(const QString&)> status;
        // Fades the player's sound (1 the user's level) without moving the volume control.
        std::function<void(double)> setFade;
    };

    // Without a clock, the wall clock.
    ScheduleFeature(MainMenu& menu, QWidget& window, Radio radio, platform::MessageBoxes& boxes,
                    platform::SettingsStore& settings, QString appFolder, QString executable,
                    std::unique_ptr<platform::Notifications> notices,
                    schedule::Clock* clock = nullptr, QObject* parent = nullptr);
    ~ScheduleFeature() override;

    // Offers the "songs" kind of scheduled recording: Record Songs for the plan's duration.
    void offerSongs(songs::SongsController& songs);
    // Reads the plans again (the station list they are checked against has changed).
    void reloadPlans();
    // The lines the tray's tip adds: the sleep timer's time left and that of a scheduled
    // recording, to the minute; empty when neither runs.
    QString trayTip() const;
    // The colours of the feature's windows (the window's own palette until set).
    void setWindowPalette(std::function<QPalette()> palette) { palette_ = std::move(palette); }

    schedule::Scheduler& scheduler() { return *scheduler_; }
    schedule::SleepTimer& sleepTimer() { return *sleep_; }
    schedule::Alarm& alarm() { return *alarm_; }
    QAction* scheduleEntry() const { return scheduleEntry_; }
    QAction* sleepEntry() const { return sleepEntry_; }
    QAction* alarmEntry() const { return alarmEntry_; }
    // The Schedule window, made when first opened.
    schedule::ScheduleWindow* scheduleWindow() const { return window_; }
    void openScheduleWindow();
    // Checks the clock now; a timer does it every second (ten times a second while fading).
    void poll();

  Q_SIGNALS:
    void trayTipChanged(const QString& tip);

  private:
    class Recorder;
    class AlarmSound;
    class Fade;
    void tell(const QString& text);

    QWidget& parentWindow_;
    std::function<QPalette()> palette_;
    Radio radio_;
    platform::MessageBoxes& boxes_;
    platform::SettingsStore& settings_;
    QString appFolder_;
    QString executable_;
    std::unique_ptr<platform::Notifications> notices_;
    std::unique_ptr<schedule::Clock> ownClock_;
    schedule::Clock& clock_;
    songs::SongsController* songs_ = nullptr;
    QString trayTip_;
    std::unique_ptr<schedule::PlanStore> store_;
    std::unique_ptr<Fade> fade_;
    std::unique_ptr<Recorder> recorder_;
    std::unique_ptr<AlarmSound> alarmSound_;
    std::unique_ptr<schedule::Scheduler> scheduler_;
    std::unique_ptr<schedule::SleepTimer> sleep_;
    std::unique_ptr<schedule::Alarm> alarm_;
    schedule::SleepTimerMenu* sleepMenu_ = nullptr;
    QPointer<schedule::ScheduleWindow> window_;
    QAction* scheduleEntry_ = nullptr;
    QAction* sleepEntry_ = nullptr;
    QAction* alarmEntry_ = nullptr;
    QAction* snooze_ = nullptr;
    QAction* stopAlarm_ = nullptr;
    QTimer timer_;
};

}  // namespace app
