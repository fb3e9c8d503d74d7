#pragma once

#include <QHash>
#include <QIcon>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class QNetworkAccessManager;
class QNetworkReply;

namespace directory {

// The stations' icons, fetched when a row that names one is shown and kept on disk (as PNG, at
// most 64 x 64) for the next time. An address that does not give a picture, gives one larger than
// the limits, or fails is not asked again while the program runs.
class IconCache final : public QObject {
    Q_OBJECT

  public:
    static constexpr int kSide = 64;
    static constexpr qint64 kMaxBytes = 512 * 1024;
    static constexpr int kMaxSourceSide = 4096;
    static constexpr int kParallel = 4;

    // `folder` holds the kept icons; it is made when the first one is saved.
    explicit IconCache(const QString& folder, QObject* parent = nullptr);

    // The icon when it is known (in memory or on disk), else a null icon and the fetch starts.
    QIcon icon(const QString& url);
    // Fetches started or waiting.
    int fetching() const { return running_ + int(queue_.size()); }
    // The file an address's icon is kept in.
    QString fileFor(const QString& url) const;

  Q_SIGNALS:
    void iconReady(const QString& url);

  private:
    void startNext();
    void finished(QNetworkReply* reply, const QString& url);

    QString folder_;
    QNetworkAccessManager* network_;
    QHash<QString, QIcon> icons_;
    QSet<QString> refused_;
    QSet<QString> pending_;
    QStringList queue_;
    int running_ = 0;
};

// The picture in `bytes` made at most kSide x kSide, or a null image when the bytes are not a
// picture or describe one wider or taller than kMaxSourceSide.
QImage iconFromBytes(const QByteArray& bytes);

}  // namespace directory
