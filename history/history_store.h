#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QIODevice;

namespace platform {
class SettingsStore;
}

// What played: every title a stream announced, and the listening sessions of stations that
// announce none, kept in the per-user database.
namespace history {

struct Entry {
    qint64 id = 0;
    QDateTime time;
    QString station;
    QString url;
    QString title;  // empty for a listening session without titles
};

struct Filter {
    QString text;     // in the title or the station's name, any case; empty for all
    QString station;  // the station's name exactly; empty for all
    QDate day;        // the local day; invalid for all
};

// The history's tables (named history_*) in the shared SQLite database, through a connection of
// its own: other features keep their own tables in the same file, which are never touched here.
// A file that is not a database or is damaged is moved aside (<file>.bad-<time>) and the history
// starts empty; notice() says so.
class HistoryStore final : public QObject {
    Q_OBJECT
  public:
    explicit HistoryStore(const QString& databasePath, QObject* parent = nullptr);
    ~HistoryStore() override;

    bool isOpen() const { return open_; }
    // Empty when the database opened as it was; otherwise one sentence for the user.
    QString notice() const { return notice_; }

    // The new entry's id, 0 when it could not be stored.
    qint64 add(const QDateTime& time, const QString& station, const QString& url,
               const QString& title);
    void remove(qint64 id);
    // Newest first, at most `limit` entries.
    QList<Entry> find(const Filter& filter, int limit = 100000) const;
    QStringList stations() const;
    qint64 count() const;
    // The cap: removes what played before `oldest`. Returns how many entries went.
    int removeOlderThan(const QDateTime& oldest);
    void clear();

  Q_SIGNALS:
    void changed();

  private:
    bool openDatabase(const QString& path, bool* damaged);
    bool exec(const QString& sql) const;

    QString connection_;
    bool open_ = false;
    QString notice_;
};

// Comma-separated values with a header line, UTF-8 with a byte-order mark so spreadsheets read
// every script right. A field a spreadsheet would run as a formula is written as text.
bool writeCsv(const QList<Entry>& entries, QIODevice& out);

// The setting "History"/"KeepDays": how long the history is kept (default 365 days).
inline constexpr int kDefaultKeepDays = 365;
int keepDays(const platform::SettingsStore& settings);
void saveKeepDays(platform::SettingsStore& settings, int days);

}  // namespace history
