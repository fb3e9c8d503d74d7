#include "directory/directory_store.h"

#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace directory {

namespace {

const QString kStations = QStringLiteral("directory_stations");
const QString kTerms = QStringLiteral("directory_terms");
const QString kWords = QStringLiteral("directory_words");
const QString kFacets = QStringLiteral("directory_facets");
const QString kNew = QStringLiteral("_new");
const QStringList kCopyTables = {kStations, kTerms, kWords, kFacets};

// The word index treats letters, digits and marks (vowel signs of many scripts) as parts of
// words, so a search splits its text the same way.

bool isWordChar(char32_t c) {
    return QChar::isLetterOrNumber(c) || QChar::isMark(c) ||
           QChar::category(c) == QChar::Other_PrivateUse;
}

QString joined(const QStringList& list) {
    return list.join(QStringLiteral(", "));
}

}  // namespace

QString matchExpression(const QString& text) {
    QStringList terms;
    QString word;
    const auto flush = [&] {
        if (!word.isEmpty() && terms.size() < 16) {
            terms.append(QLatin1Char('"') + word + QStringLiteral("\"*"));
        }
        word.clear();
    };
    const QList<uint> codePoints = text.left(400).toUcs4();
    for (const uint c : codePoints) {
        if (isWordChar(char32_t(c))) {
            word.append(QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1));
        } else {
            flush();
        }
    }
    flush();
    return terms.join(QLatin1Char(' '));
}

DirectoryStore::DirectoryStore(const QString& path, const QString& connectionName)
    : connection_(connectionName) {
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db_.setDatabaseName(path);
    // Another connection may be writing the new copy; wait for it rather than fail.
    db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (path.isEmpty() || !db_.open()) {
        error_ = path.isEmpty() ? QStringLiteral("There is no folder for the per-user database.")
                                : db_.lastError().text();
        return;
    }
    // Searches go on from the old copy while a new one is written on another connection.
    exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS directory_meta (key TEXT PRIMARY KEY, "
                       "value TEXT)"));
    exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS directory_clicks (uuid TEXT PRIMARY KEY, "
                       "day TEXT)"));
}

DirectoryStore::~DirectoryStore() {
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection_);
}

bool DirectoryStore::isOpen() const {
    return db_.isOpen();
}

bool DirectoryStore::exec(const QString& sql) {
    QSqlQuery query(db_);
    if (!query.exec(sql)) {
        error_ = query.lastError().text();
        return false;
    }
    return true;
}

void DirectoryStore::setMeta(const QString& key, const QString& value) {
    QSqlQuery query(db_);
    query.prepare(
        QStringLiteral("INSERT OR REPLACE INTO directory_meta (key, value) "
                       "VALUES (?, ?)"));
    query.addBindValue(key);
    query.addBindValue(value);
    query.exec();
}

QString DirectoryStore::meta(const QString& key) {
    QSqlQuery query(db_);
    query.prepare(QStringLiteral("SELECT value FROM directory_meta WHERE key = ?"));
    query.addBindValue(key);
    return query.exec() && query.next() ? query.value(0).toString() : QString();
}

bool DirectoryStore::hasCopy() {
    return isOpen() && !meta(QStringLiteral("made_at")).isEmpty();
}

CopyState DirectoryStore::state() {
    CopyState state;
    if (!isOpen()) {
        state.lastError = error_;
        return state;
    }
    state.madeAt = QDateTime::fromString(meta(QStringLiteral("made_at")), Qt::ISODate);
    state.lastAttempt = QDateTime::fromString(meta(QStringLiteral("attempt_at")), Qt::ISODate);
    state.lastError = meta(QStringLiteral("error"));
    state.stations = meta(QStringLiteral("stations")).toLongLong();
    return state;
}

void DirectoryStore::noteFailure(const QString& reason, const QDateTime& when) {
    setMeta(QStringLiteral("attempt_at"), when.toUTC().toString(Qt::ISODate));
    setMeta(QStringLiteral("error"), reason);
}

void DirectoryStore::noteAttempt(const QDateTime& when) {
    setMeta(QStringLiteral("attempt_at"), when.toUTC().toString(Qt::ISODate));
}

bool DirectoryStore::replace(std::vector<DirectoryStation> stations, const QDateTime& madeAt) {
    if (!isOpen()) {
        return false;
    }
    std::stable_sort(stations.begin(), stations.end(),
                     [](const DirectoryStation& a, const DirectoryStation& b) {
                         return a.clicks != b.clicks ? a.clicks > b.clicks : a.votes > b.votes;
                     });
    // Index names must differ from those of the copy being replaced, which keeps its names
    // until it is dropped.
    const QString generation = QString::number(QRandomGenerator::global()->generate64(), 36);
    const QString s = kStations + kNew;
    const QString t = kTerms + kNew;
    const QString w = kWords + kNew;
    const QString f = kFacets + kNew;
    const auto fail = [this] {
        db_.rollback();
        return false;
    };
    if (!db_.transaction()) {
        error_ = db_.lastError().text();
        return false;
    }
    for (const QString& table : kCopyTables) {
        if (!exec(QStringLiteral("DROP TABLE IF EXISTS ") + table + kNew)) {
            return fail();
        }
    }
    const bool made =
        exec(QStringLiteral("CREATE TABLE ") + s +
             QStringLiteral(" (id INTEGER PRIMARY KEY, uuid TEXT, name TEXT, url TEXT, "
                            "favicon TEXT, tags TEXT, country TEXT, languages TEXT, codec TEXT, "
                            "bitrate INTEGER, ok INTEGER, clicks INTEGER, votes INTEGER)")) &&
        exec(QStringLiteral("CREATE TABLE ") + t +
             QStringLiteral(" (kind INTEGER, term TEXT, station INTEGER, "
                            "PRIMARY KEY (kind, term, station)) WITHOUT ROWID")) &&
        exec(QStringLiteral("CREATE VIRTUAL TABLE ") + w +
             QStringLiteral(" USING fts5(words, content='', detail=none, columnsize=0, "
                            "prefix='1 2 3', tokenize=\"unicode61 remove_diacritics 2 "
                            "categories 'L* N* Co M*'\")")) &&
        exec(QStringLiteral("CREATE TABLE ") + f +
             QStringLiteral(" (kind INTEGER, value TEXT, stations INTEGER)"));
    if (!made) {
        return fail();
    }
    QSqlQuery station(db_);
    QSqlQuery term(db_);
    QSqlQuery word(db_);
    station.prepare(QStringLiteral("INSERT INTO ") + s +
                    QStringLiteral(" VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    term.prepare(QStringLiteral("INSERT OR IGNORE INTO ") + t +
                 QStringLiteral(" VALUES (?, ?, ?)"));
    word.prepare(QStringLiteral("INSERT INTO ") + w +
                 QStringLiteral(" (rowid, words) VALUES (?, ?)"));
    const auto addTerm = [&](Facet kind, const QString& value, qint64 id) {
        term.bindValue(0, static_cast<int>(kind));
        term.bindValue(1, value);
        term.bindValue(2, id);
        return term.exec();
    };
    qint64 id = 0;
    for (const DirectoryStation& entry : stations) {
        ++id;
        station.bindValue(0, id);
        station.bindValue(1, entry.uuid);
        station.bindValue(2, entry.name);
        station.bindValue(3, entry.url);
        station.bindValue(4, entry.favicon);
        station.bindValue(5, joined(entry.tags));
        station.bindValue(6, entry.country);
        station.bindValue(7, joined(entry.languages));
        station.bindValue(8, entry.codec);
        station.bindValue(9, entry.bitrate);
        station.bindValue(10, entry.lastCheckOk ? 1 : 0);
        station.bindValue(11, entry.clicks);
        station.bindValue(12, entry.votes);
        word.bindValue(0, id);
        word.bindValue(1,
                       QString(entry.name + QLatin1Char(' ') + entry.tags.join(QLatin1Char(' '))));
        bool ok = station.exec() && word.exec();
        for (const QString& tag : entry.tags) {
            ok = ok && addTerm(Facet::Tag, tag, id);
        }
        for (const QString& language : entry.languages) {
            ok = ok && addTerm(Facet::Language, language, id);
        }
        if (!ok) {
            error_ = station.lastError().isValid()
                         ? station.lastError().text()
                         : QString(word.lastError().text() + term.lastError().text());
            return fail();
        }
    }
    const bool indexed =
        exec(QStringLiteral("CREATE INDEX directory_country_%1 ON %2 (country, id)")
                 .arg(generation, s)) &&
        exec(QStringLiteral("CREATE INDEX directory_codec_%1 ON %2 (codec, id)")
                 .arg(generation, s)) &&
        exec(QStringLiteral("INSERT INTO %1 SELECT %2, country, count(*) FROM %3 "
                            "WHERE country <> '' GROUP BY country")
                 .arg(f)
                 .arg(static_cast<int>(Facet::Country))
                 .arg(s)) &&
        exec(QStringLiteral("INSERT INTO %1 SELECT %2, codec, count(*) FROM %3 "
                            "WHERE codec <> '' GROUP BY codec")
                 .arg(f)
                 .arg(static_cast<int>(Facet::Codec))
                 .arg(s)) &&
        exec(QStringLiteral("INSERT INTO %1 SELECT kind, term, count(*) FROM %2 GROUP BY kind, "
                            "term")
                 .arg(f, t));
    if (!indexed) {
        return fail();
    }
    // The swap: the old copy goes and the new one takes its names in the same transaction.
    for (const QString& table : kCopyTables) {
        if (!exec(QStringLiteral("DROP TABLE IF EXISTS ") + table) ||
            !exec(QStringLiteral("ALTER TABLE ") + table + kNew + QStringLiteral(" RENAME TO ") +
                  table)) {
            return fail();
        }
    }
    setMeta(QStringLiteral("made_at"), madeAt.toUTC().toString(Qt::ISODate));
    setMeta(QStringLiteral("attempt_at"), madeAt.toUTC().toString(Qt::ISODate));
    setMeta(QStringLiteral("error"), QString());
    setMeta(QStringLiteral("stations"), QString::number(stations.size()));
    if (!db_.commit()) {
        error_ = db_.lastError().text();
        return fail();
    }
    exec(QStringLiteral("PRAGMA optimize"));
    return true;
}

std::vector<FacetValue> DirectoryStore::facet(Facet facet) {
    std::vector<FacetValue> values;
    QSqlQuery query(db_);
    query.prepare(
        QStringLiteral("SELECT value, stations FROM directory_facets WHERE kind = ? "
                       "ORDER BY stations DESC, value LIMIT ?"));
    query.addBindValue(static_cast<int>(facet));
    query.addBindValue(facet == Facet::Tag ? 300 : 1000);
    if (!query.exec()) {
        return values;
    }
    while (query.next()) {
        values.push_back({query.value(0).toString(), query.value(1).toInt()});
    }
    return values;
}

std::vector<DirectoryStation> DirectoryStore::search(const SearchQuery& request) {
    std::vector<DirectoryStation> rows;
    if (!isOpen()) {
        return rows;
    }
    const QString match = matchExpression(request.text);
    QString from = QStringLiteral("directory_stations s");
    QStringList where;
    QVariantList values;
    QString order = QStringLiteral("s.id");
    if (!match.isEmpty()) {
        // The word index hands out station numbers in order, which is the popularity order.
        from = QStringLiteral("directory_words w JOIN directory_stations s ON s.id = w.rowid");
        where << QStringLiteral("directory_words MATCH ?");
        values << match;
        order = QStringLiteral("w.rowid");
    } else if (!request.tag.isEmpty()) {
        from = QStringLiteral("directory_terms t JOIN directory_stations s ON s.id = t.station");
        where << QStringLiteral("t.kind = %1 AND t.term = ?").arg(static_cast<int>(Facet::Tag));
        values << request.tag;
        order = QStringLiteral("t.station");
    }
    if (!request.tag.isEmpty() && !match.isEmpty()) {
        where << QStringLiteral(
                     "EXISTS (SELECT 1 FROM directory_terms t WHERE t.kind = %1 AND "
                     "t.term = ? AND t.station = s.id)")
                     .arg(static_cast<int>(Facet::Tag));
        values << request.tag;
    }
    if (!request.language.isEmpty()) {
        where << QStringLiteral(
                     "EXISTS (SELECT 1 FROM directory_terms l WHERE l.kind = %1 AND "
                     "l.term = ? AND l.station = s.id)")
                     .arg(static_cast<int>(Facet::Language));
        values << request.language;
    }
    if (!request.country.isEmpty()) {
        where << QStringLiteral("s.country = ?");
        values << request.country;
    }
    if (!request.codec.isEmpty()) {
        where << QStringLiteral("s.codec = ?");
        values << request.codec;
    }
    if (request.minBitrate > 0) {
        where << QStringLiteral("s.bitrate >= ?");
        values << request.minBitrate;
    }
    if (request.onlyWorking) {
        where << QStringLiteral("s.ok = 1");
    }
    QString sql = QStringLiteral(
                      "SELECT s.id, s.uuid, s.name, s.url, s.favicon, s.tags, "
                      "s.country, s.languages, s.codec, s.bitrate, s.ok, s.clicks, "
                      "s.votes FROM ") +
                  from;
    if (!where.isEmpty()) {
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    }
    sql += QStringLiteral(" ORDER BY ") + order + QStringLiteral(" LIMIT ") +
           QString::number(std::clamp(request.limit, 1, 10000));
    QSqlQuery query(db_);
    query.setForwardOnly(true);
    query.prepare(sql);
    for (const QVariant& value : values) {
        query.addBindValue(value);
    }
    if (!query.exec()) {
        return rows;
    }
    const QString comma = QStringLiteral(", ");
    while (query.next()) {
        DirectoryStation row;
        row.uuid = query.value(1).toString();
        row.name = query.value(2).toString();
        row.url = query.value(3).toString();
        row.favicon = query.value(4).toString();
        row.tags = query.value(5).toString().split(comma, Qt::SkipEmptyParts);
        row.country = query.value(6).toString();
        row.languages = query.value(7).toString().split(comma, Qt::SkipEmptyParts);
        row.codec = query.value(8).toString();
        row.bitrate = query.value(9).toInt();
        row.lastCheckOk = query.value(10).toInt() == 1;
        row.clicks = query.value(11).toLongLong();
        row.votes = query.value(12).toLongLong();
        rows.push_back(std::move(row));
    }
    return rows;
}

bool DirectoryStore::firstClickToday(const QString& uuid, const QDate& day) {
    if (uuid.isEmpty() || !isOpen()) {
        return false;
    }
    const QString today = day.toString(Qt::ISODate);
    QSqlQuery query(db_);
    query.prepare(QStringLiteral("SELECT day FROM directory_clicks WHERE uuid = ?"));
    query.addBindValue(uuid);
    if (query.exec() && query.next() && query.value(0).toString() == today) {
        return false;
    }
    QSqlQuery write(db_);
    write.prepare(
        QStringLiteral("INSERT OR REPLACE INTO directory_clicks (uuid, day) "
                       "VALUES (?, ?)"));
    write.addBindValue(uuid);
    write.addBindValue(today);
    return write.exec();
}

void DirectoryStore::forgetClick(const QString& uuid) {
    QSqlQuery query(db_);
    query.prepare(QStringLiteral("DELETE FROM directory_clicks WHERE uuid = ?"));
    query.addBindValue(uuid);
    query.exec();
}

}  // namespace directory
