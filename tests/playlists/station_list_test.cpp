#include "playlists/station_list.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace playlists {
void PrintTo(const Station& station, std::ostream* out) {
    *out << '{' << station.name.toStdString() << ", " << station.url.toStdString() << '}';
}
}  // namespace playlists

using playlists::ReadResult;
using playlists::Station;

namespace {

QList<Station> list(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    QList<Station> stations;
    for (const auto& [name, url] : pairs) {
        stations.append({QString::fromUtf8(name), QString::fromUtf8(url)});
    }
    return stations;
}

}  // namespace

// An IPTV-style list as media centre programs write it: attributes before the name, a comma
// inside a quoted group title, CR LF line ends, tags the reader does not know.
TEST(M3uReader, ReadsExtendedEntriesWithAttributes) {
    const QByteArray file =
        "#EXTM3U x-tvg-url=\"http://guide.example/epg.xml\"\r\n"
        "#EXTINF:-1 tvg-id=\"jazz.fm\" tvg-name=\"Jazz FM\" tvg-logo=\"http://l.example/j.png\" "
        "group-title=\"Music, Jazz\",Jazz FM (128k)\r\n"
        "#EXTVLCOPT:network-caching=1000\r\n"
        "http://jazz.example:8000/live\r\n"
        "#EXTINF:0 tvg-name=\"Talk One\" group-title=\"Talk\",\r\n"
        "#EXTGRP:Talk\r\n"
        "https://talk.example/one.aac\r\n"
        "\r\n"
        "mms://old.example/stream\r\n";
    const ReadResult read = playlists::readM3u(file);
    EXPECT_TRUE(read.error.isEmpty());
    EXPECT_EQ(read.stations, list({{"Jazz FM (128k)", "http://jazz.example:8000/live"},
                                   {"Talk One", "https://talk.example/one.aac"},
                                   {"mms://old.example/stream", "mms://old.example/stream"}}));
}

// A music player's list beside its files: relative paths, absolute paths, file: addresses and
// Windows paths are not stations and are counted, as are addresses with blanks or control
// characters; a name does not carry over to the next entry.
TEST(M3uReader, SkipsAndCountsWhatIsNotAStream) {
    const QByteArray file =
        "#EXTM3U\n"
        "#EXTINF:215,Artist - Song\n"
        "Music/Artist/Song.mp3\n"
        "/home/user/Music/b.ogg\n"
        "file:///home/user/c.flac\n"
        "C:\\Music\\d.mp3\n"
        "javascript:alert(1)\n"
        "http://radio.example/a b\n"
        "http://radio.example/\x8D\n"
        "http://radio.example/stream\n";
    const ReadResult read = playlists::readM3u(file);
    EXPECT_EQ(read.skippedLocal, 7);
    EXPECT_EQ(read.stations,
              list({{"http://radio.example/stream", "http://radio.example/stream"}}));
}

// A list written by a player that numbers from zero, with gaps, padded numbers, keys in any
// case, a count that lies, an entry without an address and another section after it.
TEST(PlsReader, ReadsAnyNumberingAndKeyCase) {
    const QByteArray file =
        "[Playlist]\n"
        "NumberOfEntries=9\n"
        "FILE10 = http://ten.example/\n"
        "title10=Ten\n"
        "File0=http://zero.example/\n"
        "Title0=Zero\n"
        "file02=http://two.example/\n"
        "TITLE2=Two\n"
        "Length2=-1\n"
        "Title5=Five has no file\n"
        "File7=\n"
        "File99999999999999999999999=http://huge.example/\n"
        "Version=2\n"
        "[other]\n"
        "File1=http://not.in.playlist.example/\n";
    const ReadResult read = playlists::readPls(file);
    EXPECT_EQ(read.stations, list({{"Zero", "http://zero.example/"},
                                   {"Two", "http://two.example/"},
                                   {"Ten", "http://ten.example/"},
                                   {"http://huge.example/", "http://huge.example/"}}));
    EXPECT_EQ(read.skippedNoAddress, 2);
}

TEST(XspfReader, ReadsTracksWithTheirFirstStreamLocation) {
    const QByteArray file =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">\n"
        "  <title>My radios</title>\n"
        "  <trackList>\n"
        "    <track><location>file:///srv/a.mp3</location>"
        "<location>http://a.example/live?x=1&amp;y=2</location><title>A &amp; B</title>"
        "<extension application=\"http://x.example\"><track><location>http://no.example/"
        "</location></track></extension></track>\n"
        "    <track><annotation>Only annotated</annotation>"
        "<location>https://b.example/</location></track>\n"
        "    <track><location>../relative.ogg</location></track>\n"
        "    <track><title>Nothing</title></track>\n"
        "  </trackList>\n"
        "</playlist>\n";
    const ReadResult read = playlists::readXspf(file);
    EXPECT_TRUE(read.error.isEmpty()) << read.error.toStdString();
    EXPECT_EQ(read.stations, list({{"A & B", "http://a.example/live?x=1&y=2"},
                                   {"Only annotated", "https://b.example/"}}));
    EXPECT_EQ(read.skippedLocal, 1);
    EXPECT_EQ(read.skippedNoAddress, 1);
}

// Entities that expand (the "billion laughs") or read other files must never be expanded: any
// document type is refused before it is looked at.
TEST(XspfReader, RefusesDocumentTypesAndBrokenXml) {
    const QByteArray laughs =
        "<?xml version=\"1.0\"?>\n"
        "<!DOCTYPE playlist [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]>\n"
        "<playlist><trackList><track><title>&c;</title><location>http://x.example/</location>"
        "</track></trackList></playlist>";
    const QByteArray external =
        "<?xml version=\"1.0\"?><!DOCTYPE playlist [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
        "<playlist><trackList><track><title>&e;</title></track></trackList></playlist>";
    for (const QByteArray& file : {laughs, external}) {
        const ReadResult read = playlists::readXspf(file);
        EXPECT_EQ(read.error,
                  QStringLiteral("The XSPF file declares a document type, which is not read."));
        EXPECT_TRUE(read.stations.isEmpty());
    }
    const ReadResult undeclared = playlists::readXspf(
        "<playlist><trackList><track><title>&nope;</title></track></trackList></playlist>");
    EXPECT_TRUE(undeclared.error.startsWith(QStringLiteral("The XSPF file is damaged at line 1")));
    EXPECT_EQ(playlists::readXspf("<html><body/></html>").error,
              QStringLiteral("The file is not an XSPF playlist."));
}

TEST(StationListText, DecodesUtf8BomAndWindows1252) {
    const QString expected = QStringLiteral("Café – Zürich “Live” €");
    const QByteArray utf8 = expected.toUtf8();
    EXPECT_EQ(playlists::decodeText(utf8), expected);
    EXPECT_EQ(playlists::decodeText("\xEF\xBB\xBF" + utf8), expected);
    EXPECT_EQ(playlists::decodeText("Caf\xE9 \x96 Z\xFCrich \x93Live\x94 \x80"), expected);

    // The byte-order mark must not become part of the first line: "[playlist]" would not be
    // found and an M3U's first address would not parse.
    const ReadResult pls = playlists::readStationList(
        "\xEF\xBB\xBF[playlist]\nFile1=http://a.example/\nTitle1=" + utf8 + "\n", QString());
    EXPECT_EQ(pls.stations, (QList<Station>{{expected, QStringLiteral("http://a.example/")}}));
    const ReadResult m3u = playlists::readStationList(
        "\xEF\xBB\xBFhttp://b.example/\n#EXTINF:-1,Caf\xC3\xA9\nhttp://c.example/\n",
        QStringLiteral("x.m3u"));
    EXPECT_EQ(m3u.stations,
              list({{"http://b.example/", "http://b.example/"}, {"Café", "http://c.example/"}}));
}

TEST(StationListFile, RefusesBinaryDataAndFilesAbove16MiB) {
    QByteArray binary("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
    EXPECT_EQ(playlists::readStationList(binary, QStringLiteral("a.m3u")).error,
              QStringLiteral("The file holds binary data, not a list of stations."));
    EXPECT_EQ(playlists::readStationList(binary, QStringLiteral("a.pls")).error,
              QStringLiteral("The file holds binary data, not a list of stations."));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.m3u"));
    QFile big(path);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(playlists::kMaxFileBytes + 1));
    big.close();
    const ReadResult read = playlists::readStationListFile(path);
    EXPECT_EQ(read.error,
              path + QStringLiteral(" is larger than 16 MiB: it is not a station list."));
}

// A line of a megabyte is read (as one skipped entry), not taken as a station or refused whole.
TEST(StationListFile, TakesLongLinesInStride) {
    const QByteArray longName(1024 * 1024, 'n');
    const QByteArray longUrl = "http://a.example/" + QByteArray(1024 * 1024, 'p');
    const QByteArray unnamedUrl = "http://a.example/" + QByteArray(4000, 'q');
    const ReadResult read = playlists::readM3u("#EXTINF:-1," + longName + "\nhttp://a.example/\n" +
                                               longUrl + "\n" + unnamedUrl + "\n");
    ASSERT_EQ(read.stations.size(), 2);
    EXPECT_EQ(read.stations[0].name.size(), 256);
    // An entry without a name shows its address, cut to the same length.
    EXPECT_EQ(read.stations[1].name, QString::fromLatin1(unnamedUrl.left(256)));
    EXPECT_EQ(read.stations[1].url, QString::fromLatin1(unnamedUrl));
    EXPECT_EQ(read.skippedLocal, 1);
}

// Names and addresses in several scripts, with the characters each format must escape, come
// back exactly as they were exported, in every format.
TEST(StationListExport, RoundTripsEveryFormat) {
    const QList<Station> stations = list({
        {"Радио Москва", "http://ru.example/поток"},
        {"東京 FM, \"Live\" <1>", "https://jp.example/live?a=1&b=2"},
        {"Ελληνικό & Co = 100%", "http://gr.example:8080/;stream.mp3"},
        {"إذاعة", "mms://ar.example/r"},
        {"#1 [Hits]", "http://hits.example/#frag"},
    });
    QTemporaryDir dir;
    for (const char* name : {"out.m3u8", "out.m3u", "out.pls", "out.xspf", "OUT.PLS"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        ASSERT_EQ(playlists::writeStationListFile(path, stations), QString()) << name;
        const ReadResult read = playlists::readStationListFile(path);
        EXPECT_TRUE(read.error.isEmpty()) << name;
        EXPECT_EQ(read.stations, stations) << name;
    }
    EXPECT_EQ(playlists::writeStationListFile(dir.filePath(QStringLiteral("out.txt")), stations),
              QStringLiteral("Give the file name one of the extensions .m3u8, .m3u, .pls or "
                             ".xspf: it says which format to write."));
}

TEST(StationListExport, WritesExtendedM3uAndNumberedPls) {
    const QList<Station> stations =
        list({{"One", "http://1.example/"}, {"Two", "http://2.example/"}});
    EXPECT_EQ(playlists::writeM3u8(stations),
              "#EXTM3U\n#EXTINF:-1,One\nhttp://1.example/\n#EXTINF:-1,Two\nhttp://2.example/\n");
    EXPECT_EQ(playlists::writePls(stations),
              "[playlist]\nFile1=http://1.example/\nTitle1=One\nLength1=-1\n"
              "File2=http://2.example/\nTitle2=Two\nLength2=-1\nNumberOfEntries=2\nVersion=2\n");
}
