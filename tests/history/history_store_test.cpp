#include "history/history_store.h"
#include "history/history_recorder.h"

#include "tests/support/temp_env.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

using history::Entry;
using history::Filter;
using history::HistoryRecorder;
using history::HistoryStore;

namespace {

class HistoryTest : public testing_support::TempFolderTest {
  protected:
    QString db() const { return path(QStringLiteral("zorvita.sqlite")); }
    static QDateTime at(int day, int hour, int minute = 0) {
        return QDateTime(QDate(2026, 3, day), QTime(hour, minute));
    }
    static QStringList titles(const QList<Entry>& entries) {
        QStringList out;
        for (const Entry& e : entries) {
            out << e.title;
        }
        return out;
    }
};

}  // namespace

// The same title reported again (a stream repeats its metadata, or clears it between songs) is
// one entry; a station that never names a title is one entry per listening session, and the
// session's entry gives way to its first title.
TEST_F(HistoryTest, RecorderKeepsEachTitleOncePerChange) {
    HistoryStore store(db());
    HistoryRecorder recorder(store);
    const QString jazz = QStringLiteral("http://jazz.example/");
    const QString talk = QStringLiteral("http://talk.example/");
    recorder.played(at(1, 8), QStringLiteral("Jazz"), jazz, QString());
    recorder.played(at(1, 8, 1), QStringLiteral("Jazz"), jazz, QStringLiteral("A - One"));
    recorder.played(at(1, 8, 2), QStringLiteral("Jazz"), jazz, QStringLiteral("A - One"));
    recorder.played(at(1, 8, 3), QStringLiteral("Jazz"), jazz, QString());
    recorder.played(at(1, 8, 4), QStringLiteral("Jazz"), jazz, QStringLiteral("A - One"));
    recorder.played(at(1, 8, 5), QStringLiteral("Jazz"), jazz, QStringLiteral("B - Two"));
    recorder.played(at(1, 9), QStringLiteral("Talk"), talk, QString());
    recorder.played(at(1, 9, 1), QStringLiteral("Talk"), talk, QString());
    recorder.stopped();
    recorder.played(at(1, 10), QStringLiteral("Talk"), talk, QString());
    recorder.played(at(1, 11), QStringLiteral("Jazz"), jazz, QStringLiteral("B - Two"));

    const QList<Entry> all = store.find({});
    EXPECT_EQ(titles(all), (QStringList{QStringLiteral("B - Two"), QString(), QString(),
                                        QStringLiteral("B - Two"), QStringLiteral("A - One")}));
    EXPECT_EQ(all[1].station, QStringLiteral("Talk"));
    EXPECT_EQ(all[1].time, at(1, 10));
    EXPECT_EQ(all[4].url, jazz);
    EXPECT_EQ(all[4].time, at(1, 8, 1));
}

TEST_F(HistoryTest, SearchesAnyCaseInAnyScriptAndFiltersByStationAndDay) {
    HistoryStore store(db());
    store.add(at(1, 7), QStringLiteral("Radio Один"), QStringLiteral("http://a.example/"),
              QStringLiteral("Ёлка - Прованс"));
    store.add(at(1, 23, 59), QStringLiteral("Jazz"), QStringLiteral("http://j.example/"),
              QStringLiteral("MILES - So What"));
    store.add(at(2, 0, 1), QStringLiteral("Jazz"), QStringLiteral("http://j.example/"),
              QStringLiteral("100% Jazz_Hits"));
    store.add(at(2, 12), QStringLiteral("Talk"), QStringLiteral("http://t.example/"),
              QStringLiteral("News at noon"));

    EXPECT_EQ(titles(store.find({QStringLiteral("ёЛКА"), {}, {}})),
              QStringList{QStringLiteral("Ёлка - Прованс")});
    EXPECT_EQ(titles(store.find({QStringLiteral("miles"), {}, {}})),
              QStringList{QStringLiteral("MILES - So What")});
    // The search's own wildcards are plain characters.
    EXPECT_EQ(titles(store.find({QStringLiteral("0%"), {}, {}})),
              QStringList{QStringLiteral("100% Jazz_Hits")});
    EXPECT_TRUE(store.find({QStringLiteral("z_H"), {}, {}}).size() == 1);
    EXPECT_TRUE(store.find({QStringLiteral("a_z"), {}, {}}).isEmpty());
    // The station's name is searched too.
    EXPECT_EQ(store.find({QStringLiteral("один"), {}, {}}).size(), 1);

    EXPECT_EQ(titles(store.find({{}, QStringLiteral("Jazz"), {}})),
              (QStringList{QStringLiteral("100% Jazz_Hits"), QStringLiteral("MILES - So What")}));
    EXPECT_EQ(titles(store.find({{}, {}, QDate(2026, 3, 1)})),
              (QStringList{QStringLiteral("MILES - So What"), QStringLiteral("Ёлка - Прованс")}));
    EXPECT_EQ(
        titles(store.find({QStringLiteral("jazz"), QStringLiteral("Jazz"), QDate(2026, 3, 2)})),
        QStringList{QStringLiteral("100% Jazz_Hits")});
    EXPECT_EQ(store.stations(), (QStringList{QStringLiteral("Jazz"), QStringLiteral("Radio Один"),
                                             QStringLiteral("Talk")}));
}

TEST_F(HistoryTest, CapAndClearRemoveOnlyTheHistorysEntries) {
    {
        // Another feature's table in the same file: the history never touches it.
        QSqlDatabase other =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(db());
        ASSERT_TRUE(other.open());
        QSqlQuery q(other);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE directory_stations (name TEXT)")));
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO directory_stations VALUES ('kept')")));
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));

    HistoryStore store(db());
    EXPECT_EQ(store.notice(), QString());
    QSignalSpy changed(&store, &HistoryStore::changed);
    store.add(at(1, 8), QStringLiteral("S"), QStringLiteral("http://s.example/"),
              QStringLiteral("old"));
    store.add(at(5, 8), QStringLiteral("S"), QStringLiteral("http://s.example/"),
              QStringLiteral("new"));
    EXPECT_EQ(store.removeOlderThan(at(3, 0)), 1);
    EXPECT_EQ(titles(store.find({})), QStringList{QStringLiteral("new")});
    EXPECT_EQ(store.removeOlderThan(at(3, 0)), 0);
    store.clear();
    EXPECT_EQ(store.count(), 0);
    EXPECT_EQ(changed.count(), 4);

    QSqlDatabase check =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
    check.setDatabaseName(db());
    ASSERT_TRUE(check.open());
    QSqlQuery q(check);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT name FROM directory_stations")) && q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("kept"));
    q.finish();
    check.close();
    check = {};
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
}

// A damaged file is set aside with its contents, the history starts empty in a new file, and
// the program says so once: the next start finds a sound database and says nothing.
TEST_F(HistoryTest, DamagedDatabaseIsSetAsideAndTheHistoryStartsEmpty) {
    QFile bad(db());
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    const QByteArray garbage = QByteArray("not a database at all ").repeated(300);
    bad.write(garbage);
    bad.close();
    {
        HistoryStore store(db());
        EXPECT_TRUE(store.isOpen());
        EXPECT_TRUE(store.notice().startsWith(QStringLiteral("The history's database ") + db() +
                                              QStringLiteral(" was damaged. It was set aside as ") +
                                              db() + QStringLiteral(".bad-")));
        EXPECT_TRUE(store.notice().endsWith(QStringLiteral(" and the history starts empty.")));
        EXPECT_EQ(store.count(), 0);
        EXPECT_NE(store.add(at(1, 1), QStringLiteral("S"), QStringLiteral("http://s.example/"),
                            QStringLiteral("t")),
                  0);
    }
    const QStringList aside =
        QDir(path(QString())).entryList({QStringLiteral("zorvita.sqlite.bad-*")});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(path(aside[0]));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), garbage);

    HistoryStore again(db());
    EXPECT_EQ(again.notice(), QString());
    EXPECT_EQ(again.count(), 1);
}

TEST_F(HistoryTest, NoFolderMeansNoHistoryWithoutFailing) {
    HistoryStore store(QString{});
    EXPECT_FALSE(store.isOpen());
    EXPECT_EQ(store.notice(),
              QStringLiteral("The history is not kept: there is no folder for its database."));
    EXPECT_EQ(store.add(at(1, 1), QStringLiteral("S"), QStringLiteral("u"), QStringLiteral("t")),
              0);
    EXPECT_TRUE(store.find({}).isEmpty());
}

TEST(HistoryCsv, QuotesFieldsAndDisarmsFormulas) {
    const QList<Entry> entries = {
        {1, QDateTime(QDate(2026, 3, 1), QTime(8, 5, 9)), QStringLiteral("Jazz, \"Live\""),
         QStringLiteral("http://j.example/"), QStringLiteral("=HYPERLINK(\"x\")")},
        {2, QDateTime(QDate(2026, 3, 1), QTime(9, 0)), QStringLiteral("Радио"),
         QStringLiteral("http://r.example/"), QStringLiteral("Line\nbreak")},
    };
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(history::writeCsv(entries, out));
    EXPECT_EQ(out.data(),
              "\xEF\xBB\xBF" +
                  QStringLiteral("Time,Station,Address,Title\r\n"
                                 "2026-03-01 08:05:09,\"Jazz, \"\"Live\"\"\",http://j.example/,"
                                 "\"'=HYPERLINK(\"\"x\"\")\"\r\n"
                                 "2026-03-01 09:00:00,Радио,http://r.example/,\"Line\nbreak\"\r\n")
                      .toUtf8());
}

TEST_F(HistoryTest, KeepDaysDefaultsToAYear) {
    EXPECT_EQ(history::keepDays(settings()), 365);
    history::saveKeepDays(settings(), 30);
    EXPECT_EQ(history::keepDays(settings()), 30);
}
