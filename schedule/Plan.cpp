#include "schedule/Plan.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>

namespace schedule {

namespace {

// The offsets from UTC at either side of a local day are looked up around the wanted time: a jump
// of the clock lasts at most a few hours.
constexpr qint64 kTransitionWindowSecs = 4 * 60 * 60;

bool sameWallTime(const QDateTime& instant, const QDate& date, const QTime& time) {
    const QDateTime local = instant.toLocalTime();
    return local.date() == date && local.time() == time;
}

bool occursOn(const Plan& plan, const QDate& day) {
    if (!plan.repeats()) {
        return day == plan.date;
    }
    return day >= plan.date && (plan.weekdays & (1 << (day.dayOfWeek() - 1))) != 0;
}

}  // namespace

QDateTime localInstant(const QDate& date, const QTime& time) {
    // Read the wall time as if it were UTC, then try the offsets in force around it: each offset
    // that maps back to the same wall time gives one instant where the day has it.
    const qint64 asUtc = QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
    const int offsetBefore = QDateTime::fromSecsSinceEpoch(asUtc - kTransitionWindowSecs, Qt::UTC)
                                 .toLocalTime()
                                 .offsetFromUtc();
    const int offsetAfter = QDateTime::fromSecsSinceEpoch(asUtc + kTransitionWindowSecs, Qt::UTC)
                                .toLocalTime()
                                .offsetFromUtc();
    std::optional<qint64> first;
    for (const int offset : {offsetBefore, offsetAfter}) {
        const qint64 candidate = asUtc - offset;
        if (sameWallTime(QDateTime::fromSecsSinceEpoch(candidate, Qt::UTC), date, time) &&
            (!first || candidate < *first)) {
            first = candidate;
        }
    }
    if (first) {
        return QDateTime::fromSecsSinceEpoch(*first, Qt::UTC).toLocalTime();
    }
    // The clock jumped over the wanted time: start at the jump, the first instant after it.
    qint64 low = asUtc - offsetBefore;  // still before the jump, read with the new offset
    qint64 high = asUtc - offsetAfter;  // wall time read with the old offset
    if (low > high) {
        std::swap(low, high);
    }
    while (high - low > 1) {
        const qint64 mid = low + (high - low) / 2;
        if (QDateTime::fromSecsSinceEpoch(mid, Qt::UTC).toLocalTime().offsetFromUtc() ==
            offsetBefore) {
            low = mid;
        } else {
            high = mid;
        }
    }
    return QDateTime::fromSecsSinceEpoch(high, Qt::UTC).toLocalTime();
}

std::optional<Occurrence> nextOccurrence(const Plan& plan, const QDateTime& after) {
    if (!plan.date.isValid() || !plan.time.isValid() || plan.durationSecs <= 0) {
        return std::nullopt;
    }
    QDate day = std::max(plan.date, after.toLocalTime().date().addDays(-1));
    const QDate last = plan.repeats() ? day.addDays(9) : plan.date;
    for (; day <= last; day = day.addDays(1)) {
        if (!occursOn(plan, day)) {
            continue;
        }
        const QDateTime start = localInstant(day, plan.time);
        if (start > after) {
            return Occurrence{start, start.addSecs(plan.durationSecs)};
        }
    }
    return std::nullopt;
}

QList<Occurrence> occurrencesBetween(const Plan& plan, const QDateTime& from, const QDateTime& to) {
    QList<Occurrence> found;
    QDateTime cursor = from;
    while (const auto next = nextOccurrence(plan, cursor)) {
        if (next->start > to) {
            break;
        }
        found.append(*next);
        cursor = next->start;
    }
    return found;
}

QString validationError(const Plan& plan, const QDateTime& now) {
    if (plan.station.trimmed().isEmpty() || plan.url.trimmed().isEmpty()) {
        return QStringLiteral("Choose a station.");
    }
    if (!plan.date.isValid() || !plan.time.isValid()) {
        return QStringLiteral("The start date or time is not valid.");
    }
    if (plan.durationSecs <= 0 || plan.durationSecs > kMaxDurationSecs) {
        return QStringLiteral("The duration must be more than 0 and at most 24 hours.");
    }
    if (plan.weekdays < 0 || plan.weekdays > 0x7f) {
        return QStringLiteral("The days to repeat on are not valid.");
    }
    if (!plan.repeats() && localInstant(plan.date, plan.time) <= now) {
        return QStringLiteral("The start is in the past.");
    }
    return {};
}

std::optional<Plan> clashingPlan(const Plan& plan, const QList<Plan>& others,
                                 const QDateTime& now) {
    // Two weekly patterns meet within a week of the later first day; a day more covers a
    // recording that runs past midnight and a clock change.
    for (const Plan& other : others) {
        if (other.id == plan.id && !plan.id.isEmpty()) {
            continue;
        }
        const QDate firstDay = std::max({plan.date, other.date, now.date()});
        const QDateTime from = localInstant(firstDay.addDays(-2), QTime(0, 0));
        const QDateTime to = localInstant(firstDay.addDays(9), QTime(0, 0));
        const QList<Occurrence> mine = occurrencesBetween(plan, from, to);
        const QList<Occurrence> theirs = occurrencesBetween(other, from, to);
        for (const Occurrence& a : mine) {
            for (const Occurrence& b : theirs) {
                if (a.start < b.end && b.start < a.end) {
                    return other;
                }
            }
        }
    }
    return std::nullopt;
}

QString describe(const Plan& plan) {
    const QLocale c = QLocale::c();
    QString when;
    if (plan.repeats()) {
        QStringList days;
        for (int d = 0; d < 7; ++d) {
            if (plan.weekdays & (1 << d)) {
                days << c.dayName(d + 1, QLocale::ShortFormat);
            }
        }
        when = days.join(QLatin1Char(' '));
    } else {
        when = plan.date.toString(QStringLiteral("yyyy-MM-dd"));
    }
    const int minutes = (plan.durationSecs + 59) / 60;
    return QStringLiteral("%1, %2 %3, %4 min")
        .arg(plan.station, when, plan.time.toString(QStringLiteral("HH:mm")))
        .arg(minutes);
}

}  // namespace schedule
