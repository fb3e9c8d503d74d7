#include "directory/find_stations_window.h"
#include "directory/directory_client.h"
#include "directory/icon_cache.h"
#include "directory/station_sink.h"
#include "tools/directory-standin/standin.h"
#include "tools/directory-standin/standin_data.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QHostAddress>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

using directory::DirectoryClient;
using directory::FindStationsWindow;
using directory::StationSink;
using directory_standin::Standin;

constexpr int kStations = 3000;
constexpr int kWaitMs = 60000;
const QString kTone = QStringLiteral("http://127.0.0.1:9/stream.mp3");

// The station list as the session keeps it: plays are recorded, an address is added once.
class ListSink final : public StationSink {
  public:
    void play(const QString& name, const QString& url) override { played.emplace_back(name, url); }
    Added add(const QString& name, const QString& url) override {
        for (const auto& station : list) {
            if (station.second == url) {
                return Added::AlreadyThere;
            }
        }
        list.emplace_back(name, url);
        return Added::Added;
    }
    std::vector<std::pair<QString, QString>> played;
    std::vector<std::pair<QString, QString>> list;
};

class FindStationsWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        standin =
            std::make_unique<Standin>(directory_standin::generateStationList(kStations, kTone));
        ASSERT_TRUE(standin->listen());
        client = std::make_unique<DirectoryClient>(dir.filePath(QStringLiteral("zorvita.sqlite")));
        client->setServers({standin->baseUrl()});
    }

    void refreshCopy() {
        QSignalSpy done(client.get(), &DirectoryClient::refreshed);
        client->refresh();
        ASSERT_TRUE(done.wait(kWaitMs));
        ASSERT_TRUE(done.first().at(0).toBool());
    }

    std::unique_ptr<FindStationsWindow> open() {
        auto window = std::make_unique<FindStationsWindow>(*client, sink);
        window->show();
        return window;
    }

    static QStringList column(const FindStationsWindow& window, int column) {
        QStringList out;
        for (int i = 0; i < window.results()->topLevelItemCount(); ++i) {
            out << window.results()->topLevelItem(i)->text(column);
        }
        return out;
    }

    static void choose(QComboBox* combo, const QString& value) {
        const int index = combo->findData(value);
        ASSERT_GE(index, 0) << value.toStdString();
        combo->setCurrentIndex(index);
    }

    QTemporaryDir dir;
    std::unique_ptr<Standin> standin;
    std::unique_ptr<DirectoryClient> client;
    ListSink sink;
};

TEST_F(FindStationsWindowTest, OpeningWithoutACopyDownloadsItAndShowsTheResults) {
    auto window = open();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Find Stations"));
    EXPECT_TRUE(client->refreshing());
    EXPECT_EQ(window->results()->topLevelItemCount(), 0);
    EXPECT_TRUE(window->progressBar()->isVisible());
    EXPECT_EQ(window->copyLabel()->text(), QStringLiteral("Downloading the station directory…"));
    QSignalSpy done(client.get(), &DirectoryClient::refreshed);
    ASSERT_TRUE(done.wait(kWaitMs));
    EXPECT_EQ(window->results()->topLevelItemCount(), FindStationsWindow::kRows);
    EXPECT_FALSE(window->progressBar()->isVisible());
    EXPECT_TRUE(window->copyLabel()->text().startsWith(
        QStringLiteral("Copy of the station directory from ")));
    EXPECT_TRUE(window->copyLabel()->text().endsWith(QStringLiteral(", 3000 stations.")));
    EXPECT_GT(window->countryFilter()->count(), 1);
    EXPECT_EQ(standin->listRequests(), 1);
}

TEST_F(FindStationsWindowTest, ShowsNameCountryTagsCodecAndBitRateMostPlayedFirst) {
    refreshCopy();
    auto window = open();
    EXPECT_EQ(standin->listRequests(), 1);  // a fresh copy is not fetched again
    QTreeWidgetItem* header = window->results()->headerItem();
    EXPECT_EQ(header->text(0), QStringLiteral("Name"));
    EXPECT_EQ(header->text(1), QStringLiteral("Country"));
    EXPECT_EQ(header->text(2), QStringLiteral("Tags"));
    EXPECT_EQ(header->text(3), QStringLiteral("Codec"));
    EXPECT_EQ(header->text(4), QStringLiteral("Bit rate"));
    // What a screen reader calls the two controls that have no label.
    EXPECT_EQ(window->searchField()->accessibleName(), QStringLiteral("Search"));
    EXPECT_EQ(window->results()->accessibleName(), QStringLiteral("Stations found"));
    QTreeWidgetItem* first = window->results()->topLevelItem(0);
    EXPECT_TRUE(first->text(0).startsWith(QStringLiteral("Test Tone ")));
    EXPECT_EQ(first->text(2), QStringLiteral("test tone"));
    EXPECT_TRUE(first->text(4).endsWith(QStringLiteral(" kbit/s")));
    EXPECT_EQ(window->copyLabel()->text().contains(QStringLiteral("could not")), false);
}

TEST_F(FindStationsWindowTest, TypingAndFiltersNarrowTheListAtOnce) {
    refreshCopy();
    auto window = open();
    QTest::keyClicks(window->searchField(), QStringLiteral("test to"));
    EXPECT_EQ(window->results()->topLevelItemCount(), kStations / 250);
    for (const QString& name : column(*window, 0)) {
        EXPECT_TRUE(name.startsWith(QStringLiteral("Test Tone "))) << name.toStdString();
    }
    window->searchField()->clear();

    const QString country = window->countryFilter()->itemData(1).toString();
    choose(window->countryFilter(), country);
    const QStringList countries = column(*window, 1);
    ASSERT_FALSE(countries.isEmpty());
    EXPECT_EQ(countries.count(country), countries.size());

    choose(window->codecFilter(), QStringLiteral("FLAC"));
    EXPECT_EQ(column(*window, 3).count(QStringLiteral("FLAC")), column(*window, 3).size());
    choose(window->bitrateFilter(), QStringLiteral("320"));
    EXPECT_EQ(column(*window, 4).count(QStringLiteral("320 kbit/s")), column(*window, 4).size());

    choose(window->countryFilter(), QString());
    choose(window->codecFilter(), QString());
    choose(window->bitrateFilter(), QStringLiteral("0"));
    choose(window->tagFilter(), QStringLiteral("jazz"));
    for (const QString& tags : column(*window, 2)) {
        EXPECT_TRUE(tags.split(QStringLiteral(", ")).contains(QStringLiteral("jazz")));
    }
    const int withTag = window->results()->topLevelItemCount();
    window->workingFilter()->setChecked(true);
    EXPECT_LT(window->results()->topLevelItemCount(), withTag);
    QTest::keyClicks(window->searchField(), QStringLiteral("zzzzqx"));
    EXPECT_EQ(window->results()->topLevelItemCount(), 0);
    EXPECT_FALSE(window->playButton()->isEnabled());
}

TEST_F(FindStationsWindowTest, EnterPlaysWithoutAddingAndTellsTheDirectoryOnce) {
    refreshCopy();
    auto window = open();
    QTest::keyClicks(window->searchField(), QStringLiteral("test tone"));
    QTest::keyClick(window->searchField(), Qt::Key_Return);
    ASSERT_EQ(sink.played.size(), 1u);
    EXPECT_TRUE(sink.played[0].first.startsWith(QStringLiteral("Test Tone ")));
    EXPECT_EQ(sink.played[0].second, kTone);
    EXPECT_TRUE(sink.list.empty());
    EXPECT_EQ(window->messageLabel()->text(),
              QStringLiteral("Playing ") + sink.played[0].first + QLatin1Char('.'));

    QSignalSpy reported(client.get(), &DirectoryClient::clickReported);
    ASSERT_TRUE(reported.wait(kWaitMs));
    // The list's own activation (Enter, double-click) plays too; the click is not sent again.
    window->results()->setFocus();
    QTest::keyClick(window->results(), Qt::Key_Return);
    QTreeWidgetItem* second = window->results()->topLevelItem(1);
    const QPoint at = window->results()->visualItemRect(second).center();
    // A double-click is a click and then the second press, as the system sends them.
    QTest::mouseClick(window->results()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(window->results()->viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(sink.played.size(), 3u);
    EXPECT_EQ(sink.played[2].first, second->text(0));
    window->results()->setCurrentItem(window->results()->topLevelItem(0));
    window->playSelected();
    EXPECT_EQ(sink.played.size(), 4u);
    // The double-clicked station's click is sent after any wrong second one would have been.
    ASSERT_TRUE(reported.wait(kWaitMs));
    EXPECT_EQ(standin->allClicks(), 2);
}

TEST_F(FindStationsWindowTest, AddingTheSameStationTwiceSaysItIsThereAlready) {
    refreshCopy();
    auto window = open();
    const QString name = window->results()->topLevelItem(0)->text(0);
    window->addButton()->click();
    ASSERT_EQ(sink.list.size(), 1u);
    EXPECT_EQ(sink.list[0].first, name);
    EXPECT_EQ(window->messageLabel()->text(),
              QStringLiteral("Added ") + name + QStringLiteral(" to My Stations."));
    window->addButton()->click();
    EXPECT_EQ(sink.list.size(), 1u);
    EXPECT_EQ(window->messageLabel()->text(), name + QStringLiteral(" is already in My Stations."));
}

TEST_F(FindStationsWindowTest, SaysWhenTheCopyWasMadeAndWhyItCouldNotBeRefreshed) {
    refreshCopy();
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    client->setServers(
        {QStringLiteral("http://127.0.0.1:") + QString::number(closed.serverPort())});
    closed.close();
    auto window = open();
    QSignalSpy done(client.get(), &DirectoryClient::refreshed);
    client->refresh();
    ASSERT_TRUE(done.wait(kWaitMs));
    const QString text = window->copyLabel()->text();
    EXPECT_TRUE(text.contains(QStringLiteral(", 3000 stations. It could not be refreshed at ")))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(
        QStringLiteral(": The station directory could not be reached: Connection refused")))
        << text.toStdString();
    EXPECT_EQ(window->results()->topLevelItemCount(), FindStationsWindow::kRows);
}

TEST_F(FindStationsWindowTest, RowsInViewShowTheirStationsIconsKeptOnDisk) {
    standin->setStationList(
        directory_standin::generateStationList(kStations, kTone, standin->baseUrl()));
    refreshCopy();
    const QString folder = dir.filePath(QStringLiteral("icons"));
    directory::IconCache icons(folder);
    FindStationsWindow window(*client, sink, &icons);
    window.show();
    QTreeWidget* list = window.results();
    const QDeadlineTimer deadline(kWaitMs);
    while (icons.fetching() > 0 && !deadline.hasExpired()) {
        QTest::qWait(20);
    }
    ASSERT_EQ(icons.fetching(), 0);
    // The window shows the rows of the empty search, in this order.
    const auto rows = client->store().search(directory::SearchQuery{});
    ASSERT_EQ(int(rows.size()), list->topLevelItemCount());
    QStringList good;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QIcon icon = list->topLevelItem(i)->icon(0);
        if (icon.cacheKey() != FindStationsWindow::placeholderIcon().cacheKey()) {
            good << rows[size_t(i)].favicon;
        }
    }
    ASSERT_FALSE(good.isEmpty());
    // Only rows in view asked, never all 200.
    const int requests = standin->iconRequests();
    EXPECT_LT(requests, 60);
    const QStringList files = QDir(folder).entryList(QDir::Files);
    EXPECT_FALSE(files.isEmpty());
    for (const QString& file : files) {
        EXPECT_EQ(QImage(QDir(folder).filePath(file)).size(), QSize(64, 64));
    }
    for (const QString& url : good) {
        EXPECT_FALSE(url.contains(QStringLiteral("broken")) ||
                     url.contains(QStringLiteral("huge")));
    }

    // The next run finds them on disk and asks for none of them.
    directory::IconCache again(folder);
    for (const QString& url : good) {
        EXPECT_FALSE(again.icon(url).isNull()) << url.toStdString();
    }
    EXPECT_EQ(again.fetching(), 0);
    EXPECT_EQ(standin->iconRequests(), requests);
}

TEST(IconFromBytes, KeepsPicturesSmallAndRefusesTheRest) {
    QImage big(96, 48, QImage::Format_ARGB32);
    big.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    big.save(&buffer, "PNG");
    EXPECT_EQ(directory::iconFromBytes(png).size(), QSize(64, 32));

    QImage small(16, 16, QImage::Format_ARGB32);
    small.fill(Qt::blue);
    QByteArray smallPng;
    QBuffer smallBuffer(&smallPng);
    smallBuffer.open(QIODevice::WriteOnly);
    small.save(&smallBuffer, "PNG");
    EXPECT_EQ(directory::iconFromBytes(smallPng).size(), QSize(16, 16));

    EXPECT_TRUE(directory::iconFromBytes("<html>not a picture</html>").isNull());
    EXPECT_TRUE(directory::iconFromBytes(QByteArray()).isNull());
    // A header that claims 30000 x 30000 pixels is refused before anything is decoded.
    QByteArray huge = png;
    for (const int at : {16, 20}) {
        huge[at] = 0;
        huge[at + 1] = 0;
        huge[at + 2] = char(30000 >> 8);
        huge[at + 3] = char(30000 & 0xff);
    }
    EXPECT_TRUE(directory::iconFromBytes(huge).isNull());
}

}  // namespace
