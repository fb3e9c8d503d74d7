#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>

#include <vector>

class QTcpServer;
class QTcpSocket;

namespace directory_standin {

// A local stand-in for the public station directory on 127.0.0.1: the part of its JSON API the
// program uses (the whole station list, compressed when asked; the click endpoint; the name
// search), answering from a list it is given. Tests switch it into the faults a real server can
// show. Under /icons/ it serves the stations' icons: "<n>.png" (n < 40) a picture of 96 x 96,
// "broken.png" text, "huge.png" a picture header claiming 30000 x 30000 pixels.
class Standin final : public QObject {
    Q_OBJECT

  public:
    enum class Fault {
        None,
        Unavailable,  // 503 to every request
        CutOff,       // announces the whole list, sends half of it, closes
        Stall,        // takes the request and never answers
        Endless,      // a station list without end and without a length
        HugeLength,   // announces a list of 2 GiB
    };

    explicit Standin(QByteArray stationList, QObject* parent = nullptr);
    // A list made once the port is known (its icons point at the stand-in itself).
    void setStationList(QByteArray stationList);
    ~Standin() override;

    bool listen(quint16 port = 0);
    quint16 port() const;
    QString baseUrl() const;

    void setFault(Fault fault) { fault_ = fault; }
    // Answers /json/stations with these bytes instead of the list (status 200).
    void setStationBody(const QByteArray& body) {
        overrideBody_ = body;
        hasOverride_ = true;
    }
    void clearStationBody() { hasOverride_ = false; }

    int listRequests() const { return listRequests_; }
    int iconRequests() const { return iconRequests_; }
    int clicks(const QString& uuid) const { return clicks_.value(uuid); }
    int allClicks() const;
    const QByteArray& lastUserAgent() const { return lastUserAgent_; }
    const QByteArray& lastAcceptEncoding() const { return lastAcceptEncoding_; }

  private:
    void accept();
    void answer(QTcpSocket* socket, const QByteArray& method, const QByteArray& path,
                const QByteArray& query, const QMap<QByteArray, QByteArray>& headers);
    QByteArray search(const QByteArray& query) const;

    QByteArray list_;
    // The list parsed, for the name search; made at its first use.
    mutable std::vector<QJsonObject> parsed_;
    QByteArray gzipped_;
    QByteArray overrideBody_;
    bool hasOverride_ = false;
    Fault fault_ = Fault::None;
    QTcpServer* server_;
    int listRequests_ = 0;
    int iconRequests_ = 0;
    QMap<QString, int> clicks_;
    QByteArray lastUserAgent_;
    QByteArray lastAcceptEncoding_;
};

// The gzip form of `data` (what a server sends with "Content-Encoding: gzip").
QByteArray gzip(const QByteArray& data);

}  // namespace directory_standin
