#include "directory/directory_client.h"

#include "directory/station_list_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <random>

namespace directory {

namespace {

std::atomic<int> connectionCount{0};

QString newConnectionName() {
    return QStringLiteral("directory-") + QString::number(++connectionCount);
}

struct BuildResult {
    bool replaced = false;
    bool badList = false;  // the server sent something else than a station list
    QString message;
};

// Reads the downloaded list and replaces the copy; runs on the worker thread with a database
// connection of its own.
BuildResult buildCopy(const QString& listFile, const QString& databasePath) {
    BuildResult result;
    std::vector<DirectoryStation> stations;
    StationListReader reader(
        [&](DirectoryStation&& station) { stations.push_back(std::move(station)); });
    QFile file(listFile);
    if (!file.open(QIODevice::ReadOnly)) {
        result.message = QStringLiteral("The downloaded station list could not be read.");
        return result;
    }
    QByteArray piece;
    while (!file.atEnd()) {
        piece = file.read(1024 * 1024);
        if (piece.isEmpty() || !reader.feed(piece)) {
            break;
        }
    }
    if (!reader.finish()) {
        result.badList = true;
        result.message = reader.error();
        return result;
    }
    if (stations.empty()) {
        result.badList = true;
        result.message = QStringLiteral("The station list holds no stations.");
        return result;
    }
    DirectoryStore store(databasePath, newConnectionName());
    if (!store.replace(std::move(stations), QDateTime::currentDateTimeUtc())) {
        result.message = QStringLiteral("The local copy could not be written: ") + store.error();
        return result;
    }
    result.replaced = true;
    return result;
}

QString megabytes(qint64 bytes) {
    return QString::number(bytes / (1024 * 1024)) + QStringLiteral(" MiB");
}

}  // namespace

QString userAgent() {
    return QStringLiteral("Zorvita/") + QStringLiteral(ZORVITA_VERSION);
}

void findServers(const QString& name, QObject* context,
                 std::function<void(QStringList, QString)> done) {
    QHostInfo::lookupHost(name, context, [context, done](const QHostInfo& info) {
        QList<QHostAddress> addresses = info.addresses();
        if (info.error() != QHostInfo::NoError || addresses.isEmpty()) {
            done({}, QStringLiteral("The station directory's servers could not be found: ") +
                         info.errorString());
            return;
        }
        std::shuffle(addresses.begin(), addresses.end(),
                     std::mt19937(QRandomGenerator::global()->generate()));
        // Each address is named by a reverse lookup, since the servers' certificates carry
        // their names; the lookups run at once and the order of the shuffle is kept.
        auto names = std::make_shared<QStringList>(addresses.size());
        auto pending = std::make_shared<qsizetype>(addresses.size());
        for (qsizetype i = 0; i < addresses.size(); ++i) {
            QHostInfo::lookupHost(
                addresses[i].toString(), context,
                [i, names, pending, done](const QHostInfo& reverse) {
                    const QString host = reverse.hostName();
                    if (reverse.error() == QHostInfo::NoError && QHostAddress(host).isNull()) {
                        (*names)[i] = QStringLiteral("https://") + host;
                    }
                    if (--*pending > 0) {
                        return;
                    }
                    QStringList servers;
                    for (const QString& server : *names) {
                        if (!server.isEmpty() && !servers.contains(server)) {
                            servers.append(server);
                        }
                    }
                    done(servers, servers.isEmpty() ? QStringLiteral("The station directory's "
                                                                     "servers have no names.")
                                                    : QString());
                });
        }
    });
}

DirectoryClient::DirectoryClient(const QString& databasePath, QObject* parent)
    : QObject(parent),
      databasePath_(databasePath),
      store_(std::make_unique<DirectoryStore>(databasePath, newConnectionName())),
      network_(new QNetworkAccessManager(this)) {
    totalTimer_.setSingleShot(true);
    connect(&totalTimer_, &QTimer::timeout, this, [this] {
        if (reply_) {
            cutReason_ = QStringLiteral("The station list did not arrive within %1 minutes.")
                             .arg(limits_.totalMs / 60000.0);
            reply_->abort();
        }
    });
}

DirectoryClient::~DirectoryClient() {
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
    }
    if (worker_) {
        worker_->disconnect(this);
        worker_->wait();
        delete worker_;
    }
}

bool DirectoryClient::refreshDue(const QDateTime& now) {
    const CopyState state = store_->state();
    if (!state.madeAt.isValid()) {
        return true;  // without a copy there is nothing to search: every opening tries
    }
    const bool old = state.madeAt.secsTo(now) >= 24 * 3600;
    const bool triedLately = state.lastAttempt.isValid() && state.lastAttempt <= now &&
                             state.lastAttempt.secsTo(now) < 3600;
    return old && !triedLately;
}

void DirectoryClient::withServers(std::function<void(QStringList, QString)> done) {
    QStringList servers = fixedServers_;
    if (servers.isEmpty()) {
        const QString variable = qEnvironmentVariable(kServerVariable).trimmed();
        servers = variable.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
    }
    if (!servers.isEmpty()) {
        for (QString& server : servers) {
            while (server.endsWith(QLatin1Char('/'))) {
                server.chop(1);
            }
        }
        done(servers, QString());
        return;
    }
    findServers(QString::fromLatin1(kRoundRobinName), this, std::move(done));
}

void DirectoryClient::refresh() {
    if (refreshing_) {
        return;
    }
    refreshing_ = true;
    store_->noteAttempt(QDateTime::currentDateTimeUtc());
    withServers([this](QStringList servers, QString error) {
        if (servers.isEmpty()) {
            endRefresh(false, error);
            return;
        }
        servers_ = servers;
        tryServer(0);
    });
}

void DirectoryClient::tryServer(int index) {
    const QString folder = QFileInfo(databasePath_).absolutePath();
    download_ = std::make_unique<QTemporaryFile>(
        QDir(folder).filePath(QStringLiteral("directory-download-XXXXXX.json")));
    if (!download_->open()) {
        endRefresh(false, QStringLiteral("The station list cannot be saved in ") + folder +
                              QStringLiteral("."));
        return;
    }
    received_ = 0;
    cutReason_.clear();
    QNetworkRequest request(QUrl(servers_[index] + QStringLiteral("/json/stations")));
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    request.setTransferTimeout(limits_.stallMs);
    // Qt then asks for a compressed list and unpacks it; the size limit below counts the
    // unpacked bytes, so a small body that unpacks to gigabytes is stopped as well.
    request.setDecompressedSafetyCheckThreshold(-1);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    reply_ = network_->get(request);
    totalTimer_.start(limits_.totalMs);
    QNetworkReply* reply = reply_;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (length > limits_.maxBytes) {
            cutReason_ = QStringLiteral("The station list is larger than %1; it was not taken.")
                             .arg(megabytes(limits_.maxBytes));
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        const QByteArray data = reply->readAll();
        received_ += data.size();
        if (received_ > limits_.maxBytes) {
            cutReason_ = QStringLiteral("The station list is larger than %1; it was not taken.")
                             .arg(megabytes(limits_.maxBytes));
            reply->abort();
            return;
        }
        if (download_->write(data) != data.size()) {
            cutReason_ =
                QStringLiteral("The station list could not be saved: ") + download_->errorString();
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this](qint64 received, qint64 total) { Q_EMIT progress(received, total); });
    connect(reply, &QNetworkReply::finished, this, [this, reply, index] {
        totalTimer_.stop();
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (!cutReason_.isEmpty()) {
            serverFailed(index, cutReason_);
        } else if (reply->error() == QNetworkReply::OperationCanceledError) {
            serverFailed(index, QStringLiteral("The station directory stopped sending the "
                                               "station list."));
        } else if (reply->error() != QNetworkReply::NoError && status == 0) {
            serverFailed(index, QStringLiteral("The station directory could not be reached: ") +
                                    reply->errorString());
        } else if (reply->error() != QNetworkReply::NoError && status == 200) {
            serverFailed(index,
                         QStringLiteral("The station list was cut off: ") + reply->errorString());
        } else if (status != 200) {
            serverFailed(
                index,
                QStringLiteral("The station directory answered %1 %2.")
                    .arg(status)
                    .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()));
        } else if (!download_->flush()) {
            serverFailed(index, QStringLiteral("The station list could not be saved."));
        } else {
            build(index);
        }
    });
}

void DirectoryClient::serverFailed(int index, const QString& why) {
    download_.reset();
    if (index + 1 < servers_.size()) {
        tryServer(index + 1);
        return;
    }
    endRefresh(false, why);
}

void DirectoryClient::build(int index) {
    Q_EMIT building();
    auto result = std::make_shared<BuildResult>();
    const QString listFile = download_->fileName();
    const QString databasePath = databasePath_;
    worker_ = QThread::create(
        [result, listFile, databasePath] { *result = buildCopy(listFile, databasePath); });
    connect(worker_, &QThread::finished, this, [this, result, index] {
        worker_->deleteLater();
        worker_ = nullptr;
        if (result->badList) {
            serverFailed(index, result->message);
            return;
        }
        download_.reset();
        endRefresh(result->replaced, result->message);
    });
    worker_->start(QThread::LowPriority);
}

void DirectoryClient::endRefresh(bool replaced, const QString& message) {
    refreshing_ = false;
    download_.reset();
    if (!replaced) {
        store_->noteFailure(message, QDateTime::currentDateTimeUtc());
    }
    Q_EMIT refreshed(replaced, message);
}

void DirectoryClient::reportClick(const QString& uuid) {
    if (!store_->firstClickToday(uuid, QDate::currentDate())) {
        return;
    }
    withServers([this, uuid](QStringList servers, QString) { sendClick(uuid, servers, 0); });
}

void DirectoryClient::sendClick(const QString& uuid, QStringList servers, int index) {
    if (index >= servers.size()) {
        // Not sent: the next play may try again.
        store_->forgetClick(uuid);
        Q_EMIT clickReported(uuid, false);
        return;
    }
    QNetworkRequest request(QUrl(servers[index] + QStringLiteral("/json/url/") +
                                 QString::fromLatin1(QUrl::toPercentEncoding(uuid))));
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    request.setTransferTimeout(limits_.stallMs);
    QNetworkReply* reply = network_->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, uuid, servers, index] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == 200) {
            Q_EMIT clickReported(uuid, true);
        } else {
            sendClick(uuid, servers, index + 1);
        }
    });
}

}  // namespace directory
