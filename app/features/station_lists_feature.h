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

    explicit StationListsFeature(FrmFM& window, Dialogs dialogs = {});

    // Adds "Import Stations…" and the drop onto the window; stations go through `sink`.
    void enableImport(playlists::StationSink& sink);

    // The station list as the window shows it.
    QList<playlists::Station> stations() const;
    void importStations();
    void exportStations();
    // Tells the user what an import did.
    void report(const playlists::ImportReport& report);

  private:
    FrmFM& window_;
    Dialogs dialogs_;
    playlists::StationSink* sink_ = nullptr;
};

}  // namespace app
