#include "history/history_store.h"

#include "platform/registry/settings_store.h"

#include <QAtomicInteger>
#include <QFile>
#include <QIODevice>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cstdio>

namespace history {

namespace {

const QString kApp = QStringLiteral("Zorvita");
const QString kSection = QStringLiteral("History");
const QString kKeepDays = QStringLiteral("KeepDays");

QString uniqueConnectionName() {
    static QAtomicInteger<int> next = 0;
    return QStringLiteral("zorvita-history-%1").arg(next.fetchAndAddRelaxed(1));
}

// SQLite's answers for a file that is not a database or whose pages do not hold together.
bool isDamage(const QSqlError& error) {
    const QString code = error.nativeErrorCode();
    return code == u"26" || code == u"11";
}

// What the user types, as a LIKE pattern over case-folded text: its wildcards are literal.
QString containsPattern(const QString& text) {
    QString escaped = text.toCaseFolded();
    escaped.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'%', QStringLiteral("\\%"))
        .replace(u'_', QStringLiteral("\\_"));
    return u'%' + escaped + u'%';
}

// SQLite's LIKE folds only ASCII letters, so each entry keeps its text folded by Qt for search.
QString folded(const QString& station, const QString& title) {
    return QString(station + u'\n' + title).toCaseFolded();
}

// A null QString binds as SQL NULL, which the NOT NULL columns refuse.
QString notNull(const QString& text) {
    return text.isNull() ? QStringLiteral("") : text;
}

QString csvField(QString field) {
    // A spreadsheet runs a cell that starts with one of these as a formula; titles come from
    // the stations' servers.
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (!field.isEmpty() && formulaStarts.contains(field.front())) {
        field.prepend(u'\'');
    }
    if (field.contains(u',') || field.contains(u'"') || field.contains(u'\n') ||
        field.contains(u'\r')) {
        field.replace(u'"', QStringLiteral("\"\""));
        return u'"' + field + u'"';
    }
    return field;
}

}  // namespace

HistoryStore::HistoryStore(const QString& databasePath, QObject* parent)
    : QObject(parent), connection_(uniqueConnectionName()) {
    if (databasePath.isEmpty()) {
        notice_ = QStringLiteral("The history is not kept: there is no folder for its database.");
    } else {
        bool damaged = false;
        open_ = openDatabase(databasePath, &damaged);
        if (!open_ && damaged) {
            const QString aside =
                databasePath + u".bad-" +
                QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
            QSqlDatabase::removeDatabase(connection_);
            bool moved = QFile::rename(databasePath, aside);
            for (const char* suffix : {"-journal", "-wal", "-shm"}) {
                const QString extra = databasePath + QLatin1String(suffix);
                if (QFile::exists(extra)) {
                    moved = QFile::rename(extra, aside + QLatin1String(suffix)) && moved;
                }
            }
            if (moved) {
                open_ = openDatabase(databasePath, &damaged);
                notice_ = QStringLiteral(
                              "The history's database %1 was damaged. It was set aside as %2 "
                              "and the history starts empty.")
                              .arg(databasePath, aside);
            }
        }
        if (!open_ && notice_.isEmpty()) {
            notice_ = QStringLiteral("The history is not kept: its database %1 cannot be opened.")
                          .arg(databasePath);
        }
    }
    if (!notice_.isEmpty()) {
        std::fprintf(stderr, "Zorvita: %s\n", qPrintable(notice_));
    }
}

HistoryStore::~HistoryStore() {
    {
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        if (db.isValid()) {
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection_);
}

bool HistoryStore::openDatabase(const QString& path, bool* damaged) {
    *damaged = false;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db.setDatabaseName(path);
    // Another program (the recorder, a second window's feature) may write the same file: wait
    // for its lock rather than fail at once.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
    if (!db.open()) {
        return false;
    }
    // SQLite reads the file only at the first statement: a damaged file shows here.
    QSqlQuery check(db);
    if (!check.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) ||
        !check.exec(QStringLiteral("PRAGMA quick_check")) || !check.next() ||
        check.value(0).toString() != u"ok") {
        *damaged = isDamage(check.lastError()) || check.isActive();
        db.close();
        return false;
    }
    check.finish();
    const bool made =
        exec(QStringLiteral("CREATE TABLE IF NOT EXISTS history_entries (id INTEGER PRIMARY KEY, "
                            "played_ms INTEGER NOT NULL, station TEXT NOT NULL, url TEXT NOT NULL, "
                            "title TEXT NOT NULL, folded TEXT NOT NULL)")) &&
        exec(QStringLiteral("CREATE INDEX IF NOT EXISTS history_entries_played "
                            "ON history_entries (played_ms)"));
    if (!made) {
        db.close();
    }
    return made;
}

bool HistoryStore::exec(const QString& sql) const {
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    return query.exec(sql);
}

qint64 HistoryStore::add(const QDateTime& time, const QString& station, const QString& url,
                         const QString& title) {
    if (!open_) {
        return 0;
    }
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.prepare(
        QStringLiteral("INSERT INTO history_entries (played_ms, station, url, title, folded) "
                       "VALUES (?, ?, ?, ?, ?)"));
    query.addBindValue(time.toMSecsSinceEpoch());
    query.addBindValue(notNull(station));
    query.addBindValue(notNull(url));
    query.addBindValue(notNull(title));
    query.addBindValue(folded(station, title));
    if (!query.exec()) {
        return 0;
    }
    Q_EMIT changed();
    return query.lastInsertId().toLongLong();
}

void HistoryStore::remove(qint64 id) {
    if (!open_) {
        return;
    }
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.prepare(QStringLiteral("DELETE FROM history_entries WHERE id = ?"));
    query.addBindValue(id);
    if (query.exec() && query.numRowsAffected() > 0) {
        Q_EMIT changed();
    }
}

QList<Entry> HistoryStore::find(const Filter& filter, int limit) const {
    QList<Entry> entries;
    if (!open_) {
        return entries;
    }
    QString sql =
        QStringLiteral("SELECT id, played_ms, station, url, title FROM history_entries WHERE 1");
    QVariantList values;
    if (!filter.text.isEmpty()) {
        sql += QStringLiteral(" AND folded LIKE ? ESCAPE '\\'");
        values << containsPattern(filter.text);
    }
    if (!filter.station.isEmpty()) {
        sql += QStringLiteral(" AND station = ?");
        values << filter.station;
    }
    if (filter.day.isValid()) {
        sql += QStringLiteral(" AND played_ms >= ? AND played_ms < ?");
        values << filter.day.startOfDay().toMSecsSinceEpoch()
               << filter.day.addDays(1).startOfDay().toMSecsSinceEpoch();
    }
    sql += QStringLiteral(" ORDER BY played_ms DESC, id DESC LIMIT ?");
    values << limit;
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.setForwardOnly(true);
    query.prepare(sql);
    for (const QVariant& value : std::as_const(values)) {
        query.addBindValue(value);
    }
    if (!query.exec()) {
        return entries;
    }
    while (query.next()) {
        entries.append({query.value(0).toLongLong(),
                        QDateTime::fromMSecsSinceEpoch(query.value(1).toLongLong()),
                        query.value(2).toString(), query.value(3).toString(),
                        query.value(4).toString()});
    }
    return entries;
}

QStringList HistoryStore::stations() const {
    QStringList names;
    if (!open_) {
        return names;
    }
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    if (query.exec(QStringLiteral("SELECT DISTINCT station FROM history_entries"))) {
        while (query.next()) {
            names << query.value(0).toString();
        }
    }
    names.sort(Qt::CaseInsensitive);
    return names;
}

qint64 HistoryStore::count() const {
    if (!open_) {
        return 0;
    }
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    return query.exec(QStringLiteral("SELECT count(*) FROM history_entries")) && query.next()
               ? query.value(0).toLongLong()
               : 0;
}

int HistoryStore::removeOlderThan(const QDateTime& oldest) {
    if (!open_) {
        return 0;
    }
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.prepare(QStringLiteral("DELETE FROM history_entries WHERE played_ms < ?"));
    query.addBindValue(oldest.toMSecsSinceEpoch());
    const int removed = query.exec() ? query.numRowsAffected() : 0;
    if (removed > 0) {
        Q_EMIT changed();
    }
    return removed;
}

void HistoryStore::clear() {
    if (open_ && exec(QStringLiteral("DELETE FROM history_entries"))) {
        Q_EMIT changed();
    }
}

bool writeCsv(const QList<Entry>& entries, QIODevice& out) {
    QString text = QChar(0xFEFF) + QStringLiteral("Time,Station,Address,Title\r\n");
    for (const Entry& entry : entries) {
        text += csvField(entry.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) + u',' +
                csvField(entry.station) + u',' + csvField(entry.url) + u',' +
                csvField(entry.title) + QStringLiteral("\r\n");
    }
    const QByteArray bytes = text.toUtf8();
    return out.write(bytes) == bytes.size();
}

int keepDays(const platform::SettingsStore& settings) {
    bool ok = false;
    const int days = settings.GetSetting(kApp, kSection, kKeepDays).toInt(&ok);
    return ok && days > 0 ? days : kDefaultKeepDays;
}

void saveKeepDays(platform::SettingsStore& settings, int days) {
    settings.SaveSetting(kApp, kSection, kKeepDays, QString::number(days));
}

}  // namespace history
