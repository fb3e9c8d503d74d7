#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QTimer;
class QWidget;

class FrmNew;
class StationLists;
class StationListView;

namespace platform {
class MessageBoxes;
}

// Press-and-hold scrolling of a list: mouse down starts a 100 ms timer in one direction, mouse
// up stops it; each tick moves the selection one place. Going down stops at the last item; going
// up from the first leaves the list without a selection.
class ListScroller {
  public:
    ListScroller(StationListView* list, QTimer* timer);
    void press(const QString& direction);  // "Up" or "Down"
    void release();
    void tick();

  private:
    StationListView* list_;
    QTimer* timer_;
};

// The management panel's actions on the station model. The main list and the panel's lists are
// views of the model, so a change shows in each of them at once.
class StationManager {
  public:
    struct Controls {
        QWidget* PicManageStations = nullptr;
        StationListView* LstStations = nullptr;
        StationListView* LstManageStations = nullptr;
    };
    struct Actions {
        std::function<void()> stop;           // the player's Stop action
        std::function<void()> mainListClick;  // updates LblCnt
        // Shows the add dialog modally; the default makes a real FrmNew.
        std::function<void(FrmNew&)> runDialog;
    };

    StationManager(Controls controls, StationLists& lists, platform::MessageBoxes& boxes,
                   Actions actions, QWidget* dialogParent);

    void LblManageStations_Click();
    void CmdNew_Click();
    void CmdDelete_Click();
    void cmdUp_Click();
    void CmdDown_Click();
    void PicManageOK_Click();
    // What FrmNew's OK does with a valid pair. Throws platform::Error, the lists as they were,
    // when the station file cannot be written.
    void AddStation(const QString& name, const QString& url);

  private:
    void move(int delta);

    Controls c_;
    StationLists& lists_;
    platform::MessageBoxes& boxes_;
    Actions actions_;
    QWidget* dialogParent_;
};
