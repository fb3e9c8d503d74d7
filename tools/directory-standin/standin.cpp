#include "tools/directory-standin/standin.h"

#include "tools/vendor-site/vendor_site.h"

#include <QBuffer>
#include <QColor>
#include <QHostAddress>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <zlib.h>

#include <algorithm>
#include <memory>

namespace directory_standin {

namespace {

constexpr qsizetype kMaxHeadBytes = 16 * 1024;

void send(QTcpSocket* socket, int status, const QByteArray& reason, const QByteArray& type,
          const QByteArray& body, const QByteArray& extraHeaders = {}) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    head += "Content-Type: " + type + "\r\n";
    head += extraHeaders;
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head + body);
    socket->disconnectFromHost();
}

// A round badge of its own colour for each icon number.
QByteArray iconPng(int number) {
    QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor::fromHsv((number * 37) % 360, 160, 220));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(4, 4, 88, 88);
    painter.setBrush(Qt::white);
    painter.drawEllipse(30 + number % 5 * 4, 30, 36, 36);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The start of a PNG file whose header claims a picture of 30000 x 30000.
QByteArray hugePng() {
    QByteArray png = iconPng(0);
    const auto put = [&](int at, quint32 value) {
        for (int i = 0; i < 4; ++i) {
            png[at + i] = char(value >> (24 - 8 * i));
        }
    };
    // IHDR's width and height follow the signature (8), the length (4) and the type (4); its
    // check sum is left wrong on purpose for readers that skip it, right for those that do not.
    put(16, 30000);
    put(20, 30000);
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(png.constData() + 12), 17));
    put(29, crc);
    return png;
}

}  // namespace

QByteArray gzip(const QByteArray& data) {
    z_stream stream{};
    // 16 + 15 window bits: a gzip header and trailer around the deflate data.
    if (deflateInit2(&stream, 6, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return {};
    }
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, uLong(data.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return result == Z_STREAM_END ? out : QByteArray();
}

Standin::Standin(QByteArray stationList, QObject* parent)
    : QObject(parent),
      list_(std::move(stationList)),
      gzipped_(gzip(list_)),
      server_(new QTcpServer(this)) {
    connect(server_, &QTcpServer::newConnection, this, &Standin::accept);
}

Standin::~Standin() = default;

void Standin::setStationList(QByteArray stationList) {
    list_ = std::move(stationList);
    parsed_.clear();
    gzipped_ = gzip(list_);
}

bool Standin::listen(quint16 port) {
    return server_->listen(QHostAddress::LocalHost, port);
}

quint16 Standin::port() const {
    return server_->serverPort();
}

QString Standin::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:") + QString::number(port());
}

int Standin::allClicks() const {
    int sum = 0;
    for (const int n : clicks_) {
        sum += n;
    }
    return sum;
}

void Standin::accept() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        auto answered = std::make_shared<bool>(false);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer, answered] {
            if (*answered) {
                socket->readAll();
                return;
            }
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0 && buffer->size() <= kMaxHeadBytes) {
                return;
            }
            *answered = true;
            vendor_site::Request request;
            if (end < 0 || !vendor_site::parseRequest(buffer->left(end), &request)) {
                send(socket, 400, "Bad Request", "text/plain", "Bad Request\n");
                return;
            }
            answer(socket, request.method, request.path, request.query, request.headers);
        });
    }
}

void Standin::answer(QTcpSocket* socket, const QByteArray& method, const QByteArray& path,
                     const QByteArray& query, const QMap<QByteArray, QByteArray>& headers) {
    lastUserAgent_ = headers.value("user-agent");
    if (fault_ == Fault::Stall) {
        return;
    }
    if (fault_ == Fault::Unavailable) {
        send(socket, 503, "Service Unavailable", "text/plain", "Service Unavailable\n");
        return;
    }
    if (method != "GET") {
        send(socket, 405, "Method Not Allowed", "text/plain", "Method Not Allowed\n");
        return;
    }
    if (path == "/json/stations") {
        ++listRequests_;
        lastAcceptEncoding_ = headers.value("accept-encoding");
        if (fault_ == Fault::HugeLength) {
            socket->write(
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                "Content-Length: 2147483648\r\n\r\n[");
            return;
        }
        if (fault_ == Fault::Endless) {
            socket->write(
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                "Connection: close\r\n\r\n[");
            const QByteArray entry = list_.mid(1, std::max<qsizetype>(list_.indexOf("},{"), 1));
            QByteArray chunk;
            while (chunk.size() < 64 * 1024) {
                chunk += entry + ",";
            }
            const auto more = [socket, chunk] {
                if (socket->state() == QAbstractSocket::ConnectedState &&
                    socket->bytesToWrite() < 256 * 1024) {
                    socket->write(chunk);
                }
            };
            connect(socket, &QTcpSocket::bytesWritten, socket, more);
            more();
            return;
        }
        if (hasOverride_) {
            send(socket, 200, "OK", "application/json", overrideBody_);
            return;
        }
        const bool compressed =
            headers.value("accept-encoding").contains("gzip") && !gzipped_.isEmpty();
        const QByteArray& body = compressed ? gzipped_ : list_;
        const QByteArray encoding = compressed ? "Content-Encoding: gzip\r\n" : "";
        if (fault_ == Fault::CutOff) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + encoding +
                          "Content-Length: " + QByteArray::number(body.size()) +
                          "\r\nConnection: close\r\n\r\n" + body.left(body.size() / 2));
            socket->disconnectFromHost();
            return;
        }
        send(socket, 200, "OK", "application/json", body, encoding);
        return;
    }
    if (path.startsWith("/json/url/")) {
        const QString uuid = QString::fromUtf8(path.mid(10));
        ++clicks_[uuid];
        const QJsonObject reply{
            {QStringLiteral("ok"), true},
            {QStringLiteral("message"), QStringLiteral("retrieved station url")},
            {QStringLiteral("stationuuid"), uuid}};
        send(socket, 200, "OK", "application/json", QJsonDocument(reply).toJson());
        return;
    }
    if (path.startsWith("/icons/")) {
        ++iconRequests_;
        const QByteArray name = path.mid(7);
        if (name == "broken.png") {
            send(socket, 200, "OK", "image/png", "<html>not a picture</html>");
            return;
        }
        if (name == "huge.png") {
            send(socket, 200, "OK", "image/png", hugePng());
            return;
        }
        bool ok = false;
        const int number = name.chopped(name.endsWith(".png") ? 4 : 0).toInt(&ok);
        if (ok && number >= 0 && number < 40) {
            send(socket, 200, "OK", "image/png", iconPng(number));
            return;
        }
    }
    if (path == "/json/stations/search") {
        send(socket, 200, "OK", "application/json", search(query));
        return;
    }
    send(socket, 404, "Not Found", "text/plain", "Not Found\n");
}

// The directory's own search, as a client that asks the server on every keystroke uses it: a
// name fragment, most clicked first, limited.
QByteArray Standin::search(const QByteArray& query) const {
    const QUrlQuery parameters(QString::fromUtf8(query));
    const QString name = parameters.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
    const int limit =
        std::clamp(parameters.queryItemValue(QStringLiteral("limit")).toInt(), 1, 100000);
    if (parsed_.empty()) {
        const QJsonArray all = QJsonDocument::fromJson(list_).array();
        for (const QJsonValue& value : all) {
            parsed_.push_back(value.toObject());
        }
    }
    std::vector<QJsonObject> found;
    for (const QJsonObject& station : parsed_) {
        if (station.value(QStringLiteral("name")).toString().contains(name, Qt::CaseInsensitive)) {
            found.push_back(station);
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return a.value(QStringLiteral("clickcount")).toInteger() >
               b.value(QStringLiteral("clickcount")).toInteger();
    });
    QJsonArray out;
    for (qsizetype i = 0; i < qsizetype(found.size()) && i < limit; ++i) {
        out.append(found[i]);
    }
    return QJsonDocument(out).toJson(QJsonDocument::Compact);
}

}  // namespace directory_standin
