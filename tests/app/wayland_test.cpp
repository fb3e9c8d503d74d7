// The main window on a Wayland compositor: Weston's headless back end with its software renderer,
// started by the test in a private runtime folder, and the compositor's own screenshot of what it
// shows (Weston's screenshooter, which Weston offers when started with --debug).
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegion>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

namespace {

const QString kSocket = QStringLiteral("zorvita-test");
// The desktop's colour: no pixel of the built-in skin has it.
const QRgb kDesktop = qRgb(0x20, 0x30, 0x40);
const QRgb kKeyColour = qRgb(0xFF, 0x00, 0xFF);

// A Weston of its own, ended by its process id when the test ends.
class Weston {
  public:
    explicit Weston(const QString& folder) : folder_(folder) {}
    ~Weston() {
        if (weston_.state() != QProcess::NotRunning) {
            weston_.terminate();
            if (!weston_.waitForFinished(10000)) {
                weston_.kill();
                weston_.waitForFinished(10000);
            }
        }
    }
    Weston(const Weston&) = delete;
    Weston& operator=(const Weston&) = delete;

    QString runtimeFolder() const { return folder_ + QStringLiteral("/runtime"); }

    // Starts Weston and waits for its socket; says why it could not, or nothing.
    QString start() {
        QDir(folder_).mkpath(QStringLiteral("runtime"));
        // Wayland refuses a runtime folder others can read.
        QFile::setPermissions(runtimeFolder(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile ini(folder_ + QStringLiteral("/weston.ini"));
        if (!ini.open(QIODevice::WriteOnly)) {
            return QStringLiteral("cannot write weston.ini");
        }
        ini.write(
            "[core]\nidle-time=0\n[shell]\nbackground-color=0xff203040\n"
            "panel-position=none\n");
        ini.close();
        if (QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty()) {
            return QStringLiteral("weston is not installed (package weston)");
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("DISPLAY"));
        weston_.setProcessEnvironment(env);
        weston_.setProcessChannelMode(QProcess::MergedChannels);
        weston_.start(
            QStringLiteral("weston"),
            {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--use-pixman"),
             QStringLiteral("--debug"), QStringLiteral("--width=1200"),
             QStringLiteral("--height=800"), QStringLiteral("--socket=") + kSocket,
             QStringLiteral("--config=") + ini.fileName()});
        if (!weston_.waitForStarted(30000)) {
            return QStringLiteral("weston did not start: ") + weston_.errorString();
        }
        const QString socket = runtimeFolder() + QLatin1Char('/') + kSocket;
        const QDeadlineTimer deadline(30000);
        while (!QFile::exists(socket) && weston_.state() == QProcess::Running &&
               !deadline.hasExpired()) {
            weston_.waitForFinished(100);
        }
        if (!QFile::exists(socket)) {
            return QStringLiteral("weston did not open its socket:\n") +
                   QString::fromLocal8Bit(weston_.readAll());
        }
        return {};
    }

    QProcessEnvironment clientEnvironment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), kSocket);
        env.remove(QStringLiteral("DISPLAY"));
        return env;
    }

    // The whole output as the compositor shows it, or a null picture.
    QImage screenshot() {
        const QString shots = folder_ + QStringLiteral("/shots");
        QDir(shots).removeRecursively();
        QDir(folder_).mkpath(QStringLiteral("shots"));
        QProcess shooter;
        shooter.setProcessEnvironment(clientEnvironment());
        shooter.setWorkingDirectory(shots);
        shooter.start(QStringLiteral("weston-screenshooter"), {});
        if (!shooter.waitForFinished(30000) || shooter.exitCode() != 0) {
            return {};
        }
        const QStringList files = QDir(shots).entryList({QStringLiteral("*.png")});
        return files.isEmpty() ? QImage()
                               : QImage(shots + QLatin1Char('/') + files.first())
                                     .convertToFormat(QImage::Format_RGB32);
    }

  private:
    QString folder_;
    QProcess weston_;
};

// The region the client last gave its surface as the input region, read from the requests the
// client's Wayland library logs with WAYLAND_DEBUG=client.
QRegion lastInputRegion(const QString& log) {
    static const QRegularExpression create(
        QStringLiteral(R"(create_region\(new id wl_region@(\d+)\))"));
    static const QRegularExpression add(
        QStringLiteral(R"(-> wl_region@(\d+)\.add\((-?\d+), (-?\d+), (\d+), (\d+)\))"));
    static const QRegularExpression set(
        QStringLiteral(R"(-> wl_surface@\d+\.set_input_region\(wl_region@(\d+)\))"));
    std::map<int, QRegion> regions;
    QRegion input;
    for (const QString& line : log.split(QLatin1Char('\n'))) {
        if (const auto m = create.match(line); m.hasMatch()) {
            regions[m.captured(1).toInt()] = QRegion();
        } else if (const auto a = add.match(line); a.hasMatch()) {
            regions[a.captured(1).toInt()] += QRect(a.captured(2).toInt(), a.captured(3).toInt(),
                                                    a.captured(4).toInt(), a.captured(5).toInt());
        } else if (const auto s = set.match(line); s.hasMatch()) {
            input = regions[s.captured(1).toInt()];
        }
    }
    return input;
}

QRegion regionFromText(const QString& text) {
    QRegion region;
    for (const QString& rect : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList n = rect.split(QLatin1Char(','));
        region += QRect(n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt());
    }
    return region;
}

QRect boundsWhere(const QImage& image, const std::function<bool(QRgb)>& shown) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (shown(image.pixel(x, y))) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

// Starts the screenshot helper's window on the compositor at a scale and waits until it says
// the window is shown; `out` and `log` collect its output and its Wayland requests.
void showPlayer(const Weston& weston, const QTemporaryDir& dir, const QString& scale,
                const QString& drawn, QProcess& player, QString& out, QString& log) {
    QProcessEnvironment env = weston.clientEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    env.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("PULSE_SERVER"),
               QStringLiteral("unix:") + dir.filePath(QStringLiteral("no-server")));
    player.setProcessEnvironment(env);
    player.start(QStringLiteral(HELPER),
                 {QStringLiteral("show"), QStringLiteral(ZORVITA_APP_DIR), drawn});
    const QDeadlineTimer deadline(90000);
    while (!out.contains(QStringLiteral("shown\n")) && player.waitForStarted(30000) &&
           player.state() == QProcess::Running && !deadline.hasExpired()) {
        player.waitForReadyRead(100);
        out += QString::fromLocal8Bit(player.readAllStandardOutput());
        log += QString::fromLocal8Bit(player.readAllStandardError());
    }
}

// The skinned window on Wayland showed its key colour around the whole outline: Wayland has no
// window shape, so what the window draws outside its outline reaches the screen. Here the
// compositor's picture must hold exactly what the window draws inside its outline, the desktop
// everywhere else, no key-coloured pixel anywhere, and the window takes the pointer only within
// the outline.
TEST(WaylandWindow, CompositorShowsTheOutlineWithoutTheKeyColourAndTakesThePointerOnlyInside) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Weston weston(dir.path());
    if (const QString why = weston.start(); !why.isEmpty()) {
        GTEST_SKIP() << "Weston cannot start on this machine: " << why.toStdString();
    }

    QProcess player;
    QString out;
    QString log;
    const QString drawn = dir.filePath(QStringLiteral("drawn.png"));
    showPlayer(weston, dir, QStringLiteral("1"), drawn, player, out, log);
    ASSERT_TRUE(out.contains(QStringLiteral("shown\n"))) << qPrintable(out + log.right(4000));

    const QImage window(drawn);
    ASSERT_FALSE(window.isNull());
    const QRect drawnBounds = boundsWhere(window, [](QRgb p) { return qAlpha(p) == 255; });
    ASSERT_FALSE(drawnBounds.isEmpty());

    // Counts the key-coloured pixels of a compositor's picture, and those that are neither what
    // the window drew inside its outline nor the desktop.
    const auto compare = [&window](const QImage& shot, const QRect& shownBounds, int* keyPixels,
                                   int* wrongPixels, const QRect& drawnBounds) {
        const QPoint origin = shownBounds.topLeft() - drawnBounds.topLeft();
        *keyPixels = 0;
        *wrongPixels = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QRgb shown = shot.pixel(x, y) & 0xFFFFFF;
                *keyPixels += shown == (kKeyColour & 0xFFFFFF) ? 1 : 0;
                const QPoint at = QPoint(x, y) - origin;
                const QRgb own = window.rect().contains(at) ? window.pixel(at) : 0;
                const QRgb expected = qAlpha(own) == 255 ? own : kDesktop;
                *wrongPixels += shown != (expected & 0xFFFFFF) ? 1 : 0;
            }
        }
    };
    // The compositor shows the window once it has the window's first frame, and the frame the
    // window drew for itself may come a frame or two later: look again until it is there.
    QImage shot;
    QRect shownBounds;
    int keyPixels = -1;
    int wrongPixels = -1;
    for (int i = 0; i < 100 && (keyPixels != 0 || wrongPixels != 0); ++i) {
        QThread::msleep(100);
        shot = weston.screenshot();
        ASSERT_FALSE(shot.isNull()) << "weston-screenshooter failed";
        shownBounds =
            boundsWhere(shot, [](QRgb p) { return (p & 0xFFFFFF) != (kDesktop & 0xFFFFFF); });
        if (shownBounds.size() == drawnBounds.size()) {
            compare(shot, shownBounds, &keyPixels, &wrongPixels, drawnBounds);
        }
    }
    ASSERT_EQ(shownBounds.size(), drawnBounds.size());
    // The picture for the documentation: the window on the desktop, with a margin.
    shot.copy(shownBounds.adjusted(-12, -12, 12, 12))
        .save(QStringLiteral("wayland-main-window.png"));
    EXPECT_EQ(keyPixels, 0);
    EXPECT_EQ(wrongPixels, 0);

    const QStringList lines = out.split(QLatin1Char('\n'));
    const auto maskLine = std::find_if(lines.begin(), lines.end(), [](const QString& line) {
        return line.startsWith(QStringLiteral("mask "));
    });
    ASSERT_NE(maskLine, lines.end());
    const QRegion mask = regionFromText(maskLine->mid(5));
    ASSERT_FALSE(mask.isEmpty());
    // The requests that made the frame on the screen are all logged by now; ending the player
    // drains what is still in the pipe.
    player.kill();
    player.waitForFinished(10000);
    log += QString::fromLocal8Bit(player.readAllStandardError());
    EXPECT_TRUE(lastInputRegion(log).xored(mask).isEmpty())
        << "input region " << lastInputRegion(log).boundingRect().width() << " wide, outline "
        << mask.boundingRect().width();
}

// On a scaled screen the window's picture is scaled smoothly: its edge fades into the desktop, and
// no key colour may come back through the scaling.
TEST(WaylandWindow, ScaledWindowShowsNoKeyColour) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Weston weston(dir.path());
    if (const QString why = weston.start(); !why.isEmpty()) {
        GTEST_SKIP() << "Weston cannot start on this machine: " << why.toStdString();
    }
    QProcess player;
    QString out;
    QString log;
    const QString drawn = dir.filePath(QStringLiteral("drawn.png"));
    showPlayer(weston, dir, QStringLiteral("2"), drawn, player, out, log);
    ASSERT_TRUE(out.contains(QStringLiteral("shown\n"))) << qPrintable(out + log.right(4000));
    const QImage window(drawn);
    const QRect drawnBounds = boundsWhere(window, [](QRgb p) { return qAlpha(p) == 255; });
    ASSERT_FALSE(drawnBounds.isEmpty());

    QImage shot;
    QRect shownBounds;
    for (int i = 0;
         i < 100 && !shownBounds.contains(QRect(shownBounds.topLeft(), drawnBounds.size())); ++i) {
        QThread::msleep(100);
        shot = weston.screenshot();
        ASSERT_FALSE(shot.isNull()) << "weston-screenshooter failed";
        shownBounds =
            boundsWhere(shot, [](QRgb p) { return (p & 0xFFFFFF) != (kDesktop & 0xFFFFFF); });
    }
    // The opaque drawing at scale 2, with at most a few pixels of faded edge around it.
    ASSERT_TRUE(shownBounds.contains(QRect(shownBounds.topLeft(), drawnBounds.size())));
    EXPECT_LE(shownBounds.width(), drawnBounds.width() + 12);
    EXPECT_LE(shownBounds.height(), drawnBounds.height() + 12);
    int keyish = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb p = shot.pixel(x, y);
            keyish += qRed(p) > 180 && qBlue(p) > 180 && qGreen(p) < 100 ? 1 : 0;
        }
    }
    EXPECT_EQ(keyish, 0);
    player.kill();
    player.waitForFinished(10000);
}

}  // namespace
