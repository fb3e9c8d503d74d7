#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <vector>

class QTcpServer;

namespace slow_proxy {

// Which connections are reset, and after how many bytes of their answer: drawn in order from a
// generator seeded by the caller, so a run with the same seed meets the same faults. The
// generator and the arithmetic are fixed (no library distribution), so a seed means the same
// plan on every machine.
class ResetPlan {
  public:
    ResetPlan(std::uint32_t seed, double share, qint64 withinBytes);

    // For the next connection: the bytes of its answer passed on before the reset, or none
    // when it is not reset.
    std::optional<qint64> next();

  private:
    std::mt19937 generator_;
    std::uint64_t threshold_;
    qint64 withinBytes_;
};

// The smallest seed whose plan starts with the pattern given (true: that connection is reset, at
// or after minBytes), for tests that need their faults at known connections.
std::uint32_t seedStartingWith(const std::vector<bool>& pattern, double share, qint64 withinBytes,
                               qint64 minBytes = 0);

struct Options {
    QString targetHost = QStringLiteral("127.0.0.1");
    quint16 targetPort = 0;
    // Every piece of an answer reaches the client this long after the server sent it.
    int delayMs = 2000;
    // The share of connections reset, each somewhere in the first resetWithinBytes of its answer.
    double resetShare = 0.05;
    std::uint32_t seed = 1;
    qint64 resetWithinBytes = 64 * 1024;
};

// A slow and unreliable network between a program and a local server, for tests and the soak:
// a TCP proxy on 127.0.0.1 that passes requests on at once, holds every piece of the answer for
// the delay before passing it on (a constant latency, so a stream keeps its pace), and resets
// (TCP RST) the connections its plan picks.
class SlowProxy final : public QObject {
    Q_OBJECT

  public:
    explicit SlowProxy(Options options, QObject* parent = nullptr);
    ~SlowProxy() override;

    // Listens on 127.0.0.1; port 0 takes a free one.
    bool listen(quint16 port = 0);
    quint16 port() const;

    // Connections accepted so far, reset so far, and open now.
    int connections() const { return connections_; }
    int resets() const { return resets_; }
    int open() const { return static_cast<int>(live_.size()); }

  Q_SIGNALS:
    void connectionReset(int connection);

  private:
    class Connection;
    void accept();

    Options options_;
    ResetPlan plan_;
    QElapsedTimer clock_;
    QTcpServer* server_;
    int connections_ = 0;
    int resets_ = 0;
    std::set<Connection*> live_;
};

}  // namespace slow_proxy
