#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>

#include <optional>

namespace schedule {

// What a scheduled recording makes: the Record button's recording to MP3, or the station's songs.
enum class Kind { Mp3, Songs };

// One planned recording. Times are local wall-clock times: a plan at 21:00 starts at 21:00 on
// whatever offset from UTC the day has.
struct Plan {
    QString id;       // stable key, made when the plan is first saved
    QString station;  // the station's name, as the station list has it
    QString url;      // its stream address
    QDate date;       // the day of a single recording; the first day of a repeating one
    QTime time;       // start, local wall-clock time
    int durationSecs = 0;
    // Repeat on these weekdays: bit 0 is Monday ... bit 6 Sunday; 0 records once.
    int weekdays = 0;
    Kind kind = Kind::Mp3;
    // Every occurrence starting at or before this instant has been dealt with (recorded, or
    // reported missed). Kept with the plan so a restart knows what it missed.
    QDateTime handledUntil;

    bool repeats() const { return weekdays != 0; }
};

// One concrete recording of a plan.
struct Occurrence {
    QDateTime start;
    QDateTime end;
};

inline constexpr int kMaxDurationSecs = 24 * 60 * 60;

// The instant a local wall-clock time falls on a day. A time the day does not have (the clock
// jumped over it) is the first instant after the jump; a time the day has twice is the first.
QDateTime localInstant(const QDate& date, const QTime& time);

// The first occurrence of the plan whose start lies after `after` (strictly), or none (a single
// recording already past, or a plan that cannot occur).
std::optional<Occurrence> nextOccurrence(const Plan& plan, const QDateTime& after);

// Every occurrence whose start lies in (from, to].
QList<Occurrence> occurrencesBetween(const Plan& plan, const QDateTime& from, const QDateTime& to);

// Why the plan cannot be saved as it stands, for the user; empty when it can. `now` is the time
// of saving: a single recording must start after it.
QString validationError(const Plan& plan, const QDateTime& now);

// The first plan of `others` (other than the plan itself, by id) whose recordings overlap the
// plan's, looking from `now` ahead far enough to see every weekly pattern meet.
std::optional<Plan> clashingPlan(const Plan& plan, const QList<Plan>& others, const QDateTime& now);

// Short description for lists and messages: "Radio One, Thu 21:00, 60 min" or with a date.
QString describe(const Plan& plan);

}  // namespace schedule
