#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QLabel;
class QListWidget;
class QTimer;
class QWidget;

class StationModel;
class FrmNew;

namespace platform {
class MessageBoxes;
}

// Press-and-hold scrolling of a list: mouse down starts a 100 ms timer in one direction, mouse
// up stops it; each tick moves the selection one place. Going down stops at the last item; going
// up from the first leaves the list without a selection.
class ListScroller {
  public:
    ListScroller(QListWidget* list, QTimer* timer);
    void press(const QString& direction);  // "Up" or "Down"
    void release();
    void tick();

  private:
    QListWidget* list_;
    QTimer* timer_;
};

// The management panel's actions on the station model.
class StationManager {
  public:
    struct Controls {
        QWidget* PicManageStations = nullptr;
        QListWidget* LstStations = nullptr;
        QListWidget* LstManageStations = nullptr;
        QListWidget* LstURLS = nullptr;
    };
    struct Actions {
        std::function<void()> stop;           // the player's Stop action
        std::function<void()> mainListClick;  // updates LblCnt
        // Shows the add dialog modally; the default makes a real FrmNew.
        std::function<void(FrmNew&)> runDialog;
    };

    StationManager(Controls controls, StationModel& model, platform::MessageBoxes& boxes,
                   Actions actions, QWidget* dialogParent);

    void LblManageStations_Click();
    void CmdNew_Click();
    void CmdDelete_Click();
    void cmdUp_Click();
    void CmdDown_Click();
    void PicManageOK_Click();
    // What FrmNew's OK does with a valid pair.
    void AddStation(const QString& name, const QString& url);
    // An import's stations, added as one change without a message: a station the station file
    // would not give back as it is (an empty name or address, "==>" in either, a character the
    // file cannot code) is refused, and an address already in the list is not added again.
    // Throws platform::Error, with the lists as they were, when the file cannot be saved.
    enum class Outcome { Added, Duplicate, Refused };
    std::vector<Outcome> AddStations(const QStringList& names, const QStringList& urls);

  private:
    void move(int delta);
    // Makes a change to the lists and saves them. When the save fails the lists are put back as
    // they were, so they keep matching the file, and the error goes on to the handler's trap.
    void changeAndSave(const std::function<void()>& change);

    Controls c_;
    StationModel& model_;
    platform::MessageBoxes& boxes_;
    Actions actions_;
    QWidget* dialogParent_;
};
