// The screenshot maker of the History window for the documentation:
//   history_helper screenshot <output.png>
// It fills a history of its own in a temporary folder and shows the window in the built-in
// skin's colours, as the program shows it.
#include "history/history_window.h"

#include "platform/registry/registry.h"
#include "platform/registry/settings_store.h"
#include "platform/shell/shell.h"
#include "platform/ui/message_box.h"
#include "skins/builtin_skin.h"
#include "skins/picture_box.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace {

void fill(history::HistoryStore& store) {
    struct Played {
        int minutesAgo;
        const char* station;
        const char* url;
        const char* title;
    };
    const Played played[] = {
        {2, "Harbour Jazz", "http://jazz.example/live", "Nadia Brandt - Blue Lanterns"},
        {7, "Harbour Jazz", "http://jazz.example/live", "The Quiet Five - Late Ferry"},
        {12, "Harbour Jazz", "http://jazz.example/live", "Oskar Lind Trio - Salt and Cedar"},
        {19, "Harbour Jazz", "http://jazz.example/live", "Mira Okafor - Paper Moonlight"},
        {41, "City Talk", "http://talk.example/am", ""},
        {95, "Радио Волна", "http://volna.example/stream", "Ансамбль Север - Белая ночь"},
        {99, "Радио Волна", "http://volna.example/stream", "Лиза Миронова - Окна"},
        {104, "Радио Волна", "http://volna.example/stream", "Группа Маяк - Последний трамвай"},
        {180, "Morning Hits", "http://hits.example/128", "Juniper Lane - Golden Hour"},
        {184, "Morning Hits", "http://hits.example/128", "The Wild Orchards - Run Home"},
        {189, "Morning Hits", "http://hits.example/128", "Coastal Kids - Summer Static"},
        {193, "Morning Hits", "http://hits.example/128", "Ada Voss - Neon Rain"},
    };
    const QDateTime now = QDateTime::currentDateTime();
    for (const Played& p : played) {
        store.add(now.addSecs(-60 * p.minutesAgo), QString::fromUtf8(p.station),
                  QString::fromUtf8(p.url), QString::fromUtf8(p.title));
    }
}

class NoShell final : public platform::Shell {
  public:
    bool open(const QString&) override { return false; }
    bool startProgram(const QString&, const QStringList&, QString*) override { return false; }
};

int screenshot(const QString& out) {
    QTemporaryDir dir;
    platform::Registry registry(dir.filePath(QStringLiteral("registry.json")));
    platform::SettingsStore settings(registry);
    platform::QtMessageBoxes boxes;
    NoShell shell;
    history::HistoryStore store(dir.filePath(QStringLiteral("zorvita.sqlite")));
    fill(store);
    // As the program shows it while "Harbour Jazz" plays with ten minutes of song buffer.
    history::HistoryWindow::Services services{boxes, shell, settings, {}};
    services.whyNotKeep = [](const history::Entry& entry) {
        return entry.station == QLatin1String("Harbour Jazz") &&
                       entry.time.secsTo(QDateTime::currentDateTime()) < 600
                   ? QString()
                   : QStringLiteral("The song buffer no longer holds this song.");
    };
    services.keepSong = [](const history::Entry&) { return true; };
    history::HistoryWindow window(store, std::move(services));
    skins::applyBackColor(window, skins::kBuiltinBackColor);
    skins::applyForeColor(window, skins::kBuiltinForeColor);
    QPalette pal = window.palette();
    pal.setColor(QPalette::Highlight, QColor(0xC8, 0x16, 0x1E));
    pal.setColor(QPalette::HighlightedText, Qt::white);
    pal.setColor(QPalette::AlternateBase, skins::kBuiltinBackColor.lighter(130));
    QColor placeholder = skins::kBuiltinForeColor;
    placeholder.setAlpha(128);
    pal.setColor(QPalette::PlaceholderText, placeholder);
    window.setPalette(pal);
    window.move(40, 40);
    window.show();
    window.LstHistory->selectRow(1);
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(25);
    }
    QImage shot;
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        const QRect r = window.frameGeometry().adjusted(-12, -12, 12, 12);
        shot = window.screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
    } else {
        shot = window.grab().toImage();
    }
    return shot.save(out) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() == 3 && args[1] == QLatin1String("screenshot")) {
        return screenshot(args[2]);
    }
    std::fprintf(stderr, "usage: history_helper screenshot <output.png>\n");
    return 2;
}
