// The main window on a scaled (high-density) screen: the screenshot helper on a private X server
// with QT_SCALE_FACTOR, compared with the same window at scale 1.
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The screen around the window, as the X server shows it at this scale, or a null picture.
QImage screenshotAt(const QString& scale, const QTemporaryDir& dir) {
    const QString out = dir.filePath(QStringLiteral("shot-") + scale + QStringLiteral(".png"));
    for (int attempt = 0; attempt < 3; ++attempt) {
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("PULSE_SERVER"),
                   QStringLiteral("unix:") + dir.filePath(QStringLiteral("no-server")));
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        // "xvfb-run -a" can lose a race for a display number with another X server starting at
        // the same moment; a run that made no picture is tried again.
        run.start(QStringLiteral("xvfb-run"),
                  {QStringLiteral("-a"), QStringLiteral("-s"),
                   QStringLiteral("-screen 0 1400x1000x24"), QStringLiteral(HELPER),
                   QStringLiteral("screenshot"), QStringLiteral(ZORVITA_APP_DIR), out});
        if (run.waitForStarted(30000) && run.waitForFinished(120000) && run.exitCode() == 0) {
            return QImage(out).convertToFormat(QImage::Format_RGB32);
        }
    }
    return {};
}

// The X server's screen is black where no window is.
bool isWindow(QRgb pixel) {
    return (pixel & 0xFFFFFF) != 0;
}

// The key colour, or the key colour blended into a neighbour by smooth scaling.
bool looksLikeKey(QRgb pixel) {
    return qRed(pixel) > 180 && qBlue(pixel) > 180 && qGreen(pixel) < 100;
}

// The pixel of the unscaled screenshot that the scaled screenshot's pixel (x, y) shows.
QRgb unscaledAt(const QImage& one, double scale, int x, int y) {
    const QPoint at(static_cast<int>(x / scale), static_cast<int>(y / scale));
    return one.rect().contains(at) ? one.pixel(at) : 0;
}

// Whether the unscaled picture has a pixel of this kind within one pixel of (x, y) at that scale:
// an edge may fall on either side of a scaled pixel's border.
bool unscaledNear(const QImage& one, double scale, int x, int y, bool (*kind)(QRgb)) {
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (kind(unscaledAt(one, scale, x + dx, y + dy))) {
                return true;
            }
        }
    }
    return false;
}

// At 2 and 1.5 the window, its outline and every control are drawn larger by the scale: the
// outline (which the X server cuts at the device's pixels from the scaled region) must cover
// what the unscaled outline covers, scaled, to within a pixel, and the pictures, scaled smoothly,
// must not bring the key colour anywhere the unscaled window does not show it.
TEST(ScaledScreen, OutlineAndPicturesScaleWithTheScreen) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage one = screenshotAt(QStringLiteral("1"), dir);
    ASSERT_FALSE(one.isNull()) << "xvfb-run did not make a screenshot (package xvfb)";
    for (const double scale : {2.0, 1.5}) {
        SCOPED_TRACE(scale);
        const QImage scaled = screenshotAt(QString::number(scale), dir);
        ASSERT_FALSE(scaled.isNull());
        ASSERT_EQ(scaled.width(), static_cast<int>(std::lround(one.width() * scale)));
        ASSERT_EQ(scaled.height(), static_cast<int>(std::lround(one.height() * scale)));
        int outlineOff = 0;
        int keyAdded = 0;
        int samePixels = 0;
        for (int y = 0; y < scaled.height(); ++y) {
            for (int x = 0; x < scaled.width(); ++x) {
                const QRgb pixel = scaled.pixel(x, y);
                const bool window = isWindow(pixel);
                if (window != isWindow(unscaledAt(one, scale, x, y)) &&
                    !(window
                          ? unscaledNear(one, scale, x, y, isWindow)
                          : unscaledNear(one, scale, x, y, [](QRgb p) { return !isWindow(p); }))) {
                    ++outlineOff;
                }
                keyAdded += looksLikeKey(pixel) && !unscaledNear(one, scale, x, y, looksLikeKey);
                // Controls in their places: most pixels are close to the unscaled pixel they show
                // (text and smoothed edges differ a little, a misplaced control a lot).
                const QRgb was = unscaledAt(one, scale, x, y);
                samePixels += std::abs(qRed(pixel) - qRed(was)) +
                                          std::abs(qGreen(pixel) - qGreen(was)) +
                                          std::abs(qBlue(pixel) - qBlue(was)) <
                                      48
                                  ? 1
                                  : 0;
            }
        }
        EXPECT_EQ(outlineOff, 0);
        EXPECT_EQ(keyAdded, 0);
        EXPECT_GT(samePixels, scaled.width() * scaled.height() * 9 / 10);
    }
}

}  // namespace
