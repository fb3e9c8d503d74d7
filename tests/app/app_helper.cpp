// A second process for the start-up tests, and the screenshot maker for the documentation.
//
//   app_helper main <application folder> <instance name>
//       Starts the program as Main does, with message boxes printed to stdout instead of shown.
//       Prints "ready" once the main window is up and keeps running until killed.
//   app_helper screenshot <application folder> <output.png>
//                         [settings|manage|about|update|news|hover] [skin]
//       Opens the main window, optionally in a skin and with a panel open, and saves what the
//       screen shows of it (under an X server, the shaped window over the desktop). "update" runs
//       the station update against the vendor host in ZORVITA_VENDOR_HOST (answering Yes) and
//       shows the management list at its end; it rewrites the folder's Player.dll, so give it a
//       copy. "news" switches headlines on, waits for the first one from the site in
//       ZORVITA_VENDOR_HOST and slides it into view. "hover" rests the pointer on Play.
//   app_helper show <application folder> <window.png>
//       Opens the main window as "screenshot" does, saves the window's own drawing (with its
//       transparency), prints its outline as "mask x,y,w,h;..." and "shown", and keeps running
//       until killed, for a test to look at what the compositor shows.
//   app_helper helpshot <output.png>
//       Shows the recording-help window with its box ticked and saves it.
//   app_helper focusshot <application folder> <output.png>
//       Opens the main window with the focus on Play, as Tab leaves it, and saves it.
//   app_helper a11y <application folder>
//       Writes stand-ins of the required files and a station file of one station on a local
//       port that accepts and never answers into the (empty) folder, opens the main window and
//       prints "ready"; prints "playing <address>" once a play starts, however it was started. Runs
//       until killed.
#include "app/controls.h"
#include "app/frm_fm.h"
#include "app/help/frm_message.h"
#include "app/main_entry.h"
#include "app/main_menu.h"
#include "common/AppFolders.h"
#include "news/HeadlineTicker.h"
#include "platform/mci/mci.h"
#include "platform/registry/registry.h"
#include "platform/registry/settings_store.h"
#include "platform/shell/shell.h"
#include "platform/ui/message_box.h"
#include "playback/playback.h"
#include "session/radio_session.h"
#include "skins/picture_box.h"
#include "stations/LiveUpdate.h"
#include "stations/StationFile.h"
#include "stations/StationListModel.h"
#include "stations/StationManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {

class PrintedMessageBoxes final : public platform::MessageBoxes {
  public:
    platform::MsgAnswer show(const QString& text, int style, const QString& caption) override {
        std::printf("box %d %s\n%s\n", style, qPrintable(caption), qPrintable(text));
        std::fflush(stdout);
        if (answerYes && (style & platform::MsgYesNo) == platform::MsgYesNo) {
            return platform::MsgAnswer::Yes;
        }
        return platform::MsgAnswer::Ok;
    }
    bool answerYes = false;
};

// The helper records nothing: no capture device.
app::MediaServices noRecording(platform::Mci& mci) {
    return {mci, [] { return 0; }, [] { return QDateTime::currentDateTime(); }};
}

int runMain(const QString& appFolder, const QString& instanceName) {
    PrintedMessageBoxes boxes;
    platform::Registry registry(platform::Registry::defaultPath());
    platform::SettingsStore settings(registry);
    platform::DesktopShell shell;
    platform::SingleInstance instance(instanceName);
    platform::MciSession mci;
    app::MainServices services{boxes,
                               settings,
                               registry,
                               shell,
                               instance,
                               appFolder,
                               [] {
                                   std::printf("ended\n");
                                   std::fflush(stdout);
                                   std::_Exit(3);
                               },
                               {},
                               {},
                               noRecording(mci)};
    const app::MainResult started = app::Main(services);
    if (!started.window) {
        return 0;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return QApplication::exec();
}

int grab(app::FrmFM& window, const QString& out);
int keepShowing(app::FrmFM& window, const QString& out);

int screenshot(const QString& appFolder, const QString& out, const QString& panel,
               const QString& skin, bool show = false) {
    PrintedMessageBoxes boxes;
    platform::Registry registry(platform::Registry::defaultPath());
    platform::SettingsStore settings(registry);
    if (!skin.isEmpty()) {
        settings.SaveSetting(QStringLiteral("Zorvita"), QStringLiteral("Skin"),
                             QStringLiteral("Current"), skin);
    }
    platform::DesktopShell shell;
    platform::MciSession mci;
    // The folders as the program chooses them, so a read-only folder shows the user's skins too.
    const AppFolders folders = ChooseAppFolders(appFolder);
    app::FrmFM window(
        boxes, settings, registry, shell,
        app::composeRadio(boxes, settings, registry, shell, folders, noRecording(mci)), folders,
        [] { std::_Exit(3); });
    window.move(40, 40);
    if (panel == QLatin1String("news")) {
        settings.SaveSetting(QStringLiteral("Zorvita"), QStringLiteral("News"),
                             QStringLiteral("Show"), QStringLiteral("1"));
    }
    window.Form_Load();
    if (panel == QLatin1String("update")) {
        boxes.answerYes = true;
        window.PicSettings_Click();
        Q_EMIT window.LblManageStations()->Click();
        window.CmdLive()->click();
        StationListView* list = window.LstManageStations();
        list->setCurrentRow(list->count() - 1);
        list->scrollToBottom();
        return grab(window, out);
    }
    // The station list comes from the station file; a few stations stand in for the user's,
    // shown without writing the folder's file.
    std::vector<StationEntry> standIns;
    for (const char* name :
         {"Radio Meridian", "Coastline FM", "Night Owl Jazz", "Morning Ragas", "Metro Talk 24",
          "Classic Hits 90s", "Lo-Fi Study Beats", "Folk & Roots", "City News Live"}) {
        standIns.push_back({QString::fromUtf8(name),
                            QStringLiteral("http://radio.invalid/%1").arg(standIns.size())});
    }
    window.session().stations().show(std::move(standIns));
    window.LstStations()->setCurrentRow(2);
    if (panel == QLatin1String("settings")) {
        window.PicSettings_Click();
        window.OptSampleRate(6)->setChecked(true);
    } else if (panel == QLatin1String("manage")) {
        window.PicSettings_Click();
        window.PicManageStations()->show();
        window.LstManageStations()->setCurrentRow(0);
        window.LblTot()->setText(QStringLiteral("Station : 1 of 9"));
    } else if (panel == QLatin1String("about")) {
        window.PicAboutMe()->show();
    } else if (panel == QLatin1String("menu")) {
        window.mainMenu().popup(window.mapToGlobal(QPoint(60, 60)));
    } else if (panel == QLatin1String("hover")) {
        // The pointer comes onto Play and rests there: the first movement hooks the button, the
        // next arms the hover.
        for (int i = 0; i < 2; ++i) {
            const QPointF at(10 + i, 10);
            QMouseEvent move(QEvent::MouseMove, at, window.PicPlay()->mapToGlobal(at), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(window.PicPlay(), &move);
        }
    } else if (panel == QLatin1String("news")) {
        for (int i = 0; i < 400 && window.newsTicker().Headlines().isEmpty(); ++i) {
            QApplication::processEvents();
            QThread::msleep(25);
        }
        // The headline enters at the right edge and moves a twip a tick: run the ticks of
        // about two minutes at once, so most of it is in view.
        for (int i = 0; i < 380 * news::HeadlineTicker::kTwipsPerPixel; ++i) {
            window.newsTicker().Tick();
        }
    }
    return show ? keepShowing(window, out) : grab(window, out);
}

int keepShowing(app::FrmFM& window, const QString& out) {
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(25);
    }
    if (!window.grab().toImage().save(out)) {
        return 1;
    }
    QStringList rects;
    for (const QRect& r : window.mask()) {
        rects << QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    // Where a test can take the window by its surface (inside the outline, on no control) and
    // where the Minimise button's middle is, in the window's own coordinates.
    QPoint surface(-1, -1);
    for (int y = 0; y < window.height() && surface.x() < 0; y += 4) {
        for (int x = 0; x < window.width() && surface.x() < 0; x += 4) {
            const QPoint at(x, y);
            if ((QRegion(QRect(at - QPoint(4, 4), QSize(9, 9))) - window.mask()).isEmpty() &&
                window.childAt(at) == nullptr) {
                surface = at;
            }
        }
    }
    const QPoint minimise = window.PicMin()->geometry().center();
    std::printf("mask %s\nsurface %d,%d\nminimise %d,%d\nshown\n",
                qPrintable(rects.join(QLatin1Char(';'))), surface.x(), surface.y(), minimise.x(),
                minimise.y());
    std::fflush(stdout);
    return QApplication::exec();
}

int grab(app::FrmFM& window, const QString& out) {
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(25);
    }
    QImage shot;
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        QRect r = window.frameGeometry();
        // A menu that is open may reach past the window.
        if (const QWidget* popup = QApplication::activePopupWidget()) {
            r |= popup->frameGeometry();
        }
        r.adjust(-12, -12, 12, 12);
        shot = window.screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
    } else {
        // Without a window system, the window is drawn by itself and its outline applied by hand.
        shot = QImage(window.size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::transparent);
        QPainter p(&shot);
        p.setClipRegion(window.mask());
        window.render(&p);
    }
    return shot.save(out) ? 0 : 1;
}

int a11y(const QString& appFolder) {
    QTcpServer silent;
    if (!silent.listen(QHostAddress::LocalHost, 0)) {
        return 1;
    }
    const QString stream = QStringLiteral("http://127.0.0.1:%1/live").arg(silent.serverPort());
    // Stand-ins for the files the window asks for; only the station file is read.
    for (const QString& file : app::FrmFM::requiredFiles()) {
        QFile f(appFolder + file);
        if (!f.open(QIODevice::WriteOnly)) {
            return 1;
        }
        f.write("x");
    }
    WriteStationFile(appFolder + QStringLiteral("/Player.dll"), {QStringLiteral("Silent FM")},
                     {stream});
    PrintedMessageBoxes boxes;
    platform::Registry registry(platform::Registry::defaultPath());
    platform::SettingsStore settings(registry);
    platform::DesktopShell shell;
    platform::MciSession mci;
    const AppFolders folders = ChooseAppFolders(appFolder);
    app::FrmFM window(
        boxes, settings, registry, shell,
        app::composeRadio(boxes, settings, registry, shell, folders, noRecording(mci)), folders,
        [] { std::_Exit(3); });
    window.Form_Load();
    window.show();
    // Polled rather than signalled: a press that starts nothing must show as no line at all.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &window, [&window, &poll] {
        if (window.session().playback().IsPlaying()) {
            std::printf("playing %s\n", qPrintable(window.session().currentStation()));
            std::fflush(stdout);
            poll.stop();
        }
    });
    poll.start(50);
    std::printf("ready\n");
    std::fflush(stdout);
    return QApplication::exec();
}

int focusShot(const QString& appFolder, const QString& out) {
    PrintedMessageBoxes boxes;
    platform::Registry registry(platform::Registry::defaultPath());
    platform::SettingsStore settings(registry);
    platform::DesktopShell shell;
    platform::MciSession mci;
    const AppFolders folders = ChooseAppFolders(appFolder);
    app::FrmFM window(
        boxes, settings, registry, shell,
        app::composeRadio(boxes, settings, registry, shell, folders, noRecording(mci)), folders,
        [] { std::_Exit(3); });
    window.move(40, 40);
    window.Form_Load();
    window.show();
    window.activateWindow();
    window.PicPlay()->setFocus(Qt::TabFocusReason);
    return grab(window, out);
}

int helpShot(const QString& out) {
    PrintedMessageBoxes boxes;
    platform::Registry registry(platform::Registry::defaultPath());
    platform::SettingsStore settings(registry);
    platform::DesktopShell shell;
    app::FrmMessage help(boxes, settings, shell);
    help.move(40, 40);
    help.show();
    help.ChkShow()->setChecked(true);
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(25);
    }
    QImage shot;
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        const QRect r = help.frameGeometry().adjusted(-12, -12, 12, 12);
        shot = help.screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
    } else {
        shot = help.grab().toImage();
    }
    return shot.save(out) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() >= 4 && args[1] == QLatin1String("main")) {
        return runMain(args[2], args[3]);
    }
    if (args.size() >= 4 && args[1] == QLatin1String("screenshot")) {
        return screenshot(args[2], args[3], args.value(4), args.value(5));
    }
    if (args.size() >= 4 && args[1] == QLatin1String("show")) {
        return screenshot(args[2], args[3], {}, {}, true);
    }
    if (args.size() >= 3 && args[1] == QLatin1String("a11y")) {
        return a11y(args[2]);
    }
    if (args.size() >= 4 && args[1] == QLatin1String("focusshot")) {
        return focusShot(args[2], args[3]);
    }
    if (args.size() >= 3 && args[1] == QLatin1String("helpshot")) {
        return helpShot(args[2]);
    }
    return 2;
}
