#pragma once

#include "directory/directory_station.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <vector>

namespace directory {

// What the user asks of the local copy: words (each a prefix of a word of the name or the tags,
// all of them needed) and filters. Empty fields do not filter.
struct SearchQuery {
    QString text;
    QString country;
    QString language;
    QString tag;
    QString codec;
    int minBitrate = 0;
    bool onlyWorking = false;
    int limit = 200;
};

// A value of a filter with the number of stations that have it.
struct FacetValue {
    QString value;
    int stations = 0;
};

enum class Facet { Country = 1, Language = 2, Tag = 3, Codec = 4 };

// The state of the local copy: when it was made, and why the last refresh failed (empty when it
// did not).
struct CopyState {
    QDateTime madeAt;
    QDateTime lastAttempt;
    QString lastError;
    qint64 stations = 0;
};

// The local copy of the directory in the per-user database (tables named "directory_..."). A new
// list is built beside the current copy and replaces it in one transaction, so searches see the
// old copy until the new one is whole, and a failed build leaves it untouched. Stations are
// numbered by popularity (most clicks and votes first), so results come out of the word index
// already sorted and a search stops at its limit.
class DirectoryStore final {
  public:
    // Opens (and makes) the database at `path` under its own connection name, so a store may be
    // opened on each thread that needs it.
    DirectoryStore(const QString& path, const QString& connectionName);
    ~DirectoryStore();
    DirectoryStore(const DirectoryStore&) = delete;
    DirectoryStore& operator=(const DirectoryStore&) = delete;

    bool isOpen() const;
    const QString& error() const { return error_; }

    std::vector<DirectoryStation> search(const SearchQuery& query);
    // The values of a filter, most stations first (tags: the 300 most common).
    std::vector<FacetValue> facet(Facet facet);
    CopyState state();
    bool hasCopy();

    // Replaces the copy with `stations` (any order); false with error() when it could not, the
    // old copy then unchanged.
    bool replace(std::vector<DirectoryStation> stations, const QDateTime& madeAt);
    // Records a refresh that failed: the copy stays, the reason is kept to show.
    void noteFailure(const QString& reason, const QDateTime& when);
    void noteAttempt(const QDateTime& when);

    // True the first time on a day a station is played, and records it; false again that day.
    bool firstClickToday(const QString& uuid, const QDate& day);
    void forgetClick(const QString& uuid);

  private:
    bool exec(const QString& sql);
    void setMeta(const QString& key, const QString& value);
    QString meta(const QString& key);

    QString connection_;
    QSqlDatabase db_;
    QString error_;
};

// The words of a search as the word index splits them (letters, digits and marks), each made a
// prefix term; empty when the text has no word.
QString matchExpression(const QString& text);

}  // namespace directory
