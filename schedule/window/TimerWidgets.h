#pragma once

#include "schedule/Alarm.h"
#include "schedule/window/ScheduleWindow.h"

#include <QDialog>
#include <QMenu>

class QCheckBox;
class QComboBox;
class QTimeEdit;

namespace schedule {

class SleepTimer;

// The sleep timer's submenu: 15 to 90 minutes, a chosen time, and cancel with the time left.
class SleepTimerMenu final : public QMenu {
    Q_OBJECT
  public:
    SleepTimerMenu(SleepTimer& timer, QWidget* parent = nullptr);
    // "Sleep Timer" or "Sleep Timer (12:34 left)": the main menu's entry shows it.
    QString title() const;
    // Asks for the time of day to stop at; tests answer through `choose`.
    void chooseTime(const std::function<bool(QTimeEdit&)>& choose = {});

  Q_SIGNALS:
    void titleChanged(const QString& title);

  private:
    void update();

    SleepTimer& timer_;
    QAction* cancel_;
};

// Sets the wake-up alarm: on or off, time, weekdays, station.
class AlarmDialog final : public QDialog {
    Q_OBJECT
  public:
    AlarmDialog(QWidget* parent, QList<StationChoice> stations, const AlarmSetting& setting);
    AlarmSetting setting() const;

    QCheckBox* enabled() const { return enabled_; }
    QTimeEdit* time() const { return time_; }
    QComboBox* station() const { return station_; }
    QCheckBox* weekday(int index) const { return weekdays_.at(index); }

  private:
    QCheckBox* enabled_;
    QTimeEdit* time_;
    QComboBox* station_;
    QList<QCheckBox*> weekdays_;
};

// "12:34" or "1:02:03".
QString timeLeftText(qint64 seconds);

}  // namespace schedule
