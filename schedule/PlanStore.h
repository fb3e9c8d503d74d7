#pragma once

#include "schedule/Plan.h"

#include <QList>
#include <QString>

#include <functional>

namespace platform {
class SettingsStore;
}

namespace schedule {

// A plan as read from the settings store: plans edited by hand may be impossible, and are then
// shown as invalid with the reason, and never run.
struct StoredPlan {
    Plan plan;
    QString invalidReason;  // empty when the plan can run
};

// Keeps the plans in the settings store both programs share ("Zorvita"/"Schedule"/"Plans", a
// JSON array), so they survive restarts.
class PlanStore {
  public:
    // knownStation says whether a station of that name and address is in the station list.
    using KnownStation = std::function<bool(const QString& name, const QString& url)>;

    PlanStore(platform::SettingsStore& settings, KnownStation knownStation);

    // Every stored plan; impossible ones carry their reason and a note goes to stderr once per
    // reading that finds any.
    QList<StoredPlan> load() const;
    // Writes the plans, giving new ones their id; throws platform::Error when the store cannot
    // be written.
    void save(QList<Plan>& plans);

    static QList<Plan> runnable(const QList<StoredPlan>& stored);
    // The JSON text of the plans and back: the format the store keeps.
    static QString toJson(const QList<Plan>& plans);
    static QList<StoredPlan> fromJson(const QString& text, const KnownStation& knownStation);

  private:
    platform::SettingsStore& settings_;
    KnownStation knownStation_;
};

}  // namespace schedule
