#pragma once

#include <QString>

#include <functional>

class QLabel;
class QWidget;
class StationListModel;
class StationListView;

namespace platform {
class MessageBoxes;
}

// The main window's controls that show the station model.
struct StationControls {
    StationListView* LstStations = nullptr;        // the playable list of the main window
    StationListView* LstManageStations = nullptr;  // the management panel's list
    StationListView* LstURLS = nullptr;            // hidden: the addresses of LstManageStations
    QLabel* LblTot = nullptr;                      // "Station : n of N" on the management panel
    QWidget* LblManageStations = nullptr;          // the "< Manage the stations >" link
};

// The window's station lists as views of the one station model, with the load sequence's steps
// and the StationsChanged flag of the management panel.
class StationLists {
  public:
    // `mainListClick` is the main list's click handling, run when loading selects a station.
    StationLists(StationControls controls, StationListModel& model, platform::MessageBoxes& boxes,
                 std::function<void()> mainListClick);

    // Reloads the model from the station file and selects the first station. Throws
    // platform::Error when the file exists but cannot be read; what was read before stays.
    void LoadStations();
    // After the first load: the management counter, or the built-in stations with their notice.
    void PrepareStationLists();
    // Writes the model to the station file and sets StationsChanged. Throws platform::Error when
    // the file cannot be written (the old file stays whole).
    void SaveStations();
    // Updates LblTot for the management list's selection.
    void LstManageStations_Click();

    StationListModel& model() { return model_; }
    QString stationFile() const;
    // The stream address of the station at `index` (empty past the end).
    QString urlAt(int index) const;
    bool StationsChanged = false;

  private:
    StationControls c_;
    StationListModel& model_;
    platform::MessageBoxes& boxes_;
    std::function<void()> mainListClick_;
};
