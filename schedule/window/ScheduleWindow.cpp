#include "schedule/window/ScheduleWindow.h"

#include "platform/ui/error.h"
#include "platform/ui/message_box.h"
#include "schedule/Autostart.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace schedule {

namespace {

const QString kCaption = QStringLiteral("Schedule");

QString repeatText(const Plan& plan) {
    if (!plan.repeats()) {
        return QStringLiteral("Once");
    }
    if (plan.weekdays == 0x7f) {
        return QStringLiteral("Every day");
    }
    QStringList days;
    for (int d = 0; d < 7; ++d) {
        if (plan.weekdays & (1 << d)) {
            days << QLocale::c().dayName(d + 1, QLocale::ShortFormat);
        }
    }
    return days.join(QLatin1Char(' '));
}

}  // namespace

PlanDialog::PlanDialog(QWidget* parent, platform::MessageBoxes& boxes,
                       QList<StationChoice> stations, QList<Plan> others, bool songsOffered,
                       Plan plan, std::function<QDateTime()> now)
    : QDialog(parent),
      boxes_(boxes),
      stations_(std::move(stations)),
      others_(std::move(others)),
      plan_(std::move(plan)),
      now_(std::move(now)),
      station_(new QComboBox(this)),
      date_(new QDateEdit(this)),
      time_(new QTimeEdit(this)),
      minutes_(new QSpinBox(this)),
      kind_(new QComboBox(this)) {
    setWindowTitle(plan_.id.isEmpty() ? QStringLiteral("Add a Recording")
                                      : QStringLiteral("Edit the Recording"));
    for (const StationChoice& s : stations_) {
        station_->addItem(s.first, s.second);
    }
    const int known = station_->findData(plan_.url);
    if (known >= 0) {
        station_->setCurrentIndex(known);
    } else if (!plan_.station.isEmpty()) {
        // A plan's station that left the list stays visible so the user sees what it was.
        station_->addItem(plan_.station, plan_.url);
        station_->setCurrentIndex(station_->count() - 1);
    }
    const QDateTime start = now_().addSecs(60 * 60);
    date_->setCalendarPopup(true);
    date_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    date_->setDate(plan_.date.isValid() ? plan_.date : start.date());
    time_->setDisplayFormat(QStringLiteral("HH:mm"));
    time_->setTime(plan_.time.isValid() ? plan_.time : QTime(start.time().hour(), 0));
    // 0 is offered so that the refusal can say why, rather than the box silently holding 1.
    minutes_->setRange(0, 24 * 60 + 1);
    minutes_->setSuffix(QStringLiteral(" min"));
    minutes_->setValue(plan_.durationSecs > 0 ? plan_.durationSecs / 60 : 60);
    kind_->addItem(QStringLiteral("Recording to MP3"), int(Kind::Mp3));
    if (songsOffered) {
        kind_->addItem(QStringLiteral("Songs"), int(Kind::Songs));
    }
    kind_->setCurrentIndex(std::max(0, kind_->findData(int(plan_.kind))));

    auto* days = new QHBoxLayout;
    for (int d = 0; d < 7; ++d) {
        auto* box = new QCheckBox(QLocale::c().dayName(d + 1, QLocale::ShortFormat), this);
        box->setChecked(plan_.weekdays & (1 << d));
        weekdays_.append(box);
        days->addWidget(box);
    }
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Station:"), station_);
    form->addRow(QStringLiteral("Date:"), date_);
    form->addRow(QStringLiteral("Start:"), time_);
    form->addRow(QStringLiteral("Duration:"), minutes_);
    form->addRow(QStringLiteral("Repeat on:"), days);
    form->addRow(QStringLiteral("Record:"), kind_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &PlanDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PlanDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

Plan PlanDialog::plan() const {
    Plan p = plan_;
    p.station = station_->currentText();
    p.url = station_->currentData().toString();
    p.date = date_->date();
    p.time = time_->time();
    p.durationSecs = minutes_->value() * 60;
    p.weekdays = 0;
    for (int d = 0; d < weekdays_.size(); ++d) {
        if (weekdays_[d]->isChecked()) {
            p.weekdays |= 1 << d;
        }
    }
    p.kind = Kind(kind_->currentData().toInt());
    return p;
}

void PlanDialog::accept() {
    const Plan p = plan();
    const QDateTime now = now_();
    QString error = validationError(p, now);
    if (error.isEmpty()) {
        if (const auto other = clashingPlan(p, others_, now)) {
            error =
                QStringLiteral("This recording overlaps another one: %1.").arg(describe(*other));
        }
    }
    if (!error.isEmpty()) {
        boxes_.show(error, platform::MsgExclamation, kCaption);
        return;
    }
    QDialog::accept();
}

ScheduleWindow::ScheduleWindow(Services services, QWidget* parent)
    : QWidget(parent, Qt::Window),
      s_(std::move(services)),
      list_(new QTreeWidget(this)),
      add_(new QPushButton(QStringLiteral("Add..."), this)),
      edit_(new QPushButton(QStringLiteral("Edit..."), this)),
      delete_(new QPushButton(QStringLiteral("Delete"), this)),
      autostart_(new QCheckBox(
          QStringLiteral("Start with the desktop, in the notification area, so that scheduled "
                         "recordings run after login"),
          this)) {
    setWindowTitle(kCaption);
    list_->setHeaderLabels({QStringLiteral("Station"), QStringLiteral("Start"),
                            QStringLiteral("Duration"), QStringLiteral("Repeat"),
                            QStringLiteral("Record"), QStringLiteral("State")});
    list_->setRootIsDecorated(false);
    list_->setAllColumnsShowFocus(true);
    list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add_);
    buttons->addWidget(edit_);
    buttons->addWidget(delete_);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addLayout(buttons);
    layout->addWidget(autostart_);
    resize(640, 320);

    connect(add_, &QPushButton::clicked, this, [this] { addPlan(); });
    connect(edit_, &QPushButton::clicked, this, [this] { editPlan(); });
    connect(delete_, &QPushButton::clicked, this, &ScheduleWindow::deletePlan);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { editPlan(); });
    autostart_->setChecked(autostartEnabled());
    connect(autostart_, &QCheckBox::toggled, this, [this](bool on) {
        const QString error = setAutostart(on, s_.executable);
        if (!error.isEmpty()) {
            s_.boxes.show(error, platform::MsgExclamation, kCaption);
            const QSignalBlocker block(autostart_);
            autostart_->setChecked(autostartEnabled());
        }
    });
    reload();
}

void ScheduleWindow::reload() {
    stored_ = s_.store.load();
    list_->clear();
    for (const StoredPlan& s : stored_) {
        const Plan& p = s.plan;
        auto* item = new QTreeWidgetItem(list_);
        item->setText(0, p.station);
        item->setText(1,
                      (p.repeats() ? QString() : p.date.toString(QStringLiteral("yyyy-MM-dd "))) +
                          p.time.toString(QStringLiteral("HH:mm")));
        item->setText(2, QStringLiteral("%1 min").arg(p.durationSecs / 60));
        item->setText(3, repeatText(p));
        item->setText(4, p.kind == Kind::Songs ? QStringLiteral("Songs") : QStringLiteral("MP3"));
        if (!s.invalidReason.isEmpty()) {
            item->setText(5, QStringLiteral("invalid: ") + s.invalidReason);
            for (int c = 0; c < list_->columnCount(); ++c) {
                item->setForeground(c, palette().brush(QPalette::Disabled, QPalette::Text));
            }
        } else if (const auto next = nextOccurrence(p, s_.now())) {
            item->setText(5, QStringLiteral("next ") +
                                 next->start.toString(QStringLiteral("ddd yyyy-MM-dd HH:mm")));
        } else {
            item->setText(5, QStringLiteral("done"));
        }
    }
    const bool any = !stored_.isEmpty();
    edit_->setEnabled(any);
    delete_->setEnabled(any);
    if (any && !list_->currentItem()) {
        list_->setCurrentItem(list_->topLevelItem(0));
    }
}

bool ScheduleWindow::save(QList<StoredPlan> stored) {
    // Plans that cannot run are kept as they are, so a hand edit is never lost by the window.
    QList<Plan> plans;
    for (const StoredPlan& s : stored) {
        plans.append(s.plan);
    }
    try {
        s_.store.save(plans);
    } catch (const platform::Error& e) {
        s_.boxes.show(e.description(), platform::MsgExclamation, kCaption);
        return false;
    }
    reload();
    Q_EMIT plansSaved(PlanStore::runnable(stored_));
    return true;
}

void ScheduleWindow::runDialog(Plan plan, int index,
                               const std::function<void(PlanDialog&)>& drive) {
    QList<Plan> others;
    for (int i = 0; i < stored_.size(); ++i) {
        if (i != index && stored_[i].invalidReason.isEmpty()) {
            others.append(stored_[i].plan);
        }
    }
    PlanDialog dialog(this, s_.boxes, s_.stations(), others, s_.songsOffered, std::move(plan),
                      s_.now);
    const bool accepted = drive ? (drive(dialog), dialog.result() == QDialog::Accepted)
                                : dialog.exec() == QDialog::Accepted;
    if (!accepted) {
        return;
    }
    Plan result = dialog.plan();
    // Only occurrences from now on count: an edited plan starts afresh.
    result.handledUntil = s_.now();
    QList<StoredPlan> stored = stored_;
    if (index >= 0) {
        stored[index] = StoredPlan{result, {}};
    } else {
        stored.append(StoredPlan{result, {}});
    }
    save(stored);
}

void ScheduleWindow::addPlan(const std::function<void(PlanDialog&)>& drive) {
    runDialog(Plan{}, -1, drive);
}

void ScheduleWindow::editPlan(const std::function<void(PlanDialog&)>& drive) {
    const int index = list_->indexOfTopLevelItem(list_->currentItem());
    if (index < 0 || index >= stored_.size()) {
        return;
    }
    runDialog(stored_[index].plan, index, drive);
}

void ScheduleWindow::deletePlan() {
    const int index = list_->indexOfTopLevelItem(list_->currentItem());
    if (index < 0 || index >= stored_.size()) {
        return;
    }
    if (s_.boxes.show(
            QStringLiteral("Delete the recording of %1?").arg(describe(stored_[index].plan)),
            platform::MsgYesNo + platform::MsgQuestion, kCaption) != platform::MsgAnswer::Yes) {
        return;
    }
    QList<StoredPlan> stored = stored_;
    stored.removeAt(index);
    save(stored);
}

}  // namespace schedule
