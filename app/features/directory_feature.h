#pragma once

#include "directory/find_stations_window.h"
#include "directory/station_sink.h"

#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QWidget;

namespace directory {
class DirectoryClient;
class IconCache;
class StationSink;
}  // namespace directory

namespace app {

class MainMenu;

// "Find Stations…" (Ctrl+F) in the main menu and the tray's submenu. The directory's client and
// the window are made when the entry is first used, so starting the program opens neither the
// database nor a connection; each opening gives the window the skin's colours of the moment.
class DirectoryFeature final : public QObject {
  public:
    struct Paths {
        QString database;    // UserDatabasePath()
        QString iconFolder;  // beside it: UserDataFolder() + "/directory-icons"
    };

    DirectoryFeature(MainMenu& menu, QWidget& mainWindow, directory::StationSink& sink, Paths paths,
                     std::function<QPalette()> skinPalette);
    ~DirectoryFeature() override;

    QAction* action() const { return action_; }
    // Null until the entry is first used.
    directory::FindStationsWindow* window() const { return window_; }
    void open();

  private:
    QWidget& mainWindow_;
    directory::StationSink& sink_;
    Paths paths_;
    std::function<QPalette()> skinPalette_;
    QAction* action_;
    std::unique_ptr<directory::DirectoryClient> client_;
    std::unique_ptr<directory::IconCache> icons_;
    QPointer<directory::FindStationsWindow> window_;
};

class FrmFM;

// What the Find Stations window does with a station, in terms of the window's session: playing a
// stream without adding it, and adding through the session's Add Station path (the station file,
// its message, the selection) once the address is known to be new and the station file is known
// to give the station back as it is (a name holding "==>" would vanish at the next start).
class SessionStationSink final : public QObject, public directory::StationSink {
  public:
    explicit SessionStationSink(FrmFM& window);

    void play(const QString& name, const QString& url) override;
    Added add(const QString& name, const QString& url) override;

  private:
    FrmFM& window_;
};

// Composes the feature on the main window: plays through its session, adds through the
// management panel's Add Station, the skin's colours from the station list. Lives as long as the
// window.
void composeDirectoryFeature(FrmFM& window);

}  // namespace app
