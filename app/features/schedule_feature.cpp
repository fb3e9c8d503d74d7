#include "app/features/schedule_feature.h"

#include "app/main_menu.h"
#include "platform/notify/desktop_notifications.h"
#include "platform/player/mpv_session.h"
#include "platform/ui/error.h"
#include "platform/ui/message_box.h"
#include "schedule/Alarm.h"
#include "schedule/AlarmStore.h"
#include "schedule/Clock.h"
#include "schedule/Fade.h"
#include "schedule/PlanStore.h"
#include "schedule/Scheduler.h"
#include "schedule/SleepTimer.h"
#include "schedule/window/TimerWidgets.h"
#include "songs/songs_controller.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <optional>

namespace app {

namespace {

// How long a scheduled recording waits for its station to sound before it gives up.
constexpr int kTuneInSecs = 30;

}  // namespace

class ScheduleFeature::Fade final : public schedule::Fader {
  public:
    explicit Fade(std::function<void(double)> set) : set_(std::move(set)) {}
    void setFade(double factor) override { set_(factor); }

  private:
    std::function<void(double)> set_;
};

// Runs a plan with the player: tunes in, records once the station sounds (to MP3 through the
// Record button's action, or its songs through Record Songs), stops and names what was made. The
// Record button's action waits inside until the recording stops, so it is started from a queued
// call and the scheduler goes on being polled meanwhile.
class ScheduleFeature::Recorder final : public schedule::ScheduledRecorder {
  public:
    Recorder(ScheduleFeature& f) : f_(f) {}

    bool manualRecordingRunning() const override {
        return f_.radio_.recording() && !recordingOurs_;
    }

    bool startScheduled(const schedule::Plan& plan, const QDateTime&) override {
        if (plan.kind == schedule::Kind::Songs && !f_.songs_) {
            f_.tell(QStringLiteral("The scheduled recording of %1 could not start: songs cannot "
                                   "be recorded.")
                        .arg(plan.station));
            return false;
        }
        f_.radio_.status(
            QStringLiteral("Tuning in to %1 for a scheduled recording.").arg(plan.station));
        f_.radio_.stop();
        f_.radio_.playStream(plan.station, plan.url);
        pending_ = plan;
        tuningSince_ = QDateTime::currentDateTime();
        return true;
    }

    void stopScheduled(const schedule::Plan& plan) override {
        pending_.reset();
        if (songsOurs_) {
            stopSongs(plan);
            return;
        }
        if (!recordingOurs_) {
            return;
        }
        if (f_.radio_.recording()) {
            f_.radio_.stopRecording();
        }
        recordingOurs_ = false;
        f_.radio_.setUnattended(false);
        const QString mp3 = f_.radio_.lastMp3();
        f_.radio_.stop();
        f_.tell(mp3.isEmpty()
                    ? QStringLiteral("The scheduled recording of %1 ended; no MP3 file was made.")
                          .arg(plan.station)
                    : QStringLiteral("Recorded %1: %2")
                          .arg(plan.station, QDir::toNativeSeparators(mp3)));
    }

    void tell(const QString& text) override { f_.tell(text); }

    // Starts recording once the station sounds; gives up after a while.
    void poll() {
        if (!pending_) {
            return;
        }
        const bool songs = pending_->kind == schedule::Kind::Songs;
        if (f_.radio_.soundReady() && (!songs || f_.songs_->isPlaying())) {
            const schedule::Plan plan = *pending_;
            pending_.reset();
            if (songs) {
                startSongs(plan);
                return;
            }
            recordingOurs_ = true;
            f_.radio_.setUnattended(true);
            f_.radio_.status(QStringLiteral("Recording %1 as scheduled.").arg(plan.station));
            QTimer::singleShot(0, &f_, [this] { f_.radio_.record(); });
        } else if (tuningSince_.secsTo(QDateTime::currentDateTime()) > kTuneInSecs) {
            f_.tell(QStringLiteral("The scheduled recording of %1 could not start: the station "
                                   "did not play.")
                        .arg(pending_->station));
            pending_.reset();
        }
    }

  private:
    void startSongs(const schedule::Plan& plan) {
        songsOurs_ = true;
        songsBefore_ = f_.songs_->recordSongsFor(plan.station);
        saved_ = 0;
        savedFolder_.clear();
        savedConnection_ = QObject::connect(
            f_.songs_, &songs::SongsController::songSaved, &f_,
            [this](const songs::SavedSong& song) {
                ++saved_;
                // Short pieces go to a folder of their own inside the station's.
                const QString folder = QFileInfo(song.path).absolutePath();
                savedFolder_ = song.isShort ? QFileInfo(folder).absolutePath() : folder;
            });
        f_.songs_->setRecordSongs(true);
        f_.radio_.status(
            QStringLiteral("Recording the songs of %1 as scheduled.").arg(plan.station));
    }

    // Stopping keeps the song under way as an incomplete one, as the Stop button does; Record
    // Songs then goes back to what the user had for the station.
    void stopSongs(const schedule::Plan& plan) {
        songsOurs_ = false;
        f_.radio_.stop();
        QObject::disconnect(savedConnection_);
        f_.songs_->setRecordSongsFor(plan.station, songsBefore_);
        const int saved = saved_;
        f_.tell(saved == 0
                    ? QStringLiteral("The scheduled recording of the songs of %1 ended; no song "
                                     "was saved.")
                          .arg(plan.station)
                    : QStringLiteral("Recorded the songs of %1: %2 saved in %3")
                          .arg(plan.station)
                          .arg(saved == 1 ? QStringLiteral("1 song")
                                          : QStringLiteral("%1 songs").arg(saved))
                          .arg(QDir::toNativeSeparators(savedFolder_)));
    }

    ScheduleFeature& f_;
    std::optional<schedule::Plan> pending_;
    QDateTime tuningSince_;
    bool recordingOurs_ = false;
    bool songsOurs_ = false;
    bool songsBefore_ = false;
    int saved_ = 0;
    QString savedFolder_;
    QMetaObject::Connection savedConnection_;
};

// The alarm's station, or its own sound played in a loop by a player of its own.
class ScheduleFeature::AlarmSound final : public schedule::AlarmPlayer {
  public:
    AlarmSound(ScheduleFeature& f) : f_(f) {}

    void playStation(const QString& name, const QString& url) override {
        f_.radio_.playStream(name, url);
    }
    bool stationSounding() const override { return f_.radio_.soundReady(); }
    void playAlarmSound() override {
        try {
            auto options = platform::MpvSession::safeDefaults();
            options.emplace_back(QStringLiteral("vid"), QStringLiteral("no"));
            options.emplace_back(QStringLiteral("vo"), QStringLiteral("null"));
            options.emplace_back(QStringLiteral("loop-file"), QStringLiteral("inf"));
            sound_ = std::make_unique<platform::MpvSession>(options);
            sound_->command(
                {QStringLiteral("loadfile"), f_.appFolder_ + QStringLiteral("/Alarm.mp3")});
        } catch (const platform::Error& e) {
            f_.tell(e.description());
        }
    }
    void stopAll() override {
        sound_.reset();
        f_.radio_.stop();
    }
    void tell(const QString& text) override { f_.tell(text); }

  private:
    ScheduleFeature& f_;
    std::unique_ptr<platform::MpvSession> sound_;
};

ScheduleFeature::ScheduleFeature(MainMenu& menu, QWidget& window, Radio radio,
                                 platform::MessageBoxes& boxes, platform::SettingsStore& settings,
                                 QString appFolder, QString executable,
                                 std::unique_ptr<platform::Notifications> notices,
                                 schedule::Clock* clock, QObject* parent)
    : QObject(parent),
      parentWindow_(window),
      radio_(std::move(radio)),
      boxes_(boxes),
      settings_(settings),
      appFolder_(std::move(appFolder)),
      executable_(std::move(executable)),
      notices_(std::move(notices)),
      ownClock_(clock ? nullptr : std::make_unique<schedule::SystemClock>()),
      clock_(clock ? *clock : *ownClock_),
      store_(std::make_unique<schedule::PlanStore>(
          settings,
          [this](const QString& name, const QString& url) {
              const auto stations = radio_.stations();
              return stations.contains(schedule::StationChoice{name, url});
          })),
      fade_(std::make_unique<Fade>([this](double f) { radio_.setFade(f); })),
      recorder_(std::make_unique<Recorder>(*this)),
      alarmSound_(std::make_unique<AlarmSound>(*this)),
      scheduler_(std::make_unique<schedule::Scheduler>(clock_, *recorder_)),
      sleep_(std::make_unique<schedule::SleepTimer>(
          clock_, *fade_, [this] { radio_.stop(); }, [this] { return scheduler_->recording(); })),
      alarm_(std::make_unique<schedule::Alarm>(clock_, *fade_, *alarmSound_)) {
    scheduleEntry_ =
        menu.addFeature(QStringLiteral("Schedule..."), [this] { openScheduleWindow(); });
    sleepMenu_ = new schedule::SleepTimerMenu(*sleep_, &window);
    sleepEntry_ = menu.addFeature(sleepMenu_->title(), [] {});
    sleepEntry_->setMenu(sleepMenu_);
    connect(sleepMenu_, &schedule::SleepTimerMenu::titleChanged, this,
            [this](const QString& title) { sleepEntry_->setText(title); });
    connect(sleep_.get(), &schedule::SleepTimer::waitingForRecording, this, [this] {
        tell(QStringLiteral("The sleep timer waits for the scheduled recording to end."));
    });
    alarmEntry_ = menu.addFeature(QStringLiteral("Wake-up Alarm..."), [this] {
        schedule::AlarmDialog dialog(&parentWindow_, radio_.stations(), alarm_->setting());
        dialog.setPalette(palette_ ? palette_() : parentWindow_.palette());
        if (dialog.exec() != QDialog::Accepted) {
            return;
        }
        try {
            saveAlarmSetting(settings_, dialog.setting());
        } catch (const platform::Error& e) {
            boxes_.show(e.description(), platform::MsgExclamation, QStringLiteral("Wake-up Alarm"));
        }
        alarm_->setSetting(dialog.setting());
    });
    snooze_ =
        menu.addFeature(QStringLiteral("Snooze Alarm (10 minutes)"), [this] { alarm_->snooze(); });
    stopAlarm_ = menu.addFeature(QStringLiteral("Stop Alarm"), [this] { alarm_->stop(); });
    snooze_->setVisible(false);
    stopAlarm_->setVisible(false);
    connect(alarm_.get(), &schedule::Alarm::ringingChanged, this, [this](bool ringing) {
        snooze_->setVisible(ringing);
        stopAlarm_->setVisible(ringing);
        if (ringing) {
            tell(QStringLiteral("Wake-up alarm: %1").arg(alarm_->setting().station));
        }
    });
    connect(scheduler_.get(), &schedule::Scheduler::plansChanged, this, [this] {
        try {
            QList<schedule::Plan> plans = scheduler_->plans();
            // Plans that cannot run are kept in the store as the user left them.
            QList<schedule::StoredPlan> stored = store_->load();
            for (schedule::StoredPlan& s : stored) {
                for (const schedule::Plan& p : plans) {
                    if (p.id == s.plan.id) {
                        s.plan = p;
                    }
                }
            }
            QList<schedule::Plan> all;
            for (const schedule::StoredPlan& s : stored) {
                all.append(s.plan);
            }
            store_->save(all);
        } catch (const platform::Error&) {
            // The marks are written again at the next change; nothing is run twice meanwhile.
        }
    });

    alarm_->setSetting(schedule::loadAlarmSetting(settings_));
    // Plans are checked against the station list: before it is loaded, each would be an unknown
    // station. Its owner calls reloadPlans() when the list changes.
    if (!radio_.stations().isEmpty()) {
        reloadPlans();
    }
    connect(&timer_, &QTimer::timeout, this, &ScheduleFeature::poll);
    timer_.start(1000);
}

ScheduleFeature::~ScheduleFeature() = default;

void ScheduleFeature::reloadPlans() {
    scheduler_->setPlans(schedule::PlanStore::runnable(store_->load()));
}

void ScheduleFeature::tell(const QString& text) {
    radio_.status(text);
    if (!notices_) {
        return;
    }
    if (!alarm_ || !alarm_->ringing()) {
        notices_->notify(QStringLiteral("Zorvita"), text);
        return;
    }
    // Each notice replaces the one before: while the alarm rings, every one carries its buttons.
    notices_->notifyWithActions(QStringLiteral("Zorvita"), text,
                                {{QStringLiteral("snooze"), QStringLiteral("Snooze 10 minutes")},
                                 {QStringLiteral("stop"), QStringLiteral("Stop")}},
                                [this](const QString& key) {
                                    if (key == QLatin1String("snooze")) {
                                        alarm_->snooze();
                                    } else if (key == QLatin1String("stop")) {
                                        alarm_->stop();
                                    }
                                });
}

void ScheduleFeature::offerSongs(songs::SongsController& songs) {
    songs_ = &songs;
}

QString ScheduleFeature::trayTip() const {
    // To the minute, so the tip changes once a minute rather than every second.
    const auto minutes = [](qint64 secs) { return (secs + 59) / 60; };
    QStringList lines;
    if (sleep_->active()) {
        lines << QStringLiteral("Sleep timer: %1 min left").arg(minutes(sleep_->secondsLeft()));
    }
    if (const auto plan = scheduler_->activePlan()) {
        lines << QStringLiteral("Scheduled recording: %1 min left")
                     .arg(minutes(
                         std::max<qint64>(0, clock_.now().secsTo(scheduler_->activeEnd()))));
    }
    return lines.join(QLatin1Char('\n'));
}

void ScheduleFeature::openScheduleWindow() {
    if (!window_) {
        window_ = new schedule::ScheduleWindow(
            schedule::ScheduleWindow::Services{boxes_, *store_, radio_.stations,
                                               [this] { return clock_.now(); }, songs_ != nullptr,
                                               executable_},
            &parentWindow_);
        window_->setAttribute(Qt::WA_DeleteOnClose);
        connect(window_, &schedule::ScheduleWindow::plansSaved, this,
                [this](const QList<schedule::Plan>& plans) { scheduler_->setPlans(plans); });
    }
    window_->setPalette(palette_ ? palette_() : parentWindow_.palette());
    window_->reload();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void ScheduleFeature::poll() {
    scheduler_->poll();
    recorder_->poll();
    sleep_->poll();
    alarm_->poll();
    if (const QString tip = trayTip(); tip != trayTip_) {
        trayTip_ = tip;
        Q_EMIT trayTipChanged(tip);
    }
    // Ten times a second while a fade runs, so it is smooth; once a second otherwise.
    timer_.setInterval(sleep_->fading() || alarm_->fading() ? 100 : 1000);
}

}  // namespace app
