#include "app/features/directory_feature.h"

#include "app/frm_fm.h"
#include "app/main_menu.h"
#include "common/UserFolders.h"
#include "directory/directory_client.h"
#include "directory/find_stations_window.h"
#include "directory/icon_cache.h"
#include "directory/station_sink.h"
#include "platform/ui/message_box.h"
#include "platform/ui/report_error.h"
#include "session/radio_session.h"
#include "stations/StationFile.h"
#include "stations/StationListModel.h"
#include "stations/StationManager.h"

#include <QAction>
#include <QDir>
#include <QKeySequence>
#include <QListWidget>
#include <QWidget>

namespace app {

DirectoryFeature::DirectoryFeature(MainMenu& menu, QWidget& mainWindow,
                                   directory::StationSink& sink, Paths paths,
                                   std::function<QPalette()> skinPalette)
    : QObject(&mainWindow),
      mainWindow_(mainWindow),
      sink_(sink),
      paths_(std::move(paths)),
      skinPalette_(std::move(skinPalette)),
      action_(menu.addFeature(QStringLiteral("Find Stations…"), [this] { open(); })) {
    action_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    action_->setShortcutContext(Qt::WindowShortcut);
    // The menus are shown only on demand; the window holds the action so the key works there.
    mainWindow_.addAction(action_);
}

DirectoryFeature::~DirectoryFeature() {
    delete window_.data();
}

void DirectoryFeature::open() {
    if (!window_) {
        if (!client_) {
            client_ = std::make_unique<directory::DirectoryClient>(paths_.database);
            icons_ = std::make_unique<directory::IconCache>(paths_.iconFolder);
        }
        // A window of its own (no parent): it stays when the main window hides in the tray.
        window_ = new directory::FindStationsWindow(*client_, sink_, icons_.get());
        window_->setAttribute(Qt::WA_QuitOnClose, false);
    }
    if (skinPalette_) {
        window_->setPalette(skinPalette_());
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

SessionStationSink::SessionStationSink(FrmFM& window) : QObject(&window), window_(window) {}

void SessionStationSink::play(const QString& name, const QString& url) {
    window_.session().playStream(name, url);
}

directory::StationSink::Added SessionStationSink::add(const QString& name, const QString& url) {
    if (window_.session().stations().containsUrl(url)) {
        return Added::AlreadyThere;
    }
    if (!StationFileKeeps(name, url)) {
        // The Add Station dialog's words where it has them.
        window_.boxes().show(name.contains(QStringLiteral("==>"))
                                 ? SeparatorRefusal(true)
                                 : QStringLiteral("The station list cannot keep this station's "
                                                  "name or address as it is."),
                             platform::MsgInformation, platform::kAppTitle);
        return Added::Failed;
    }
    const bool added =
        platform::trapErrors(window_.boxes(), [&] { window_.session().addStation(name, url); });
    return added && window_.session().stations().containsUrl(url) ? Added::Added : Added::Failed;
}

void composeDirectoryFeature(FrmFM& window) {
    auto* sink = new SessionStationSink(window);
    new DirectoryFeature(
        window.mainMenu(), window, *sink,
        {UserDatabasePath(), QDir(UserDataFolder()).filePath(QStringLiteral("directory-icons"))},
        [&window] { return window.LstStations()->palette(); });
}

}  // namespace app
