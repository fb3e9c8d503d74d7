#include "directory/station_list_reader.h"

#include <QString>

#include <gtest/gtest.h>

#include <vector>

namespace {

using directory::DirectoryStation;
using directory::StationListReader;

struct Read {
    bool ok = false;
    QString error;
    std::vector<DirectoryStation> stations;
    qint64 skipped = 0;
};

// Feeds the body in pieces of `piece` bytes, as it would arrive from the network.
Read read(const QByteArray& body, qsizetype piece = 4096) {
    Read result;
    StationListReader reader(
        [&](DirectoryStation&& station) { result.stations.push_back(std::move(station)); });
    bool fed = true;
    for (qsizetype at = 0; at < body.size() && fed; at += piece) {
        fed = reader.feed(QByteArrayView(body).sliced(at, std::min(piece, body.size() - at)));
    }
    result.ok = reader.finish();
    result.error = reader.error();
    result.skipped = reader.skipped();
    return result;
}

const QByteArray kTwo = R"([
  {"stationuuid":"u-1","name":"Radio Velmora","url":"http://a.invalid/playlist.pls",
   "url_resolved":"http://a.invalid/live","favicon":"http://a.invalid/icon.png",
   "tags":"Jazz,blues, jazz ,","country":"Avaloria","language":"english,spanish","codec":"mp3",
   "bitrate":128,"lastcheckok":1,"clickcount":42,"votes":7},
  {"stationuuid":"u-2","name":"Волна Зен","url":"https://b.invalid/stream","tags":"",
   "country":"Volskaya","language":"russian","codec":"AAC","bitrate":"64","lastcheckok":0,
   "clickcount":"5","votes":null,"extra":{"nested":[1,2,{"x":"}]"}]}}
])";

TEST(StationListReader, ReadsEveryFieldTheCopyKeeps) {
    const Read result = read(kTwo);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    ASSERT_EQ(result.stations.size(), 2u);
    const DirectoryStation& first = result.stations[0];
    EXPECT_EQ(first.uuid, QStringLiteral("u-1"));
    EXPECT_EQ(first.name, QStringLiteral("Radio Velmora"));
    // The resolved address is taken over the given one, which may be a playlist.
    EXPECT_EQ(first.url, QStringLiteral("http://a.invalid/live"));
    EXPECT_EQ(first.favicon, QStringLiteral("http://a.invalid/icon.png"));
    EXPECT_EQ(first.tags, (QStringList{QStringLiteral("jazz"), QStringLiteral("blues")}));
    EXPECT_EQ(first.languages, (QStringList{QStringLiteral("english"), QStringLiteral("spanish")}));
    EXPECT_EQ(first.country, QStringLiteral("Avaloria"));
    EXPECT_EQ(first.codec, QStringLiteral("MP3"));
    EXPECT_EQ(first.bitrate, 128);
    EXPECT_TRUE(first.lastCheckOk);
    EXPECT_EQ(first.clicks, 42);
    EXPECT_EQ(first.votes, 7);
    const DirectoryStation& second = result.stations[1];
    EXPECT_EQ(second.name, QStringLiteral("Волна Зен"));
    EXPECT_EQ(second.url, QStringLiteral("https://b.invalid/stream"));
    EXPECT_TRUE(second.tags.isEmpty());
    // Numbers sent as strings are read; null is nothing.
    EXPECT_EQ(second.bitrate, 64);
    EXPECT_EQ(second.clicks, 5);
    EXPECT_EQ(second.votes, 0);
    EXPECT_FALSE(second.lastCheckOk);
}

// A piece boundary may fall anywhere: inside a string, after a backslash, between objects.
TEST(StationListReader, GivesTheSameStationsWhateverThePieces) {
    const QByteArray body =
        R"([{"name":"A \"quoted\" \\ name}","url":"http://a.invalid/"} , {"name":"B","url":"http://b.invalid/"}])";
    for (const qsizetype piece : {1, 2, 3, 7, 4096}) {
        const Read result = read(body, piece);
        ASSERT_TRUE(result.ok) << piece;
        ASSERT_EQ(result.stations.size(), 2u) << piece;
        EXPECT_EQ(result.stations[0].name, QStringLiteral("A \"quoted\" \\ name}"));
        EXPECT_EQ(result.stations[1].name, QStringLiteral("B"));
    }
}

TEST(StationListReader, RefusesBodiesThatAreNotAStationList) {
    const struct {
        QByteArray body;
        const char* error;
    } cases[] = {
        {"<html><body>Bad gateway</body></html>", "The station list is not a JSON array."},
        {"", "The station list is empty."},
        {R"({"name":"x","url":"http://x.invalid/"})", "The station list is not a JSON array."},
        {"[1, 2, 3]", "The station list holds something else than stations."},
        {R"(["http://x.invalid/"])", "The station list holds something else than stations."},
        {R"([{"name":"A","url":"http://a.invalid/"},)", "The station list is cut off."},
        {R"([{"name":"A","url":"http://a.invalid/"})", "The station list is cut off."},
        {R"([{"name":"A","url":"http://a.invalid/"},])",
         "The station list holds something else than stations."},
        {R"([{"name":"A" "url":"http://a.invalid/"}])", "The station list is not valid JSON."},
        {R"([{"name":"A","url":"http://a.invalid/"}] trailing)",
         "The station list is followed by other data."},
        {R"([{"name":"A"}{"name":"B"}])", "The station list is not valid JSON."},
    };
    for (const auto& c : cases) {
        const Read result = read(c.body, 5);
        EXPECT_FALSE(result.ok) << c.body.toStdString();
        EXPECT_EQ(result.error, QString::fromUtf8(c.error)) << c.body.toStdString();
    }
}

TEST(StationListReader, AnEmptyListIsAWholeList) {
    const Read result = read(" [ ] \n");
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(result.stations.empty());
}

TEST(StationListReader, RefusesAnEntryLargerThanAMebibyte) {
    const QByteArray body = "[{\"name\":\"" + QByteArray(2 * 1024 * 1024, 'a') + "\"}]";
    const Read result = read(body);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, QStringLiteral("The station list holds an entry of more than 1 MiB."));
}

TEST(StationListReader, SkipsEntriesWithoutANameOrAPlayableAddress) {
    const Read result = read(R"j([
        {"url":"http://nameless.invalid/"},
        {"name":"   ","url":"http://blank.invalid/"},
        {"name":"No address"},
        {"name":"File","url":"file:///etc/passwd"},
        {"name":"Script","url":"javascript:alert(1)"},
        {"name":"No host","url":"http:///live"},
        {"name":"Blank inside","url":"http://a.invalid/li ve"},
        {"name":"Number","url":42},
        {"name":"Kept","url":"","url_resolved":"HTTPS://kept.invalid:8000/a?b=c"}
    ])j");
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.skipped, 8);
    ASSERT_EQ(result.stations.size(), 1u);
    EXPECT_EQ(result.stations[0].url, QStringLiteral("https://kept.invalid:8000/a?b=c"));
}

TEST(StationListReader, CutsLongTextsAndNeverKeepsControlCharacters) {
    const QString hugeName(100 * 1024, QLatin1Char('x'));
    const QByteArray body = R"j([{"name":")j" + hugeName.toUtf8() +
                            R"j(","url":"http://a.invalid/"},
        {"name":"Bell\u0007Tab\tNew\nline\u001b[31m  \u202eevil\u0000end","url":"http://b.invalid/",
         "country":"\u0085Next\u2028Line","tags":"a\u0000b"},
        {"name":"\ud83c\udfb5 Music \udc00 lone","url":"http://c.invalid/"}])j";
    const Read result = read(body);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    ASSERT_EQ(result.stations.size(), 3u);
    EXPECT_EQ(result.stations[0].name.size(), StationListReader::kMaxName);
    EXPECT_EQ(result.stations[1].name, QStringLiteral("Bell Tab New line [31m evil end"));
    EXPECT_EQ(result.stations[1].country, QStringLiteral("Next Line"));
    EXPECT_EQ(result.stations[1].tags, QStringList{QStringLiteral("a b")});
    // A pair of surrogates is one character and stays; a lone one does not.
    EXPECT_EQ(result.stations[2].name, QStringLiteral("\U0001F3B5 Music lone"));
}

TEST(CleanText, NeverCutsBetweenTheHalvesOfAPair) {
    const QString text = QStringLiteral("ab\U0001F3B5");
    EXPECT_EQ(directory::cleanText(text, 3), QStringLiteral("ab"));
    EXPECT_EQ(directory::cleanText(text, 4), text);
}

}  // namespace
