#include "schedule/PlanStore.h"

#include "platform/registry/settings_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <cstdio>

namespace schedule {

namespace {

const QString kApp = QStringLiteral("Zorvita");
const QString kSection = QStringLiteral("Schedule");
const QString kKey = QStringLiteral("Plans");

QJsonObject planToJson(const Plan& plan) {
    QJsonObject o;
    o[QStringLiteral("id")] = plan.id;
    o[QStringLiteral("station")] = plan.station;
    o[QStringLiteral("url")] = plan.url;
    o[QStringLiteral("date")] = plan.date.toString(Qt::ISODate);
    o[QStringLiteral("time")] = plan.time.toString(QStringLiteral("HH:mm"));
    o[QStringLiteral("duration")] = plan.durationSecs;
    o[QStringLiteral("weekdays")] = plan.weekdays;
    o[QStringLiteral("kind")] =
        plan.kind == Kind::Songs ? QStringLiteral("songs") : QStringLiteral("mp3");
    if (plan.handledUntil.isValid()) {
        o[QStringLiteral("handled")] = plan.handledUntil.toUTC().toString(Qt::ISODate);
    }
    return o;
}

StoredPlan planFromJson(const QJsonValue& value, const PlanStore::KnownStation& knownStation) {
    StoredPlan stored;
    const QJsonObject o = value.toObject();
    Plan& p = stored.plan;
    const auto text = [&](const char* key) { return o.value(QLatin1String(key)).toString(); };
    p.id = text("id");
    p.station = text("station");
    p.url = text("url");
    p.date = QDate::fromString(text("date"), Qt::ISODate);
    p.time = QTime::fromString(text("time"), QStringLiteral("HH:mm"));
    p.durationSecs = o.value(QStringLiteral("duration")).toInt(-1);
    p.weekdays = o.value(QStringLiteral("weekdays")).toInt(0);
    const QString kind = text("kind");
    p.kind = kind == QStringLiteral("songs") ? Kind::Songs : Kind::Mp3;
    p.handledUntil = QDateTime::fromString(text("handled"), Qt::ISODate).toLocalTime();

    const QStringList required = {QStringLiteral("id"),   QStringLiteral("station"),
                                  QStringLiteral("url"),  QStringLiteral("date"),
                                  QStringLiteral("time"), QStringLiteral("duration")};
    for (const QString& key : required) {
        if (!o.contains(key)) {
            stored.invalidReason = QStringLiteral("missing: %1").arg(key);
            return stored;
        }
    }
    if (!value.isObject()) {
        stored.invalidReason = QStringLiteral("not a plan");
    } else if (!p.date.isValid()) {
        stored.invalidReason = QStringLiteral("impossible date: %1").arg(text("date"));
    } else if (!p.time.isValid()) {
        stored.invalidReason = QStringLiteral("impossible time: %1").arg(text("time"));
    } else if (p.durationSecs <= 0 || p.durationSecs > kMaxDurationSecs) {
        stored.invalidReason = QStringLiteral("impossible duration: %1 s").arg(p.durationSecs);
    } else if (p.weekdays < 0 || p.weekdays > 0x7f) {
        stored.invalidReason = QStringLiteral("impossible weekdays");
    } else if (!kind.isEmpty() && kind != QStringLiteral("mp3") &&
               kind != QStringLiteral("songs")) {
        stored.invalidReason = QStringLiteral("unknown kind: %1").arg(kind);
    } else if (knownStation && !knownStation(p.station, p.url)) {
        stored.invalidReason = QStringLiteral("unknown station: %1").arg(p.station);
    }
    return stored;
}

}  // namespace

PlanStore::PlanStore(platform::SettingsStore& settings, KnownStation knownStation)
    : settings_(settings), knownStation_(std::move(knownStation)) {}

QString PlanStore::toJson(const QList<Plan>& plans) {
    QJsonArray array;
    for (const Plan& plan : plans) {
        array.append(planToJson(plan));
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QList<StoredPlan> PlanStore::fromJson(const QString& text, const KnownStation& knownStation) {
    QList<StoredPlan> stored;
    if (text.trimmed().isEmpty()) {
        return stored;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    for (const QJsonValue& value : doc.array()) {
        stored.append(planFromJson(value, knownStation));
    }
    return stored;
}

QList<StoredPlan> PlanStore::load() const {
    const QString text = settings_.GetSetting(kApp, kSection, kKey);
    QList<StoredPlan> stored = fromJson(text, knownStation_);
    QStringList reasons;
    for (const StoredPlan& s : stored) {
        if (!s.invalidReason.isEmpty()) {
            reasons << s.invalidReason;
        }
    }
    if (!text.trimmed().isEmpty() && !QJsonDocument::fromJson(text.toUtf8()).isArray()) {
        reasons << QStringLiteral("the list is not readable");
    }
    // One note for what is wrong, not one at every reading of the same list.
    static QString lastNote;
    const QString note = reasons.join(QStringLiteral("; "));
    if (!reasons.isEmpty() && note != lastNote) {
        lastNote = note;
        std::fprintf(stderr, "Zorvita: skipping scheduled recordings that cannot run (%s)\n",
                     qUtf8Printable(note));
    }
    return stored;
}

void PlanStore::save(QList<Plan>& plans) {
    for (Plan& plan : plans) {
        if (plan.id.isEmpty()) {
            plan.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        }
    }
    settings_.SaveSetting(kApp, kSection, kKey, toJson(plans));
}

QList<Plan> PlanStore::runnable(const QList<StoredPlan>& stored) {
    QList<Plan> plans;
    for (const StoredPlan& s : stored) {
        if (s.invalidReason.isEmpty()) {
            plans.append(s.plan);
        }
    }
    return plans;
}

}  // namespace schedule
