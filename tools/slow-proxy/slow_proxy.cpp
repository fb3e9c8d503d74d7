#include "tools/slow-proxy/slow_proxy.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

#include <algorithm>
#include <deque>
#include <utility>

namespace slow_proxy {

ResetPlan::ResetPlan(std::uint32_t seed, double share, qint64 withinBytes)
    : generator_(seed),
      threshold_(static_cast<std::uint64_t>(std::clamp(share, 0.0, 1.0) * 4294967296.0)),
      withinBytes_(std::max<qint64>(withinBytes, 1)) {}

std::optional<qint64> ResetPlan::next() {
    const bool reset = generator_() < threshold_;
    // Drawn for every connection, so whether one is reset does not shift the later ones' points.
    const auto at = static_cast<qint64>(generator_() % static_cast<std::uint64_t>(withinBytes_));
    if (!reset) {
        return std::nullopt;
    }
    return at;
}

std::uint32_t seedStartingWith(const std::vector<bool>& pattern, double share, qint64 withinBytes,
                               qint64 minBytes) {
    for (std::uint32_t seed = 1;; ++seed) {
        ResetPlan plan(seed, share, withinBytes);
        const bool fits = std::all_of(pattern.begin(), pattern.end(), [&](bool reset) {
            const std::optional<qint64> at = plan.next();
            return at.has_value() == reset && (!at || *at >= minBytes);
        });
        if (fits) {
            return seed;
        }
    }
}

// One client's connection and its own to the server.
class SlowProxy::Connection final : public QObject {
  public:
    Connection(SlowProxy* proxy, QTcpSocket* client, int number, std::optional<qint64> resetAt)
        : QObject(proxy), proxy_(proxy), client_(client), number_(number), resetAt_(resetAt) {
        client_->setParent(this);
        upstream_ = new QTcpSocket(this);
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] { passOn(); });
        connect(client_, &QTcpSocket::readyRead, this, [this] { forwardRequest(); });
        connect(client_, &QTcpSocket::disconnected, this, [this] { end(); });
        connect(upstream_, &QTcpSocket::connected, this, [this] { forwardRequest(); });
        connect(upstream_, &QTcpSocket::readyRead, this, [this] {
            answer_.emplace_back(proxy_->clock_.elapsed() + proxy_->options_.delayMs,
                                 upstream_->readAll());
            schedule();
        });
        // The server's end reaches the client after the answer before it, delayed the same.
        connect(upstream_, &QTcpSocket::disconnected, this, [this] { serverEnded(); });
        connect(upstream_, &QTcpSocket::errorOccurred, this, [this] { serverEnded(); });
        upstream_->connectToHost(proxy_->options_.targetHost, proxy_->options_.targetPort);
        proxy_->live_.insert(this);
    }
    ~Connection() override { proxy_->live_.erase(this); }

  private:
    void forwardRequest() {
        if (upstream_->state() == QAbstractSocket::ConnectedState) {
            upstream_->write(client_->readAll());
        }
    }

    void serverEnded() {
        if (!serverEnded_) {
            serverEnded_ = true;
            endsAt_ = proxy_->clock_.elapsed() + proxy_->options_.delayMs;
            schedule();
        }
    }

    void schedule() {
        if (ended_) {
            return;
        }
        const qint64 due = !answer_.empty() ? answer_.front().first : endsAt_;
        if (answer_.empty() && !serverEnded_) {
            return;
        }
        timer_.start(static_cast<int>(std::max<qint64>(due - proxy_->clock_.elapsed(), 0)));
    }

    void passOn() {
        const qint64 now = proxy_->clock_.elapsed();
        while (!answer_.empty() && answer_.front().first <= now) {
            QByteArray piece = std::move(answer_.front().second);
            answer_.pop_front();
            if (resetAt_ && passed_ + piece.size() >= *resetAt_) {
                client_->write(piece.left(*resetAt_ - passed_));
                client_->flush();
                reset();
                return;
            }
            passed_ += piece.size();
            client_->write(piece);
        }
        if (answer_.empty() && serverEnded_ && endsAt_ <= now) {
            client_->disconnectFromHost();
            return;
        }
        schedule();
    }

    // A linger time of zero makes closing send a reset instead of the orderly end.
    void reset() {
        const struct linger abrupt { 1, 0 };
        ::setsockopt(static_cast<int>(client_->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abrupt,
                     sizeof abrupt);
        ++proxy_->resets_;
        Q_EMIT proxy_->connectionReset(number_);
        client_->abort();
        end();
    }

    void end() {
        if (ended_) {
            return;
        }
        ended_ = true;
        timer_.stop();
        upstream_->abort();
        deleteLater();
    }

    SlowProxy* proxy_;
    QTcpSocket* client_;
    QTcpSocket* upstream_;
    int number_;
    std::optional<qint64> resetAt_;
    qint64 passed_ = 0;
    std::deque<std::pair<qint64, QByteArray>> answer_;
    QTimer timer_;
    bool serverEnded_ = false;
    qint64 endsAt_ = 0;
    bool ended_ = false;
};

SlowProxy::SlowProxy(Options options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      plan_(options_.seed, options_.resetShare, options_.resetWithinBytes),
      server_(new QTcpServer(this)) {
    clock_.start();
    connect(server_, &QTcpServer::newConnection, this, &SlowProxy::accept);
}

SlowProxy::~SlowProxy() {
    // Each connection takes itself out of live_ as it goes.
    while (!live_.empty()) {
        delete *live_.begin();
    }
}

bool SlowProxy::listen(quint16 port) {
    return server_->listen(QHostAddress::LocalHost, port);
}

quint16 SlowProxy::port() const {
    return server_->serverPort();
}

void SlowProxy::accept() {
    while (QTcpSocket* client = server_->nextPendingConnection()) {
        new Connection(this, client, connections_++, plan_.next());
    }
}

}  // namespace slow_proxy
