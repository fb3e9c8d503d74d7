#pragma once

#include <QList>

#include <functional>

class QWidget;

namespace playlists {
class StationSink;
struct ImportReport;
struct Station;
}  // namespace playlists

namespace app {

class FrmFM;

// "Export Stations…" in the main menu, and, given the station list's add path, "Import
// Stations…" and station lists or stream addresses dropped onto the window.
class StationListsFeature {
  public:
    struct Dialogs {
        // Where to read from or write to; empty when the user cancels. The defaults are file
        // dialogs.
        std::function<QString(QWidget*)> chooseImportFile;
        std::function<QString(QWidget*)> chooseExportFile;
    };

    // `stations` gives the station list as the window shows it (names and addresses).
    StationListsFeature(FrmFM& window, std::function<QList<playlists::Station>()> stations,
                        Dialogs dialogs = {});

    // Adds "Import Stations…" and the drop onto the window; stations go through `sink`.
    void enableImport(playlists::StationSink& sink);

    void importStations();
    void exportStations();
    // Tells the user what an import did.
    void report(const playlists::ImportReport& report);

  private:
    FrmFM& window_;
    std::function<QList<playlists::Station>()> stations_;
    Dialogs dialogs_;
    playlists::StationSink* sink_ = nullptr;
};

}  // namespace app
