#include "tools/directory-standin/standin.h"
#include "tools/directory-standin/standin_data.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

// The local stand-in for the public station directory: a made-up list of stations served on
// 127.0.0.1; prints its port.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Local stand-in for the public station directory on 127.0.0.1"));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Port to listen on (0: a free one)."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption stations(QStringLiteral("stations"),
                                      QStringLiteral("Number of made-up stations."),
                                      QStringLiteral("count"), QStringLiteral("50000"));
    const QCommandLineOption stream(
        QStringLiteral("stream"),
        QStringLiteral("Address some stations play, e.g. the local vendor site's "
                       "http://127.0.0.1:<port>/stream.mp3."),
        QStringLiteral("url"));
    parser.addOption(port);
    parser.addOption(stations);
    parser.addOption(stream);
    parser.process(app);

    bool ok = false;
    const uint number = parser.value(port).toUInt(&ok);
    const int count = parser.value(stations).toInt();
    if (!ok || number > 65535 || count < 0 || count > 1000000) {
        std::fprintf(stderr, "bad port or station count\n");
        return 2;
    }
    directory_standin::Standin standin({});
    if (!standin.listen(static_cast<quint16>(number))) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%u\n", number);
        return 1;
    }
    standin.setStationList(
        directory_standin::generateStationList(count, parser.value(stream), standin.baseUrl()));
    std::printf("port %u\n", standin.port());
    std::fflush(stdout);
    return app.exec();
}
