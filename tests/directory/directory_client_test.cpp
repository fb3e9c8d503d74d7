#include "directory/directory_client.h"
#include "tools/directory-standin/standin.h"
#include "tools/directory-standin/standin_data.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using directory::DirectoryClient;
using directory::DownloadLimits;
using directory::SearchQuery;
using directory_standin::Standin;

constexpr int kStations = 2000;
constexpr int kWaitMs = 60000;

const QByteArray& stationList() {
    static const QByteArray list = directory_standin::generateStationList(
        kStations, QStringLiteral("http://127.0.0.1:9/stream.mp3"));
    return list;
}

// A port where nothing listens: connecting is refused.
QString refusingServer() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return QStringLiteral("http://127.0.0.1:") + QString::number(server.serverPort());
}

SearchQuery words(const QString& text) {
    SearchQuery query;
    query.text = text;
    return query;
}

class DirectoryClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        standin = std::make_unique<Standin>(stationList());
        ASSERT_TRUE(standin->listen());
        client = std::make_unique<DirectoryClient>(dir.filePath(QStringLiteral("zorvita.sqlite")));
        client->setServers({standin->baseUrl()});
    }

    // Runs one refresh to its end; returns whether the copy was replaced.
    bool refresh(QString* message = nullptr) {
        QSignalSpy done(client.get(), &DirectoryClient::refreshed);
        client->refresh();
        EXPECT_TRUE(done.wait(kWaitMs));
        if (done.isEmpty()) {
            return false;
        }
        if (message) {
            *message = done.first().at(1).toString();
        }
        return done.first().at(0).toBool();
    }

    qint64 copySize() { return client->store().state().stations; }

    QTemporaryDir dir;
    std::unique_ptr<Standin> standin;
    std::unique_ptr<DirectoryClient> client;
};

TEST_F(DirectoryClientTest, FirstDownloadMakesTheCopyThatSearchesRunOn) {
    EXPECT_TRUE(client->refreshDue(QDateTime::currentDateTimeUtc()));
    ASSERT_TRUE(refresh());
    EXPECT_EQ(copySize(), kStations);
    EXPECT_EQ(standin->listRequests(), 1);
    // A good client names itself and takes the list compressed.
    EXPECT_EQ(standin->lastUserAgent(), QByteArray("Zorvita/") + ZORVITA_TEST_VERSION);
    EXPECT_TRUE(standin->lastAcceptEncoding().contains("gzip"));

    const auto all = client->store().search(SearchQuery{});
    ASSERT_EQ(all.size(), 200u);
    EXPECT_TRUE(all.front().name.startsWith(QStringLiteral("Test Tone")));
    for (size_t i = 1; i < all.size(); ++i) {
        EXPECT_GE(all[i - 1].clicks, all[i].clicks);
    }
    const auto tones = client->store().search(words(QStringLiteral("test ton")));
    EXPECT_EQ(tones.size(), size_t(kStations / 250));
    EXPECT_EQ(tones.front().url, QStringLiteral("http://127.0.0.1:9/stream.mp3"));
    // A fresh copy is not fetched again the same day.
    EXPECT_FALSE(client->refreshDue(QDateTime::currentDateTimeUtc()));
    EXPECT_TRUE(client->refreshDue(QDateTime::currentDateTimeUtc().addDays(1)));
}

TEST_F(DirectoryClientTest, SearchGoesOnFromTheCopyWhenTheServerIsGone) {
    ASSERT_TRUE(refresh());
    standin.reset();
    client.reset();
    DirectoryClient offline(dir.filePath(QStringLiteral("zorvita.sqlite")));
    EXPECT_EQ(offline.store().search(words(QStringLiteral("test"))).size(),
              size_t(kStations / 250));
    EXPECT_FALSE(offline.refreshDue(QDateTime::currentDateTimeUtc()));
}

TEST_F(DirectoryClientTest, ARefreshThatFailsKeepsTheOldCopyAndSaysWhy) {
    ASSERT_TRUE(refresh());
    const QDateTime made = client->store().state().madeAt;
    const struct {
        Standin::Fault fault;
        QByteArray body;
        const char* message;  // for a cut-off list, the start of it
    } cases[] = {
        {Standin::Fault::Unavailable,
         {},
         "The station directory answered 503 Service Unavailable."},
        {Standin::Fault::CutOff, {}, "The station list was cut off: "},
        {Standin::Fault::None, "<html>Maintenance</html>", "The station list is not a JSON array."},
        {Standin::Fault::None, R"({"error":"rate limited"})",
         "The station list is not a JSON array."},
        {Standin::Fault::None, "[1,2,3]", "The station list holds something else than stations."},
        {Standin::Fault::None, R"([{"name":"A","url":"http://a.invalid/"},)",
         "The station list is cut off."},
        {Standin::Fault::None, "[]", "The station list holds no stations."},
        {Standin::Fault::None, R"([{"name":"no address"}])", "The station list holds no stations."},
        {Standin::Fault::HugeLength,
         {},
         "The station list is larger than 200 MiB; it was not taken."},
    };
    for (const auto& c : cases) {
        standin->setFault(c.fault);
        if (c.body.isNull()) {
            standin->clearStationBody();
        } else {
            standin->setStationBody(c.body);
        }
        QString message;
        EXPECT_FALSE(refresh(&message)) << c.body.toStdString();
        if (c.fault == Standin::Fault::CutOff) {
            // Seen by the transfer or, where it ends quietly, by the reader of the list.
            EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.message)) ||
                        message == QStringLiteral("The station list is cut off."))
                << message.toStdString();
        } else {
            EXPECT_EQ(message, QString::fromUtf8(c.message)) << c.body.toStdString();
        }
        EXPECT_EQ(copySize(), kStations);
        EXPECT_EQ(client->store().state().madeAt, made);
        EXPECT_EQ(client->store().state().lastError, message);
        EXPECT_EQ(client->store().search(words(QStringLiteral("test"))).size(),
                  size_t(kStations / 250));
    }
    // A day later a refresh is due, but not again within the hour after a failed one.
    const QDateTime tomorrow = QDateTime::currentDateTimeUtc().addDays(1);
    EXPECT_TRUE(client->refreshDue(tomorrow));
    client->store().noteFailure(QStringLiteral("down"), tomorrow);
    EXPECT_FALSE(client->refreshDue(tomorrow.addSecs(30 * 60)));
    EXPECT_TRUE(client->refreshDue(tomorrow.addSecs(61 * 60)));
    // The next good list replaces the copy and clears the reason.
    standin->setFault(Standin::Fault::None);
    standin->clearStationBody();
    ASSERT_TRUE(refresh());
    EXPECT_TRUE(client->store().state().lastError.isEmpty());
}

TEST_F(DirectoryClientTest, ARefusedConnectionKeepsTheOldCopy) {
    ASSERT_TRUE(refresh());
    client->setServers({refusingServer()});
    QString message;
    EXPECT_FALSE(refresh(&message));
    EXPECT_EQ(message,
              QStringLiteral("The station directory could not be reached: Connection refused"));
    EXPECT_EQ(copySize(), kStations);
}

// Limits are the test's own, so a stalled server and an endless list end at once.
TEST_F(DirectoryClientTest, AStalledServerAndAnEndlessListMeetTheirLimits) {
    DownloadLimits limits;
    limits.stallMs = 300;
    limits.maxBytes = 1024 * 1024;
    client->setLimits(limits);
    standin->setFault(Standin::Fault::Stall);
    QString message;
    EXPECT_FALSE(refresh(&message));
    EXPECT_EQ(message, QStringLiteral("The station directory stopped sending the station list."));

    standin->setFault(Standin::Fault::Endless);
    EXPECT_FALSE(refresh(&message));
    EXPECT_EQ(message, QStringLiteral("The station list is larger than 1 MiB; it was not taken."));
    EXPECT_FALSE(client->store().hasCopy());
    // Without a copy the next opening tries again at once.
    EXPECT_TRUE(client->refreshDue(QDateTime::currentDateTimeUtc()));
    // Nothing of the attempts is left in the data folder.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("directory-download-*")}).size(), 0);
}

TEST_F(DirectoryClientTest, GoesOnToTheNextServerWhenOneFails) {
    Standin broken(stationList());
    ASSERT_TRUE(broken.listen());
    broken.setFault(Standin::Fault::Unavailable);
    client->setServers({refusingServer(), broken.baseUrl(), standin->baseUrl()});
    ASSERT_TRUE(refresh());
    EXPECT_EQ(copySize(), kStations);
    EXPECT_EQ(standin->listRequests(), 1);
}

TEST_F(DirectoryClientTest, ServersComeFromTheEnvironmentInTheirOrder) {
    client->setServers({});
    qputenv(
        directory::kServerVariable,
        (refusingServer() + QStringLiteral("  ") + standin->baseUrl() + QLatin1Char('/')).toUtf8());
    const bool replaced = refresh();
    qunsetenv(directory::kServerVariable);
    EXPECT_TRUE(replaced);
    EXPECT_EQ(standin->listRequests(), 1);
}

TEST_F(DirectoryClientTest, APlayedStationIsReportedOncePerDay) {
    QSignalSpy reported(client.get(), &DirectoryClient::clickReported);
    client->reportClick(QStringLiteral("uuid-1"));
    ASSERT_TRUE(reported.wait(kWaitMs));
    client->reportClick(QStringLiteral("uuid-1"));
    client->reportClick(QStringLiteral("uuid-2"));
    ASSERT_TRUE(reported.wait(kWaitMs));
    EXPECT_EQ(standin->clicks(QStringLiteral("uuid-1")), 1);
    EXPECT_EQ(standin->clicks(QStringLiteral("uuid-2")), 1);
    EXPECT_EQ(standin->lastUserAgent(), QByteArray("Zorvita/") + ZORVITA_TEST_VERSION);
}

TEST_F(DirectoryClientTest, AClickThatCouldNotBeSentMayBeSentAgain) {
    client->setServers({refusingServer()});
    QSignalSpy reported(client.get(), &DirectoryClient::clickReported);
    client->reportClick(QStringLiteral("uuid-1"));
    ASSERT_TRUE(reported.wait(kWaitMs));
    EXPECT_FALSE(reported.first().at(1).toBool());
    client->setServers({standin->baseUrl()});
    client->reportClick(QStringLiteral("uuid-1"));
    ASSERT_TRUE(reported.wait(kWaitMs));
    EXPECT_EQ(standin->clicks(QStringLiteral("uuid-1")), 1);
}

// The name lookup without the network: "localhost" comes from the hosts file.
TEST(FindServers, NamesEachAddressOfTheRoundRobinName) {
    QStringList found;
    bool called = false;
    QObject context;
    directory::findServers(QStringLiteral("localhost"), &context,
                           [&](QStringList servers, QString) {
                               found = servers;
                               called = true;
                           });
    const QDeadlineTimer deadline(kWaitMs);
    while (!called && !deadline.hasExpired()) {
        QTest::qWait(10);
    }
    ASSERT_TRUE(called);
    EXPECT_TRUE(found.contains(QStringLiteral("https://localhost")))
        << found.join(QLatin1Char(' ')).toStdString();
}

}  // namespace
