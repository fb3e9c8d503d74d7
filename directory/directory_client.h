#pragma once

#include "directory/directory_store.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QTemporaryFile;
class QThread;

namespace directory {

// The directory's documented round-robin name: every address it has is one of its servers.
inline constexpr const char* kRoundRobinName = "all.api.radio-browser.info";
// Overrides the servers: one base address or several separated by blanks, tried in that order.
inline constexpr const char* kServerVariable = "ZORVITA_DIRECTORY_URL";

struct DownloadLimits {
    qint64 maxBytes = 200LL * 1024 * 1024;
    int stallMs = 30 * 1000;       // no data for this long: the server stalled
    int totalMs = 10 * 60 * 1000;  // the whole list within this time
};

// "Zorvita/<version>", sent with every request to the directory.
QString userAgent();

// The servers of the directory behind `name`: its addresses (resolved off the window's thread),
// each named by a reverse lookup, in random order, as https base addresses. The callback runs on
// the caller's thread, with an error text when no server was found.
void findServers(const QString& name, QObject* context,
                 std::function<void(QStringList servers, QString error)> done);

// The client of the public station directory: keeps the local copy fresh (the whole list in one
// compressed request, at most once a day, built aside on a worker thread and swapped in when
// whole) and tells the directory which stations are played. Servers come from
// ZORVITA_DIRECTORY_URL when set, else from the round-robin name; a server that fails is
// followed by the next.
class DirectoryClient final : public QObject {
    Q_OBJECT

  public:
    explicit DirectoryClient(const QString& databasePath, QObject* parent = nullptr);
    ~DirectoryClient() override;

    // Servers to use instead of the environment and the name lookup, in order.
    void setServers(const QStringList& servers) { fixedServers_ = servers; }
    void setLimits(const DownloadLimits& limits) { limits_ = limits; }

    DirectoryStore& store() { return *store_; }

    // True when there is no copy, or it is a day old and no refresh was tried in the last hour
    // (so a directory that is down is not asked again at every opening of the window).
    bool refreshDue(const QDateTime& now);
    void refresh();
    bool refreshing() const { return refreshing_; }

    // Tells the directory that the user played a station, once per station per day.
    void reportClick(const QString& uuid);

  Q_SIGNALS:
    void progress(qint64 received, qint64 total);
    void building();
    // The refresh ended: the copy was replaced, or not and `message` says why.
    void refreshed(bool replaced, const QString& message);
    void clickReported(const QString& uuid, bool sent);

  private:
    void withServers(std::function<void(QStringList, QString)> done);
    void tryServer(int index);
    void serverFailed(int index, const QString& why);
    void build(int index);
    void endRefresh(bool replaced, const QString& message);
    void sendClick(const QString& uuid, QStringList servers, int index);

    QString databasePath_;
    std::unique_ptr<DirectoryStore> store_;
    QNetworkAccessManager* network_;
    QStringList fixedServers_;
    QStringList servers_;
    DownloadLimits limits_;
    bool refreshing_ = false;
    QPointer<QNetworkReply> reply_;
    std::unique_ptr<QTemporaryFile> download_;
    qint64 received_ = 0;
    QString cutReason_;
    QTimer totalTimer_;
    QThread* worker_ = nullptr;
};

}  // namespace directory
