#include "songs/icy_reader.h"

#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>

namespace songs {

namespace {

constexpr qsizetype kMaxHeadBytes = 16 * 1024;
constexpr int kMaxRedirects = 5;

}  // namespace

IcyReader::IcyReader(QObject* parent) : QObject(parent) {
    retryTimer_.setSingleShot(true);
    connect(&retryTimer_, &QTimer::timeout, this, [this] { connectTo(url_); });
}

IcyReader::~IcyReader() {
    close();
}

void IcyReader::open(const QUrl& url) {
    close();
    url_ = url;
    open_ = true;
    everStarted_ = false;
    redirects_ = 0;
    attempt_ = 0;
    connectTo(url);
}

void IcyReader::close() {
    open_ = false;
    retryTimer_.stop();
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
        socket_->deleteLater();
        socket_ = nullptr;
    }
}

void IcyReader::connectTo(const QUrl& url) {
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
        socket_->deleteLater();
    }
    current_ = url;
    head_.clear();
    inBody_ = false;
    const auto request = [this] {
        QByteArray path = current_.path(QUrl::FullyEncoded).toLatin1();
        if (path.isEmpty()) {
            path = "/";
        }
        if (current_.hasQuery()) {
            path += '?' + current_.query(QUrl::FullyEncoded).toLatin1();
        }
        QByteArray host = current_.host(QUrl::FullyEncoded).toLatin1();
        if (current_.port() > 0) {
            host += ':' + QByteArray::number(current_.port());
        }
        socket_->write("GET " + path + " HTTP/1.0\r\nHost: " + host +
                       "\r\nUser-Agent: Zorvita\r\nAccept: */*\r\nIcy-MetaData: 1\r\n"
                       "Connection: close\r\n\r\n");
    };
    if (url.scheme() == QLatin1String("https")) {
        auto* ssl = new QSslSocket(this);
        socket_ = ssl;
        connect(ssl, &QSslSocket::encrypted, this, request);
        ssl->connectToHostEncrypted(url.host(), static_cast<quint16>(url.port(443)));
    } else {
        socket_ = new QTcpSocket(this);
        connect(socket_, &QTcpSocket::connected, this, request);
        socket_->connectToHost(url.host(), static_cast<quint16>(url.port(80)));
    }
    connect(socket_, &QTcpSocket::readyRead, this, &IcyReader::onReadyRead);
    connect(socket_, &QTcpSocket::disconnected, this, &IcyReader::onDisconnected);
    connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError) {
            onDisconnected();
        }
    });
}

bool IcyReader::parseHead() {
    qsizetype end = head_.indexOf("\r\n\r\n");
    qsizetype skip = 4;
    if (end < 0) {
        end = head_.indexOf("\n\n");
        skip = 2;
    }
    if (end < 0) {
        if (head_.size() > kMaxHeadBytes) {
            close();
            Q_EMIT gone(QStringLiteral("The station's answer is not a stream."));
        }
        return false;
    }
    const QByteArray body = head_.mid(end + skip);
    const QList<QByteArray> lines = head_.left(end).split('\n');
    const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
    const int code = status.value(1).toInt();
    Info info;
    QByteArray location;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0) {
            continue;
        }
        const QByteArray key = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        if (key == "icy-metaint") {
            info.metaInterval = std::clamp(value.toInt(), 0, 1 << 20);
        } else if (key == "icy-name") {
            info.name = QString::fromUtf8(value);
        } else if (key == "content-type") {
            info.contentType = value;
        } else if (key == "location") {
            location = value;
        }
    }
    if (code >= 300 && code < 400 && !location.isEmpty() && redirects_ < kMaxRedirects) {
        ++redirects_;
        const QUrl next = current_.resolved(QUrl::fromEncoded(location));
        if (next.scheme() == QLatin1String("http") || next.scheme() == QLatin1String("https")) {
            url_ = next;
            QTimer::singleShot(0, this, [this] { connectTo(url_); });
            return false;
        }
    }
    if (code != 200) {
        close();
        Q_EMIT gone(QStringLiteral("The station answered %1.").arg(code));
        return false;
    }
    inBody_ = true;
    demuxer_ = std::make_unique<IcyDemuxer>(info.metaInterval);
    if (everStarted_) {
        Q_EMIT resumed();
    } else {
        everStarted_ = true;
        Q_EMIT started(info);
    }
    attempt_ = 0;
    head_ = body;
    return true;
}

void IcyReader::onReadyRead() {
    if (!socket_) {
        return;
    }
    QByteArray bytes = socket_->readAll();
    if (!inBody_) {
        head_ += bytes;
        if (!parseHead()) {
            return;
        }
        bytes = std::exchange(head_, QByteArray());
    }
    QByteArray audioBytes;
    std::vector<IcyDemuxer::Title> titles;
    demuxer_->feed(bytes, &audioBytes, &titles);
    // Titles first: the recorder holds each one until the frame at its offset arrives.
    for (const auto& t : titles) {
        Q_EMIT title(t.audioOffset, t.text);
    }
    if (!audioBytes.isEmpty()) {
        Q_EMIT audio(audioBytes);
    }
}

void IcyReader::onDisconnected() {
    if (!open_ || retryTimer_.isActive()) {
        return;
    }
    if (attempt_ == 0) {
        droppedAt_.start();
        if (everStarted_) {
            Q_EMIT dropped();
        }
    }
    retry();
}

void IcyReader::retry() {
    if (droppedAt_.elapsed() >= graceMs_) {
        close();
        Q_EMIT gone(QStringLiteral("The station's stream ended."));
        return;
    }
    const int pause = std::min(250 << std::min(attempt_, 4), 2000);
    ++attempt_;
    retryTimer_.start(pause);
}

}  // namespace songs
