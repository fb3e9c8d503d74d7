#include "app/features/directory_feature.h"

#include "app/main_menu.h"
#include "directory/directory_client.h"
#include "directory/find_stations_window.h"
#include "directory/icon_cache.h"

#include <QAction>
#include <QKeySequence>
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

}  // namespace app
