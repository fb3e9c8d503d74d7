// Draws the Schedule window with a few planned recordings into a picture, for the README:
//   schedule_window_helper <out.png>
#include "platform/registry/registry.h"
#include "platform/registry/settings_store.h"
#include "platform/ui/message_box.h"
#include "schedule/PlanStore.h"
#include "schedule/window/ScheduleWindow.h"
#include "skins/builtin_skin.h"
#include "skins/picture_box.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTreeWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        return 2;
    }
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    platform::Registry registry(dir.filePath(QStringLiteral("registry.json")));
    platform::SettingsStore settings(registry);
    const QDate monday = QDate::currentDate().addDays(8 - QDate::currentDate().dayOfWeek());
    settings.SaveSetting(
        QStringLiteral("Zorvita"), QStringLiteral("Schedule"), QStringLiteral("Plans"),
        QStringLiteral("[{\"id\":\"1\",\"station\":\"Jazz Night\",\"url\":\"http://127.0.0.1:8080/"
                       "stream.mp3\",\"date\":\"%1\",\"time\":\"21:00\",\"duration\":5400,"
                       "\"weekdays\":8,\"kind\":\"songs\"},"
                       "{\"id\":\"2\",\"station\":\"Morning News\",\"url\":\"http://127.0.0.1:"
                       "8080/news.mp3\",\"date\":\"%2\",\"time\":\"07:00\",\"duration\":1800},"
                       "{\"id\":\"3\",\"station\":\"Old Station\",\"url\":\"http://gone/\","
                       "\"date\":\"2026-02-31\",\"time\":\"18:00\",\"duration\":3600}]")
            .arg(monday.toString(Qt::ISODate), monday.addDays(1).toString(Qt::ISODate)));
    platform::QtMessageBoxes boxes;
    schedule::PlanStore store(settings, [](const QString& name, const QString&) {
        return name != QStringLiteral("Old Station");
    });
    schedule::ScheduleWindow window({boxes, store, [] { return QList<schedule::StationChoice>{}; },
                                     [] { return QDateTime::currentDateTime(); }, true,
                                     QStringLiteral("/usr/bin/zorvita")});
    // The built-in skin's colours, as the player gives its feature windows.
    skins::applyBackColor(window, skins::kBuiltinBackColor);
    skins::applyForeColor(window, skins::kBuiltinForeColor);
    QPalette pal = window.palette();
    pal.setColor(QPalette::Highlight, QColor(0xC8, 0x16, 0x1E));
    pal.setColor(QPalette::HighlightedText, Qt::white);
    pal.setColor(QPalette::AlternateBase, skins::kBuiltinBackColor.lighter(130));
    window.setPalette(pal);
    window.resize(720, 260);
    window.show();
    app.processEvents();
    return window.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
