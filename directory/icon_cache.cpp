#include "directory/icon_cache.h"

#include "directory/directory_client.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPixmap>

namespace directory {

QImage iconFromBytes(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // A small file may announce a picture of gigapixels: its size is checked before decoding.
    reader.setAllocationLimit(64);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > IconCache::kMaxSourceSide ||
        size.height() > IconCache::kMaxSourceSide) {
        return {};
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return {};
    }
    if (image.width() > IconCache::kSide || image.height() > IconCache::kSide) {
        image = image.scaled(IconCache::kSide, IconCache::kSide, Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    }
    return image;
}

IconCache::IconCache(const QString& folder, QObject* parent)
    : QObject(parent), folder_(folder), network_(new QNetworkAccessManager(this)) {}

QString IconCache::fileFor(const QString& url) const {
    const QByteArray digest = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1);
    return QDir(folder_).filePath(QString::fromLatin1(digest.toHex()) + QStringLiteral(".png"));
}

QIcon IconCache::icon(const QString& url) {
    if (url.isEmpty() || refused_.contains(url)) {
        return {};
    }
    const auto known = icons_.constFind(url);
    if (known != icons_.constEnd()) {
        return *known;
    }
    QFile kept(fileFor(url));
    if (kept.open(QIODevice::ReadOnly)) {
        const QImage image = iconFromBytes(kept.read(kMaxBytes));
        if (!image.isNull()) {
            const QIcon icon(QPixmap::fromImage(image));
            icons_.insert(url, icon);
            return icon;
        }
    }
    if (!pending_.contains(url)) {
        pending_.insert(url);
        queue_.append(url);
        startNext();
    }
    return {};
}

void IconCache::startNext() {
    while (running_ < kParallel && !queue_.isEmpty()) {
        const QString url = queue_.takeLast();  // the rows shown last are the ones in view
        QNetworkRequest request{QUrl(url)};
        request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
        request.setTransferTimeout(15000);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setMaximumRedirectsAllowed(3);
        QNetworkReply* reply = network_->get(request);
        ++running_;
        connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
            if (received > kMaxBytes) {
                reply->abort();
            }
        });
        connect(reply, &QNetworkReply::finished, this,
                [this, reply, url] { finished(reply, url); });
    }
}

void IconCache::finished(QNetworkReply* reply, const QString& url) {
    reply->deleteLater();
    --running_;
    pending_.remove(url);
    const QByteArray bytes =
        reply->error() == QNetworkReply::NoError ? reply->read(kMaxBytes + 1) : QByteArray();
    const QImage image = bytes.size() > kMaxBytes ? QImage() : iconFromBytes(bytes);
    if (image.isNull()) {
        refused_.insert(url);
    } else {
        icons_.insert(url, QIcon(QPixmap::fromImage(image)));
        if (QDir().mkpath(folder_)) {
            image.save(fileFor(url), "PNG");
        }
        Q_EMIT iconReady(url);
    }
    startNext();
}

}  // namespace directory
