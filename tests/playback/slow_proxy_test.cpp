// The slow, unreliable network the fault tests and the soak put between the player and the
// local site: its faults must come where its seed says, or a test meeting them could fail by
// chance.
#include "tools/slow-proxy/slow_proxy.h"
#include "tools/vendor-site/vendor_site.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using slow_proxy::ResetPlan;
using slow_proxy::SlowProxy;

std::vector<std::optional<qint64>> draw(std::uint32_t seed, double share, int count) {
    ResetPlan plan(seed, share, 1000);
    std::vector<std::optional<qint64>> drawn;
    for (int i = 0; i < count; ++i) {
        drawn.push_back(plan.next());
    }
    return drawn;
}

TEST(ResetPlan, ASeedAlwaysGivesTheSamePlanAndAboutTheShareAsked) {
    EXPECT_EQ(draw(7, 0.05, 200), draw(7, 0.05, 200));
    EXPECT_NE(draw(7, 0.05, 200), draw(8, 0.05, 200));
    int resets = 0;
    for (const auto& at : draw(7, 0.05, 10000)) {
        if (at) {
            ++resets;
            EXPECT_GE(*at, 0);
            EXPECT_LT(*at, 1000);
        }
    }
    EXPECT_GT(resets, 400);
    EXPECT_LT(resets, 600);
    for (const auto& at : draw(7, 0.0, 1000)) {
        EXPECT_FALSE(at.has_value());
    }
    for (const auto& at : draw(7, 1.0, 1000)) {
        EXPECT_TRUE(at.has_value());
    }
}

TEST(ResetPlan, FindsASeedThatPutsTheResetsWhereATestWantsThem) {
    const std::vector<bool> pattern = {false, true, false, false};
    const std::uint32_t seed = slow_proxy::seedStartingWith(pattern, 0.05, 1000, 500);
    ResetPlan plan(seed, 0.05, 1000);
    EXPECT_FALSE(plan.next().has_value());
    const std::optional<qint64> second = plan.next();
    ASSERT_TRUE(second.has_value());
    EXPECT_GE(*second, 500);
    EXPECT_FALSE(plan.next().has_value());
    EXPECT_FALSE(plan.next().has_value());
}

class SlowProxyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QFile page(root_.filePath(QStringLiteral("page.htm")));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<p>headlines</p>");
        page.close();
        ASSERT_TRUE(site_.listen(0));
    }

    std::unique_ptr<SlowProxy> proxy(int delayMs, std::uint32_t seed) {
        slow_proxy::Options options;
        options.targetPort = site_.port();
        options.delayMs = delayMs;
        options.seed = seed;
        options.resetWithinBytes = kWithin;
        auto p = std::make_unique<SlowProxy>(options);
        EXPECT_TRUE(p->listen(0));
        return p;
    }

    struct Exchange {
        QByteArray reply;
        qint64 firstByteMs = -1;
        QAbstractSocket::SocketError error = QAbstractSocket::UnknownSocketError;
    };
    // Sends a request through the proxy and reads until the connection ends or `bytes` came.
    static Exchange exchange(quint16 port, const QByteArray& request, qsizetype bytes = -1) {
        Exchange e;
        QTcpSocket socket;
        QObject::connect(&socket, &QAbstractSocket::errorOccurred,
                         [&](QAbstractSocket::SocketError error) { e.error = error; });
        QElapsedTimer clock;
        clock.start();
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.write(request);
        (void)QTest::qWaitFor(
            [&] {
                if (socket.bytesAvailable() > 0 && e.firstByteMs < 0) {
                    e.firstByteMs = clock.elapsed();
                }
                e.reply += socket.readAll();
                return socket.state() == QAbstractSocket::UnconnectedState ||
                       (bytes >= 0 && e.reply.size() >= bytes);
            },
            30000);
        e.reply += socket.readAll();
        return e;
    }

    static constexpr qint64 kWithin = 16 * 1024;
    QTemporaryDir root_;
    vendor_site::VendorSite site_{root_.path()};
};

TEST_F(SlowProxyTest, PassesTheAnswerOnUnchangedNoSoonerThanTheDelay) {
    const auto p = proxy(500, slow_proxy::seedStartingWith({false}, 0.05, kWithin));
    const Exchange e = exchange(p->port(), "GET /page.htm HTTP/1.0\r\n\r\n");
    EXPECT_TRUE(e.reply.startsWith("HTTP/1.0 200 OK\r\n")) << e.reply.constData();
    EXPECT_TRUE(e.reply.endsWith("\r\n\r\n<p>headlines</p>"));
    // The answer is held from when the server sent it, after the request left here.
    EXPECT_GE(e.firstByteMs, 450);
    EXPECT_EQ(p->connections(), 1);
    EXPECT_EQ(p->resets(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return p->open() == 0; }, 5000));
}

TEST_F(SlowProxyTest, ResetsTheConnectionsItsPlanPicksAndServesTheOthers) {
    const std::uint32_t seed = slow_proxy::seedStartingWith({true, false}, 0.05, kWithin, 1024);
    std::optional<qint64> resetAt = ResetPlan(seed, 0.05, kWithin).next();
    ASSERT_TRUE(resetAt.has_value());
    const auto p = proxy(0, seed);
    int announced = -1;
    QObject::connect(p.get(), &SlowProxy::connectionReset, [&](int n) { announced = n; });

    // The endless stream ends early, cut off within the bytes the plan says.
    const Exchange cut = exchange(p->port(), "GET /stream.mp3 HTTP/1.0\r\n\r\n", 1 << 20);
    EXPECT_LE(cut.reply.size(), *resetAt);
    EXPECT_TRUE(cut.reply.startsWith("HTTP/1.0 200 OK\r\n"));
    EXPECT_EQ(cut.error, QAbstractSocket::RemoteHostClosedError);
    EXPECT_EQ(p->resets(), 1);
    EXPECT_EQ(announced, 0);
    // The server's side was let go too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return site_.streamListeners() == 0; }, 5000));

    const Exchange whole = exchange(p->port(), "GET /stream.mp3 HTTP/1.0\r\n\r\n", 2 * kWithin);
    EXPECT_GE(whole.reply.size(), 2 * kWithin);
    EXPECT_EQ(p->resets(), 1);
    EXPECT_EQ(p->connections(), 2);
}

}  // namespace
