#pragma once

#include "songs/icy.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <memory>

class QTcpSocket;

namespace songs {

// Reads a station's stream over HTTP or HTTPS for the song recorder, asking for ICY metadata, so
// that every title is seen at its byte. Answers with "ICY 200 OK" (old radio servers) are taken
// as HTTP; redirects are followed (5 at most). A connection that drops is made again, with
// growing pauses, for up to `graceMs`; after that the stream counts as gone. Bytes are handed on
// as they come: nothing is held here but the unparsed head.
class IcyReader final : public QObject {
    Q_OBJECT

  public:
    struct Info {
        QString name;  // icy-name
        QByteArray contentType;
        int metaInterval = 0;  // 0: the server sends no titles
    };

    explicit IcyReader(QObject* parent = nullptr);
    ~IcyReader() override;

    void setGraceMs(int ms) { graceMs_ = ms; }
    void open(const QUrl& url);
    void close();
    bool isOpen() const { return open_; }

  Q_SIGNALS:
    // The first connection's answer.
    void started(const songs::IcyReader::Info& info);
    // Audio bytes of the current connection; `titles` placed by their offset in that connection.
    void audio(const QByteArray& bytes);
    void title(qint64 audioOffset, const QString& text);
    // The connection dropped; a new one is being tried.
    void dropped();
    // A new connection after a drop: offsets count from 0 again.
    void resumed();
    // No connection for the whole grace, or an answer that is not a stream: `reason` says why.
    void gone(const QString& reason);

  private:
    void connectTo(const QUrl& url);
    void onReadyRead();
    void onDisconnected();
    bool parseHead();
    void retry();

    QUrl url_;
    QUrl current_;
    int graceMs_ = 10000;
    bool open_ = false;
    bool everStarted_ = false;
    bool inBody_ = false;
    int redirects_ = 0;
    int attempt_ = 0;
    QTcpSocket* socket_ = nullptr;
    QByteArray head_;
    std::unique_ptr<IcyDemuxer> demuxer_;
    QElapsedTimer droppedAt_;
    QTimer retryTimer_;
};

}  // namespace songs

Q_DECLARE_METATYPE(songs::IcyReader::Info)
