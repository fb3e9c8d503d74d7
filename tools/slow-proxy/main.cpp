#include "tools/slow-proxy/slow_proxy.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

// A slow, unreliable network in front of a local server: listens on 127.0.0.1, prints its port.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("TCP proxy on 127.0.0.1 that delays answers and resets some connections"));
    parser.addHelpOption();
    const QCommandLineOption to(QStringLiteral("to"),
                                QStringLiteral("Port of the server on 127.0.0.1 to pass on to."),
                                QStringLiteral("port"));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Port to listen on (0: a free one)."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption delay(QStringLiteral("delay-ms"),
                                   QStringLiteral("Delay added to every answer."),
                                   QStringLiteral("ms"), QStringLiteral("2000"));
    const QCommandLineOption resets(QStringLiteral("reset-percent"),
                                    QStringLiteral("Share of connections reset."),
                                    QStringLiteral("percent"), QStringLiteral("5"));
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Seed of the choice of connections to reset."),
                                  QStringLiteral("number"), QStringLiteral("1"));
    parser.addOptions({to, port, delay, resets, seed});
    parser.process(app);

    bool ok[5] = {};
    slow_proxy::Options options;
    const uint target = parser.value(to).toUInt(&ok[0]);
    const uint listenOn = parser.value(port).toUInt(&ok[1]);
    options.delayMs = parser.value(delay).toInt(&ok[2]);
    options.resetShare = parser.value(resets).toDouble(&ok[3]) / 100.0;
    options.seed = parser.value(seed).toUInt(&ok[4]);
    if (!ok[0] || !ok[1] || !ok[2] || !ok[3] || !ok[4] || target == 0 || target > 65535 ||
        listenOn > 65535 || options.delayMs < 0) {
        std::fprintf(stderr, "bad arguments (see --help)\n");
        return 2;
    }
    options.targetPort = static_cast<quint16>(target);
    slow_proxy::SlowProxy proxy(options);
    if (!proxy.listen(static_cast<quint16>(listenOn))) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%u\n", listenOn);
        return 1;
    }
    std::printf("port %u\n", proxy.port());
    std::fflush(stdout);
    return app.exec();
}
