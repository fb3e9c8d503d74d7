// Draws the Saved Songs window for the README: `songs_window_helper <out.png>` under Xvfb.
#include "app/features/saved_songs_window.h"
#include "platform/shell/shell.h"
#include "skins/builtin_skin.h"
#include "skins/picture_box.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

class NoShell final : public platform::Shell {
  public:
    bool open(const QString&) override { return true; }
    bool startProgram(const QString&, const QStringList&, QString*) override { return false; }
};

void makeSong(const QDir& root, const QString& relative, int minutesAgo) {
    const QString path = root.filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write("song");
        file.flush();
        file.setFileTime(QDateTime::currentDateTime().addSecs(-60 * minutesAgo),
                         QFileDevice::FileModificationTime);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: songs_window_helper <out.png>\n");
        return 2;
    }
    QTemporaryDir music;
    const QDir root(music.path());
    makeSong(root, QStringLiteral("Radio Aurora/Tessa Quill - Long Road (incomplete).mp3"), 1);
    makeSong(root, QStringLiteral("Radio Aurora/Short/Short Jingle.mp3"), 5);
    makeSong(root, QStringLiteral("Radio Aurora/Miro Vance - Quiet Harbour.mp3"), 9);
    makeSong(root, QStringLiteral("Open Waves/Nadia Frost - Glass River.opus"), 14);
    makeSong(root, QStringLiteral("Open Waves/Ilya Stern - Paper Moons.ogg"), 19);
    makeSong(root, QStringLiteral("Radio Aurora/Corvin Bell - Second Hum.mp3"), 26);
    makeSong(root, QStringLiteral("Jazz Lane/Ardent Lake - Morning Tone.aac"), 75);
    makeSong(root, QStringLiteral("Jazz Lane/Ardent Lake - Morning Tone (incomplete).aac"), 140);
    NoShell shell;
    app::SavedSongsWindow window(music.path(), shell);
    // The built-in skin's colours, as the program gives the window.
    QListWidget skinned;
    skins::applyBackColor(skinned, skins::kBuiltinBackColor);
    skins::applyForeColor(skinned, skins::kBuiltinForeColor);
    window.setPalette(skinned.palette());
    window.show();
    window.list()->setCurrentRow(2);
    QTimer::singleShot(500, &app, [&] {
        const bool ok = window.grab().save(QString::fromLocal8Bit(argv[1]));
        app.exit(ok ? 0 : 1);
    });
    return app.exec();
}
