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
#include <optional>
#include <set>
#include <vector>

namespace {

const QString kSocket = QStringLiteral("zorvita-test");
// The desktop's colour: no pixel of the built-in skin has it.
const QRgb kDesktop = qRgb(0x20, 0x30, 0x40);
const QRgb kKeyColour = qRgb(0xFF, 0x00, 0xFF);
const QSize kOutput(1200, 800);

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

    // Starts Weston (by default its headless back end; with an X display, its X11 back end in a
    // window there) and waits for its socket; says why it could not, or nothing.
    QString start(const QString& xDisplay = {}) {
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
        if (xDisplay.isEmpty()) {
            env.remove(QStringLiteral("DISPLAY"));
        } else {
            env.insert(QStringLiteral("DISPLAY"), xDisplay);
        }
        weston_.setProcessEnvironment(env);
        weston_.setProcessChannelMode(QProcess::MergedChannels);
        weston_.start(
            QStringLiteral("weston"),
            {xDisplay.isEmpty() ? QStringLiteral("--backend=headless-backend.so")
                                : QStringLiteral("--backend=x11-backend.so"),
             QStringLiteral("--use-pixman"), QStringLiteral("--debug"),
             QStringLiteral("--width=%1").arg(kOutput.width()),
             QStringLiteral("--height=%1").arg(kOutput.height()),
             QStringLiteral("--socket=") + kSocket, QStringLiteral("--config=") + ini.fileName()});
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

// Reads what the helper has written so far.
void pump(QProcess& player, QString& out, QString& log) {
    player.waitForReadyRead(100);
    out += QString::fromLocal8Bit(player.readAllStandardOutput());
    log += QString::fromLocal8Bit(player.readAllStandardError());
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
        pump(player, out, log);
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

// An X server of its own on a free display, for Weston's X11 back end; ended by its process id.
class Xvfb {
  public:
    Xvfb() = default;
    ~Xvfb() {
        if (xvfb_.state() != QProcess::NotRunning) {
            xvfb_.terminate();
            if (!xvfb_.waitForFinished(10000)) {
                xvfb_.kill();
                xvfb_.waitForFinished(10000);
            }
        }
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // Starts the server and waits until it names its display; says why it could not, or nothing.
    QString start() {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
            return QStringLiteral("Xvfb is not installed (package xvfb)");
        }
        xvfb_.start(QStringLiteral("Xvfb"),
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                     QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                     QStringLiteral("1400x1000x24")});
        QByteArray number;
        const QDeadlineTimer deadline(30000);
        while (!number.contains('\n') && xvfb_.waitForStarted(30000) &&
               xvfb_.state() == QProcess::Running && !deadline.hasExpired()) {
            xvfb_.waitForReadyRead(100);
            number += xvfb_.readAllStandardOutput();
        }
        if (!number.contains('\n')) {
            return QStringLiteral("Xvfb did not start: ") +
                   QString::fromLocal8Bit(xvfb_.readAllStandardError());
        }
        display_ = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
        return {};
    }

    const QString& display() const { return display_; }

  private:
    QProcess xvfb_;
    QString display_;
};

// Runs xdotool on the X display; its output, or nothing when it failed.
std::optional<QString> xdotool(const QString& display, const QStringList& args) {
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral("xdotool"), args);
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit ||
        tool.exitCode() != 0) {
        return std::nullopt;
    }
    return QString::fromLocal8Bit(tool.readAllStandardOutput());
}

bool movePointer(const QString& display, QPoint to) {
    return xdotool(display,
                   {QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y())})
        .has_value();
}

// Where Weston's output window lies on the X screen.
std::optional<QPoint> outputOnScreen(const QString& display) {
    static const QRegularExpression x(QStringLiteral(R"(^X=(-?\d+)$)"),
                                      QRegularExpression::MultilineOption);
    static const QRegularExpression y(QStringLiteral(R"(^Y=(-?\d+)$)"),
                                      QRegularExpression::MultilineOption);
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        const auto geometry =
            xdotool(display, {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                              QStringLiteral("--class"), QStringLiteral("weston"),
                              QStringLiteral("getwindowgeometry"), QStringLiteral("--shell")});
        if (geometry) {
            const auto mx = x.match(*geometry);
            const auto my = y.match(*geometry);
            if (mx.hasMatch() && my.hasMatch()) {
                return QPoint(mx.captured(1).toInt(), my.captured(1).toInt());
            }
        }
        QThread::msleep(100);
    }
    return std::nullopt;
}

QPoint pointFromLine(const QString& out, const QString& name) {
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        if (line.startsWith(name + QLatin1Char(' '))) {
            const QStringList n = line.mid(name.size() + 1).split(QLatin1Char(','));
            return {n.value(0).toInt(), n.value(1).toInt()};
        }
    }
    return {-1, -1};
}

// A square of the window's own drawing, opaque and as varied as any, far from the given points
// (where the pointer's picture or a button's hover picture may cover the window): found in the
// compositor's picture, it tells where the window is.
QRect distinctivePatch(const QImage& drawn, const std::vector<QPoint>& awayFrom) {
    constexpr int kSide = 32;
    QRect best;
    std::size_t bestColours = 0;
    for (int y = 0; y + kSide <= drawn.height(); y += 8) {
        for (int x = 0; x + kSide <= drawn.width(); x += 8) {
            const QRect square(x, y, kSide, kSide);
            if (std::any_of(awayFrom.begin(), awayFrom.end(), [&](QPoint p) {
                    return (square.center() - p).manhattanLength() < 120;
                })) {
                continue;
            }
            std::set<QRgb> colours;
            bool opaque = true;
            for (int j = 0; j < kSide && opaque; ++j) {
                for (int i = 0; i < kSide && opaque; ++i) {
                    const QRgb p = drawn.pixel(x + i, y + j);
                    opaque = qAlpha(p) == 255;
                    colours.insert(p & 0xFFFFFF);
                }
            }
            if (opaque && colours.size() > bestColours) {
                best = square;
                bestColours = colours.size();
            }
        }
    }
    return best;
}

// Where the window's top-left corner is on the output, if the patch of its drawing shows.
std::optional<QPoint> locate(const QImage& shot, const QImage& drawn, const QRect& patch) {
    std::vector<QRgb> wanted;
    for (int j = 0; j < patch.height(); ++j) {
        for (int i = 0; i < patch.width(); ++i) {
            wanted.push_back(drawn.pixel(patch.x() + i, patch.y() + j) & 0xFFFFFF);
        }
    }
    for (int y = 0; y + patch.height() <= shot.height(); ++y) {
        for (int x = 0; x + patch.width() <= shot.width(); ++x) {
            bool same = true;
            for (int j = 0; j < patch.height() && same; ++j) {
                const auto* row = reinterpret_cast<const QRgb*>(shot.constScanLine(y + j)) + x;
                for (int i = 0; i < patch.width() && same; ++i) {
                    same = (row[i] & 0xFFFFFF) == wanted[j * patch.width() + i];
                }
            }
            if (same) {
                return QPoint(x, y) - patch.topLeft();
            }
        }
    }
    return std::nullopt;
}

// Weston's headless back end has no pointer; its X11 back end, in a window on a private X server,
// takes the pointer that xdotool moves there. Pressing on the window's surface asks the
// compositor to move it, so the window must follow the pointer by exactly the distance dragged and
// stay there when the button is let go; its Minimise button must take it off the screen.
TEST(WaylandWindow, DraggingTheSurfaceMovesTheWindowAndMinimiseHidesIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Xvfb x;
    if (const QString why = x.start(); !why.isEmpty()) {
        GTEST_SKIP() << "no X server for Weston's X11 back end: " << why.toStdString();
    }
    Weston weston(dir.path());
    if (const QString why = weston.start(x.display()); !why.isEmpty()) {
        GTEST_SKIP() << "Weston's X11 back end cannot start: " << why.toStdString();
    }
    const QString& display = x.display();
    const std::optional<QPoint> output = outputOnScreen(display);
    ASSERT_TRUE(output.has_value()) << "Weston's output window is not on the X screen";
    // Off the output the compositor draws no pointer.
    const QPoint away = *output + QPoint(kOutput.width() + 50, kOutput.height() + 50);
    ASSERT_TRUE(movePointer(display, away));

    QProcess player;
    QString out;
    QString log;
    const QString drawnPath = dir.filePath(QStringLiteral("drawn.png"));
    showPlayer(weston, dir, QStringLiteral("1"), drawnPath, player, out, log);
    ASSERT_TRUE(out.contains(QStringLiteral("shown\n"))) << qPrintable(out + log.right(4000));
    const QPoint surface = pointFromLine(out, QStringLiteral("surface"));
    const QPoint minimise = pointFromLine(out, QStringLiteral("minimise"));
    ASSERT_GE(surface.x(), 0) << qPrintable(out);
    const QImage drawn(drawnPath);
    ASSERT_FALSE(drawn.isNull());
    const QRect patch = distinctivePatch(drawn, {surface, minimise});
    ASSERT_FALSE(patch.isEmpty());

    std::optional<QPoint> before;
    for (int i = 0; i < 100 && !before; ++i) {
        QThread::msleep(100);
        before = locate(weston.screenshot(), drawn, patch);
    }
    ASSERT_TRUE(before.has_value()) << "the window never showed on the output";
    // Towards the middle of the output, so the window stays on it.
    const QPoint middle = QRect(*before, drawn.size()).center();
    const QPoint delta(middle.x() < kOutput.width() / 2 ? 160 : -160,
                       middle.y() < kOutput.height() / 2 ? 100 : -100);

    const QPoint pressAt = *output + *before + surface;
    ASSERT_TRUE(movePointer(display, pressAt));
    ASSERT_TRUE(xdotool(display, {QStringLiteral("mousedown"), QStringLiteral("1")}));
    // The press reaches the window, which asks the compositor to move it.
    static const QRegularExpression moveRequest(QStringLiteral(R"(-> xdg_toplevel@\d+\.move\()"));
    const QDeadlineTimer asked(60000);
    while (!log.contains(moveRequest) && player.state() == QProcess::Running &&
           !asked.hasExpired()) {
        pump(player, out, log);
    }
    ASSERT_TRUE(log.contains(moveRequest)) << qPrintable(log.right(4000));
    for (int step = 1; step <= 4; ++step) {
        ASSERT_TRUE(movePointer(display, pressAt + delta * step / 4));
    }
    // The compositor takes the move when it reads the request; a motion that came before that is
    // made up by the next one, so the pointer wiggles on the spot until the window has followed.
    const QPoint expected = *before + delta;
    std::optional<QPoint> dragged;
    for (int i = 0; i < 100 && dragged != expected; ++i) {
        ASSERT_TRUE(movePointer(display, pressAt + delta + QPoint(1, 0)));
        ASSERT_TRUE(movePointer(display, pressAt + delta));
        QThread::msleep(100);
        dragged = locate(weston.screenshot(), drawn, patch);
    }
    ASSERT_TRUE(xdotool(display, {QStringLiteral("mouseup"), QStringLiteral("1")}));
    EXPECT_EQ(dragged, expected);

    ASSERT_TRUE(movePointer(display, away));
    std::optional<QPoint> released;
    for (int i = 0; i < 100 && !released; ++i) {
        QThread::msleep(100);
        released = locate(weston.screenshot(), drawn, patch);
    }
    ASSERT_EQ(released, expected) << "the window did not stay where it was dragged";

    // Minimise: nothing of the window is left on the output but the pointer over its button.
    const QPoint minimiseAt = *released + minimise;
    ASSERT_TRUE(movePointer(display, *output + minimiseAt));
    ASSERT_TRUE(xdotool(display, {QStringLiteral("click"), QStringLiteral("1")}));
    const QRect windowRect = QRect(*released, drawn.size()) & QRect(QPoint(0, 0), kOutput);
    const QRect pointerRect(minimiseAt - QPoint(8, 8), QSize(48, 48));
    int shown = -1;
    for (int i = 0; i < 100 && shown != 0; ++i) {
        QThread::msleep(100);
        const QImage shot = weston.screenshot();
        ASSERT_FALSE(shot.isNull()) << "weston-screenshooter failed";
        shown = 0;
        for (int y = windowRect.top(); y <= windowRect.bottom(); ++y) {
            for (int x = windowRect.left(); x <= windowRect.right(); ++x) {
                const bool desktop = (shot.pixel(x, y) & 0xFFFFFF) == (kDesktop & 0xFFFFFF);
                shown += desktop || pointerRect.contains(x, y) ? 0 : 1;
            }
        }
    }
    EXPECT_EQ(shown, 0) << "the window is still on the output after Minimise";
    EXPECT_EQ(player.state(), QProcess::Running) << "Minimise ended the program";
    player.kill();
    player.waitForFinished(10000);
}

}  // namespace
