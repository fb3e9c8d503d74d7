#include "schedule/window/TimerWidgets.h"

#include "schedule/SleepTimer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace schedule {

QString timeLeftText(qint64 seconds) {
    const qint64 h = seconds / 3600, m = (seconds % 3600) / 60, s = seconds % 60;
    if (h > 0) {
        return QStringLiteral("%1:%2:%3")
            .arg(h)
            .arg(m, 2, 10, QLatin1Char('0'))
            .arg(s, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

SleepTimerMenu::SleepTimerMenu(SleepTimer& timer, QWidget* parent)
    : QMenu(QStringLiteral("Sleep Timer"), parent), timer_(timer) {
    for (const int minutes : {15, 30, 45, 60, 90}) {
        addAction(QStringLiteral("%1 minutes").arg(minutes), this,
                  [this, minutes] { timer_.startMinutes(minutes); });
    }
    addAction(QStringLiteral("Until..."), this, [this] { chooseTime(); });
    addSeparator();
    cancel_ = addAction(QStringLiteral("Cancel Sleep Timer"), this, [this] { timer_.cancel(); });
    connect(&timer_, &SleepTimer::changed, this, &SleepTimerMenu::update);
    // The time left is shown to the second while the timer runs.
    auto* tick = new QTimer(this);
    tick->setInterval(1000);
    connect(tick, &QTimer::timeout, this, &SleepTimerMenu::update);
    connect(&timer_, &SleepTimer::changed, tick, [this, tick] {
        if (timer_.active()) {
            tick->start();
        } else {
            tick->stop();
        }
    });
    update();
}

QString SleepTimerMenu::title() const {
    if (!timer_.active()) {
        return QStringLiteral("Sleep Timer");
    }
    return QStringLiteral("Sleep Timer (%1 left)").arg(timeLeftText(timer_.secondsLeft()));
}

void SleepTimerMenu::update() {
    cancel_->setEnabled(timer_.active());
    cancel_->setText(
        timer_.active()
            ? QStringLiteral("Cancel Sleep Timer (%1 left)").arg(timeLeftText(timer_.secondsLeft()))
            : QStringLiteral("Cancel Sleep Timer"));
    Q_EMIT titleChanged(title());
}

void SleepTimerMenu::chooseTime(const std::function<bool(QTimeEdit&)>& choose) {
    QDialog dialog(parentWidget());
    dialog.setWindowTitle(QStringLiteral("Sleep Timer"));
    auto* edit = new QTimeEdit(QTime::currentTime().addSecs(3600), &dialog);
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* form = new QFormLayout(&dialog);
    form->addRow(QStringLiteral("Stop playing at:"), edit);
    form->addRow(buttons);
    const bool ok = choose ? choose(*edit) : dialog.exec() == QDialog::Accepted;
    if (ok) {
        timer_.startUntil(edit->time());
    }
}

AlarmDialog::AlarmDialog(QWidget* parent, QList<StationChoice> stations,
                         const AlarmSetting& setting)
    : QDialog(parent),
      enabled_(new QCheckBox(QStringLiteral("Wake me up"), this)),
      time_(new QTimeEdit(this)),
      station_(new QComboBox(this)) {
    setWindowTitle(QStringLiteral("Wake-up Alarm"));
    enabled_->setChecked(setting.enabled);
    time_->setDisplayFormat(QStringLiteral("HH:mm"));
    time_->setTime(setting.time.isValid() ? setting.time : QTime(7, 0));
    for (const StationChoice& s : stations) {
        station_->addItem(s.first, s.second);
    }
    const int index = station_->findData(setting.url);
    if (index >= 0) {
        station_->setCurrentIndex(index);
    }
    auto* days = new QHBoxLayout;
    for (int d = 0; d < 7; ++d) {
        auto* box = new QCheckBox(QLocale::c().dayName(d + 1, QLocale::ShortFormat), this);
        box->setChecked(setting.weekdays & (1 << d));
        weekdays_.append(box);
        days->addWidget(box);
    }
    auto* form = new QFormLayout;
    form->addRow(enabled_);
    form->addRow(QStringLiteral("Time:"), time_);
    form->addRow(QStringLiteral("On (none: every day):"), days);
    form->addRow(QStringLiteral("Station:"), station_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

AlarmSetting AlarmDialog::setting() const {
    AlarmSetting s;
    s.enabled = enabled_->isChecked() && station_->currentIndex() >= 0;
    s.time = time_->time();
    for (int d = 0; d < weekdays_.size(); ++d) {
        if (weekdays_[d]->isChecked()) {
            s.weekdays |= 1 << d;
        }
    }
    s.station = station_->currentText();
    s.url = station_->currentData().toString();
    return s;
}

}  // namespace schedule
