#include "songs/icy_reader.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace songs {
namespace {

// A server on 127.0.0.1 that answers every connection with `answer(path)` and then closes.
class ScriptedServer {
  public:
    explicit ScriptedServer(std::function<QByteArray(const QByteArray&)> answer)
        : answer_(std::move(answer)) {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = server_.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                const QByteArray request = socket->readAll();
                requests << request;
                socket->write(answer_(request.split(' ').value(1)));
                socket->disconnectFromHost();
            });
        });
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
    }
    QString url(const char* path) const {
        return QStringLiteral("http://127.0.0.1:%1%2")
            .arg(server_.serverPort())
            .arg(QLatin1String(path));
    }
    QList<QByteArray> requests;

  private:
    QTcpServer server_;
    std::function<QByteArray(const QByteArray&)> answer_;
};

TEST(IcyReader, ReadsAnIcyAnswerAfterARedirectWithItsTitleAtItsByte) {
    ScriptedServer server([](const QByteArray& path) -> QByteArray {
        if (path == "/listen") {
            return "HTTP/1.1 302 Found\r\nLocation: /live\r\n\r\n";
        }
        return QByteArray("ICY 200 OK\r\nicy-name: Old Server\r\nicy-metaint: 4\r\n\r\n") + "abcd" +
               char(1) + QByteArray("StreamTitle='X';", 16) + "efgh" + char(0) + "ij";
    });
    IcyReader reader;
    QByteArray audio;
    QList<QPair<qint64, QString>> titles;
    QObject::connect(&reader, &IcyReader::audio, [&](const QByteArray& a) { audio += a; });
    QObject::connect(&reader, &IcyReader::title, [&](qint64 at, const QString& t) {
        titles.append({at, t});
    });
    QSignalSpy started(&reader, &IcyReader::started);
    reader.setGraceMs(0);
    reader.open(QUrl(server.url("/listen")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return audio.size() == 10; }, 10000));
    ASSERT_EQ(started.size(), 1);
    const auto info = started.at(0).at(0).value<IcyReader::Info>();
    EXPECT_EQ(info.name, QStringLiteral("Old Server"));
    EXPECT_EQ(info.metaInterval, 4);
    EXPECT_EQ(audio, QByteArray("abcdefghij"));
    ASSERT_EQ(titles.size(), 1);
    EXPECT_EQ(titles[0].first, 4);
    EXPECT_EQ(titles[0].second, QStringLiteral("X"));
    EXPECT_TRUE(server.requests.value(1).contains("Icy-MetaData: 1\r\n"));
}

TEST(IcyReader, AnErrorAnswerEndsTheStreamWithTheStatus) {
    ScriptedServer server(
        [](const QByteArray&) -> QByteArray { return "HTTP/1.0 404 Not Found\r\n\r\n"; });
    IcyReader reader;
    QSignalSpy gone(&reader, &IcyReader::gone);
    reader.open(QUrl(server.url("/missing")));
    ASSERT_TRUE(gone.wait(10000));
    EXPECT_EQ(gone.at(0).at(0).toString(), QStringLiteral("The station answered 404."));
    EXPECT_FALSE(reader.isOpen());
}

TEST(IcyReader, NobodyListeningEndsTheStreamAfterTheGrace) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    IcyReader reader;
    reader.setGraceMs(300);
    QSignalSpy gone(&reader, &IcyReader::gone);
    QSignalSpy dropped(&reader, &IcyReader::dropped);
    reader.open(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
    ASSERT_TRUE(gone.wait(10000));
    EXPECT_EQ(gone.at(0).at(0).toString(), QStringLiteral("The station's stream ended."));
    EXPECT_EQ(dropped.size(), 0);  // it never started
}

}  // namespace
}  // namespace songs
