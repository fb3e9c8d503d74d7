// Exported station lists as other programs read them: mpv for M3U8 and PLS (it has no XSPF
// reader), libxml2's xmllint for XSPF.
#include "playlists/station_list.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using playlists::Station;

namespace {

// Addresses on a port nothing listens on: mpv is stopped before it opens any of them.
const QList<Station> kStations = {
    {QStringLiteral("Радио Один"), QStringLiteral("http://127.0.0.1:9/поток")},
    {QStringLiteral("東京 \"Live\" & <More>, =1"), QStringLiteral("https://127.0.0.1:9/b?x=1&y=2")},
    {QStringLiteral("إذاعة #2"), QStringLiteral("http://127.0.0.1:9/;stream.mp3")},
};

QByteArray run(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " did not finish";
    }
    return process.readAllStandardOutput();
}

// The playlist as mpv read it: each entry's address and title (empty when it has none).
QList<Station> mpvPlaylist(const QString& file) {
    const QByteArray out = run(
        QStringLiteral("mpv"),
        {QStringLiteral("--no-config"), QStringLiteral("--idle=no"), QStringLiteral("--frames=0"),
         QStringLiteral("--ao=null"), QStringLiteral("--vo=null"), QStringLiteral("--ytdl=no"),
         QStringLiteral("--script=" ZORVITA_SOURCE_DIR "/tests/playlists/mpv_list_playlist.lua"),
         QStringLiteral("--playlist=") + file});
    const qsizetype at = out.indexOf("PLAYLIST ");
    if (at < 0) {
        ADD_FAILURE() << "mpv listed nothing: " << out.toStdString();
        return {};
    }
    const QByteArray json = out.mid(at + 9, out.indexOf('\n', at) - at - 9);
    QList<Station> entries;
    for (const QJsonValue& entry : QJsonDocument::fromJson(json).array()) {
        entries.append({entry[QStringLiteral("title")].toString(),
                        entry[QStringLiteral("filename")].toString()});
    }
    return entries;
}

QStringList xpath(const QString& file, const QString& child) {
    const QByteArray out =
        run(QStringLiteral("xmllint"),
            {QStringLiteral("--nonet"), QStringLiteral("--xpath"),
             QStringLiteral("//*[local-name()='playlist']/*[local-name()='trackList']/"
                            "*[local-name()='track']/*[local-name()='%1']/text()")
                 .arg(child),
             file});
    return QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
}

}  // namespace

TEST(StationListExport, MpvListsTheSameStationsFromM3u8AndPls) {
    QTemporaryDir dir;
    const QString m3u = dir.filePath(QStringLiteral("stations.m3u8"));
    const QString pls = dir.filePath(QStringLiteral("stations.pls"));
    ASSERT_EQ(playlists::writeStationListFile(m3u, kStations), QString());
    ASSERT_EQ(playlists::writeStationListFile(pls, kStations), QString());

    EXPECT_EQ(mpvPlaylist(m3u), kStations);
    // mpv reads a PLS's addresses but not its titles.
    QList<Station> addresses;
    for (const Station& station : kStations) {
        addresses.append({QString(), station.url});
    }
    EXPECT_EQ(mpvPlaylist(pls), addresses);
}

TEST(StationListExport, XmllintReadsTheSameStationsFromXspf) {
    QTemporaryDir dir;
    const QString xspf = dir.filePath(QStringLiteral("stations.xspf"));
    ASSERT_EQ(playlists::writeStationListFile(xspf, kStations), QString());
    QStringList names;
    QStringList urls;
    for (const Station& station : kStations) {
        names << station.name.toHtmlEscaped().replace(QStringLiteral("&quot;"),
                                                      QStringLiteral("\""));
        urls << station.url.toHtmlEscaped();
    }
    EXPECT_EQ(xpath(xspf, QStringLiteral("title")), names);
    EXPECT_EQ(xpath(xspf, QStringLiteral("location")), urls);
}
