#include "directory/directory_store.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

using directory::DirectoryStation;
using directory::SearchQuery;

SearchQuery words(const QString& text) {
    SearchQuery query;
    query.text = text;
    return query;
}

using directory::DirectoryStore;
using directory::Facet;
using directory::SearchQuery;

DirectoryStation station(const QString& name, qint64 clicks, const QString& country = {},
                         const QStringList& tags = {}, const QString& codec = QStringLiteral("MP3"),
                         int bitrate = 128, bool ok = true,
                         const QStringList& languages = {QStringLiteral("english")}) {
    DirectoryStation s;
    s.uuid = QStringLiteral("uuid-") + name;
    s.name = name;
    s.url = QStringLiteral("http://") + QString::number(qHash(name)) + QStringLiteral(".invalid/");
    s.country = country;
    s.tags = tags;
    s.codec = codec;
    s.bitrate = bitrate;
    s.lastCheckOk = ok;
    s.clicks = clicks;
    s.languages = languages;
    return s;
}

QStringList names(const std::vector<DirectoryStation>& rows) {
    QStringList out;
    for (const DirectoryStation& row : rows) {
        out << row.name;
    }
    return out;
}

class DirectoryStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        store = std::make_unique<DirectoryStore>(dir.filePath(QStringLiteral("zorvita.sqlite")),
                                                 QStringLiteral("store-test"));
        ASSERT_TRUE(store->isOpen()) << store->error().toStdString();
        const std::vector<DirectoryStation> stations = {
            station(QStringLiteral("Radio Velmora"), 50, QStringLiteral("Avaloria"),
                    {QStringLiteral("jazz"), QStringLiteral("blues")}),
            station(QStringLiteral("Velvet Jazz FM"), 900, QStringLiteral("Brenmark"),
                    {QStringLiteral("jazz")}, QStringLiteral("AAC"), 64),
            station(QStringLiteral("Café Radio"), 300, QStringLiteral("Avaloria"),
                    {QStringLiteral("chillout")}, QStringLiteral("MP3"), 192, false,
                    {QStringLiteral("spanish")}),
            station(QStringLiteral("Радио Волна"), 700, QStringLiteral("Volskaya"),
                    {QStringLiteral("news")}, QStringLiteral("MP3"), 320, true,
                    {QStringLiteral("russian")}),
            station(QStringLiteral("रेडियो तरंग"), 10, QStringLiteral("Rajapura"),
                    {QStringLiteral("talk")}, QStringLiteral("OGG"), 96, true,
                    {QStringLiteral("hindi")}),
            station(QStringLiteral("Radio Velmora Two"), 600, QStringLiteral("Avaloria"),
                    {QStringLiteral("smooth jazz")}),
        };
        ASSERT_TRUE(store->replace(stations, QDateTime::currentDateTimeUtc()))
            << store->error().toStdString();
    }

    QStringList find(SearchQuery query) { return names(store->search(query)); }
    QStringList find(const QString& text) { return find(words(text)); }

    QTemporaryDir dir;
    std::unique_ptr<DirectoryStore> store;
};

TEST_F(DirectoryStoreTest, EmptySearchListsEveryStationMostPopularFirst) {
    EXPECT_EQ(find(QString()),
              (QStringList{QStringLiteral("Velvet Jazz FM"), QStringLiteral("Радио Волна"),
                           QStringLiteral("Radio Velmora Two"), QStringLiteral("Café Radio"),
                           QStringLiteral("Radio Velmora"), QStringLiteral("रेडियो तरंग")}));
}

// Stations played equally often are ordered by their votes, for words and filters alike.
TEST_F(DirectoryStoreTest, EqualClicksAreOrderedByVotes) {
    std::vector<DirectoryStation> stations;
    for (const auto& [name, votes] : {std::pair{"Radio Few", 3}, std::pair{"Radio Most", 40},
                                      std::pair{"Radio None", 0}, std::pair{"Radio Some", 12}}) {
        stations.push_back(station(QString::fromUtf8(name), 100, QStringLiteral("Avaloria")));
        stations.back().votes = votes;
    }
    stations.push_back(station(QStringLiteral("Radio Played"), 101, QStringLiteral("Avaloria")));
    ASSERT_TRUE(store->replace(stations, QDateTime::currentDateTimeUtc()));
    const QStringList expected = {QStringLiteral("Radio Played"), QStringLiteral("Radio Most"),
                                  QStringLiteral("Radio Some"), QStringLiteral("Radio Few"),
                                  QStringLiteral("Radio None")};
    EXPECT_EQ(find(QString()), expected);
    EXPECT_EQ(find(QStringLiteral("radio")), expected);
    SearchQuery country;
    country.country = QStringLiteral("Avaloria");
    EXPECT_EQ(find(country), expected);
}

TEST_F(DirectoryStoreTest, EveryWordIsAPrefixOfAWordOfTheNameOrTheTags) {
    EXPECT_EQ(find(QStringLiteral("vel")),
              (QStringList{QStringLiteral("Velvet Jazz FM"), QStringLiteral("Radio Velmora Two"),
                           QStringLiteral("Radio Velmora")}));
    EXPECT_EQ(find(QStringLiteral("radio velm")),
              (QStringList{QStringLiteral("Radio Velmora Two"), QStringLiteral("Radio Velmora")}));
    // Tags are searched too: "jazz" is a tag of one and a word of another's name.
    EXPECT_EQ(find(QStringLiteral("JAZZ")),
              (QStringList{QStringLiteral("Velvet Jazz FM"), QStringLiteral("Radio Velmora Two"),
                           QStringLiteral("Radio Velmora")}));
    EXPECT_TRUE(find(QStringLiteral("elmora")).isEmpty());
    EXPECT_TRUE(find(QStringLiteral("radio nothing")).isEmpty());
}

TEST_F(DirectoryStoreTest, FindsNamesInOtherScriptsAndWithoutTheirAccents) {
    EXPECT_EQ(find(QStringLiteral("cafe")), QStringList{QStringLiteral("Café Radio")});
    EXPECT_EQ(find(QStringLiteral("рад")), QStringList{QStringLiteral("Радио Волна")});
    EXPECT_EQ(find(QStringLiteral("волна")), QStringList{QStringLiteral("Радио Волна")});
    // Vowel signs are parts of words in Devanagari, not word breaks.
    EXPECT_EQ(find(QStringLiteral("रेडि")), QStringList{QStringLiteral("रेडियो तरंग")});
}

// The text goes into the word index's query language: quotes, operators and column names must
// be taken as plain words, never as syntax.
TEST_F(DirectoryStoreTest, TextThatLooksLikeQuerySyntaxIsPlainWords) {
    for (const char* text : {"\"", "radio\" OR \"", "NEAR(radio", "words: radio", "*", "radio -",
                             "^radio", "(", "'; DROP TABLE directory_stations; --"}) {
        store->search(words(QString::fromUtf8(text)));
    }
    EXPECT_EQ(find(QStringLiteral("radio\" OR \"velvet")).size(), 0);
    EXPECT_EQ(find(QStringLiteral("(radio)")).size(), 3);
    EXPECT_EQ(find(QString()).size(), 6);
}

TEST_F(DirectoryStoreTest, FiltersNarrowTheResults) {
    SearchQuery query;
    query.country = QStringLiteral("Avaloria");
    EXPECT_EQ(find(query),
              (QStringList{QStringLiteral("Radio Velmora Two"), QStringLiteral("Café Radio"),
                           QStringLiteral("Radio Velmora")}));
    query.text = QStringLiteral("radio");
    query.onlyWorking = true;
    EXPECT_EQ(find(query),
              (QStringList{QStringLiteral("Radio Velmora Two"), QStringLiteral("Radio Velmora")}));

    SearchQuery tag;
    tag.tag = QStringLiteral("jazz");  // the whole tag: "smooth jazz" is another one
    EXPECT_EQ(find(tag),
              (QStringList{QStringLiteral("Velvet Jazz FM"), QStringLiteral("Radio Velmora")}));
    tag.text = QStringLiteral("radio");
    EXPECT_EQ(find(tag), QStringList{QStringLiteral("Radio Velmora")});

    SearchQuery language;
    language.language = QStringLiteral("russian");
    EXPECT_EQ(find(language), QStringList{QStringLiteral("Радио Волна")});

    SearchQuery codec;
    codec.codec = QStringLiteral("AAC");
    EXPECT_EQ(find(codec), QStringList{QStringLiteral("Velvet Jazz FM")});

    SearchQuery bitrate;
    bitrate.minBitrate = 192;
    EXPECT_EQ(find(bitrate),
              (QStringList{QStringLiteral("Радио Волна"), QStringLiteral("Café Radio")}));
}

TEST_F(DirectoryStoreTest, StopsAtTheLimit) {
    SearchQuery query;
    query.limit = 2;
    EXPECT_EQ(find(query),
              (QStringList{QStringLiteral("Velvet Jazz FM"), QStringLiteral("Радио Волна")}));
}

TEST_F(DirectoryStoreTest, FilterValuesComeWithTheirCountsMostCommonFirst) {
    const std::vector<directory::FacetValue> countries = store->facet(Facet::Country);
    ASSERT_EQ(countries.size(), 4u);
    EXPECT_EQ(countries[0].value, QStringLiteral("Avaloria"));
    EXPECT_EQ(countries[0].stations, 3);
    const std::vector<directory::FacetValue> tags = store->facet(Facet::Tag);
    ASSERT_FALSE(tags.empty());
    EXPECT_EQ(tags[0].value, QStringLiteral("jazz"));
    EXPECT_EQ(tags[0].stations, 2);
    EXPECT_EQ(store->facet(Facet::Codec).size(), 3u);
    EXPECT_EQ(store->facet(Facet::Language).size(), 4u);
}

// A second copy replaces the first whole (a rename into the names of tables that still exist,
// with indexes of the same names, would fail here).
TEST_F(DirectoryStoreTest, ANewCopyReplacesTheOldOneAgainAndAgain) {
    for (int round = 0; round < 3; ++round) {
        const QDateTime made = QDateTime(QDate(2026, 1, 2 + round), QTime(3, 4), Qt::UTC);
        ASSERT_TRUE(store->replace({station(QStringLiteral("Only One"), 1)}, made))
            << store->error().toStdString();
        EXPECT_EQ(find(QString()), QStringList{QStringLiteral("Only One")});
        EXPECT_EQ(store->state().madeAt, made);
        EXPECT_EQ(store->state().stations, 1);
        EXPECT_TRUE(store->state().lastError.isEmpty());
    }
}

TEST_F(DirectoryStoreTest, AFailedRefreshIsRememberedBesideTheCopy) {
    const QDateTime made = store->state().madeAt;
    store->noteFailure(QStringLiteral("The station directory answered 503."),
                       QDateTime::currentDateTimeUtc());
    DirectoryStore reopened(dir.filePath(QStringLiteral("zorvita.sqlite")),
                            QStringLiteral("store-test-2"));
    EXPECT_EQ(reopened.state().lastError, QStringLiteral("The station directory answered 503."));
    EXPECT_EQ(reopened.state().madeAt, made);
    EXPECT_EQ(names(reopened.search(words(QStringLiteral("velvet")))),
              QStringList{QStringLiteral("Velvet Jazz FM")});
}

TEST_F(DirectoryStoreTest, AStationCountsAsPlayedOncePerDay) {
    const QDate today(2026, 12, 13);
    EXPECT_TRUE(store->firstClickToday(QStringLiteral("u-1"), today));
    EXPECT_FALSE(store->firstClickToday(QStringLiteral("u-1"), today));
    EXPECT_TRUE(store->firstClickToday(QStringLiteral("u-2"), today));
    EXPECT_TRUE(store->firstClickToday(QStringLiteral("u-1"), today.addDays(1)));
    EXPECT_FALSE(store->firstClickToday(QString(), today));
}

TEST(DirectoryStore, AStoreWithoutACopyFindsNothing) {
    QTemporaryDir dir;
    DirectoryStore store(dir.filePath(QStringLiteral("zorvita.sqlite")), QStringLiteral("empty"));
    EXPECT_FALSE(store.hasCopy());
    EXPECT_TRUE(store.search(SearchQuery{}).empty());
    EXPECT_TRUE(store.facet(Facet::Country).empty());
    EXPECT_FALSE(store.state().madeAt.isValid());
}

TEST(MatchExpression, MakesEveryWordAQuotedPrefix) {
    EXPECT_EQ(directory::matchExpression(QStringLiteral("  Radio-Velm  \"x\" ")),
              QStringLiteral("\"Radio\"* \"Velm\"* \"x\"*"));
    EXPECT_EQ(directory::matchExpression(QStringLiteral("\"*()^:")), QString());
}

}  // namespace
