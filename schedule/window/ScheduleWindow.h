#pragma once

#include "schedule/Plan.h"
#include "schedule/PlanStore.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimeEdit;
class QTreeWidget;

namespace platform {
class MessageBoxes;
}

namespace schedule {

// A station the user can pick: its name and stream address.
using StationChoice = QPair<QString, QString>;

// Adds or edits one planned recording. OK checks the plan (duration, start, clashes with the
// other plans) and stays open with a message when it cannot be saved.
class PlanDialog final : public QDialog {
    Q_OBJECT
  public:
    PlanDialog(QWidget* parent, platform::MessageBoxes& boxes, QList<StationChoice> stations,
               QList<Plan> others, bool songsOffered, Plan plan, std::function<QDateTime()> now);

    Plan plan() const;
    void accept() override;

    QComboBox* station() const { return station_; }
    QDateEdit* date() const { return date_; }
    QTimeEdit* time() const { return time_; }
    QSpinBox* minutes() const { return minutes_; }
    QCheckBox* weekday(int index) const { return weekdays_.at(index); }
    QComboBox* kind() const { return kind_; }

  private:
    platform::MessageBoxes& boxes_;
    QList<StationChoice> stations_;
    QList<Plan> others_;
    Plan plan_;
    std::function<QDateTime()> now_;
    QComboBox* station_;
    QDateEdit* date_;
    QTimeEdit* time_;
    QSpinBox* minutes_;
    QList<QCheckBox*> weekdays_;
    QComboBox* kind_;
};

// The "Schedule" window: the planned recordings (those that cannot run shown as invalid, with
// why), add, edit, delete, and starting with the desktop.
class ScheduleWindow final : public QWidget {
    Q_OBJECT
  public:
    struct Services {
        platform::MessageBoxes& boxes;
        PlanStore& store;
        // The station list as it is now.
        std::function<QList<StationChoice>()> stations;
        std::function<QDateTime()> now;
        bool songsOffered = false;
        // The program the autostart entry starts.
        QString executable;
    };

    explicit ScheduleWindow(Services services, QWidget* parent = nullptr);

    // Reads the store again (the plans' handled marks move while the program runs).
    void reload();

    QTreeWidget* list() const { return list_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* editButton() const { return edit_; }
    QPushButton* deleteButton() const { return delete_; }
    QCheckBox* startWithDesktop() const { return autostart_; }

    // Opens the dialog for a new plan or the selected one; tests drive the dialog it makes.
    void addPlan(const std::function<void(PlanDialog&)>& drive = {});
    void editPlan(const std::function<void(PlanDialog&)>& drive = {});
    void deletePlan();

  Q_SIGNALS:
    // The plans were saved: the scheduler takes them.
    void plansSaved(const QList<Plan>& plans);

  private:
    void runDialog(Plan plan, int index, const std::function<void(PlanDialog&)>& drive);
    bool save(QList<StoredPlan> stored);

    Services s_;
    QList<StoredPlan> stored_;
    QTreeWidget* list_;
    QPushButton* add_;
    QPushButton* edit_;
    QPushButton* delete_;
    QCheckBox* autostart_;
};

}  // namespace schedule
