#include "stations/StationManager.h"

#include "platform/ui/message_box.h"
#include "platform/ui/report_error.h"
#include "stations/FrmNew.h"
#include "stations/StationListModel.h"
#include "stations/StationListView.h"
#include "stations/StationLists.h"

#include <QSignalBlocker>
#include <QTimer>

ListScroller::ListScroller(StationListView* list, QTimer* timer) : list_(list), timer_(timer) {
    timer_->setInterval(100);
    QObject::connect(timer_, &QTimer::timeout, list_, [this] { tick(); });
}

void ListScroller::press(const QString& direction) {
    timer_->setProperty("Tag", direction);
    timer_->start();
}

void ListScroller::release() {
    timer_->stop();
}

void ListScroller::tick() {
    platform::ignoreErrors([this] {
        const int row = list_->currentRow();
        const bool down = timer_->property("Tag").toString() == QLatin1String("Down");
        const int next = down ? row + 1 : row - 1;
        if (next >= list_->count() || next < -1 || (next == -1 && row == -1)) {
            return;
        }
        list_->setCurrentRow(next);
    });
}

StationManager::StationManager(Controls controls, StationLists& lists,
                               platform::MessageBoxes& boxes, Actions actions,
                               QWidget* dialogParent)
    : c_(controls),
      lists_(lists),
      boxes_(boxes),
      actions_(std::move(actions)),
      dialogParent_(dialogParent) {
    if (!actions_.runDialog) {
        actions_.runDialog = [](FrmNew& dialog) { dialog.exec(); };
    }
}

void StationManager::LblManageStations_Click() {
    platform::trapErrors(boxes_, [this] { c_.PicManageStations->show(); });
}

void StationManager::CmdNew_Click() {
    platform::trapErrors(boxes_, [this] {
        FrmNew dialog(
            boxes_, [this](const QString& name, const QString& url) { AddStation(name, url); },
            dialogParent_);
        actions_.runDialog(dialog);
    });
}

void StationManager::AddStation(const QString& name, const QString& url) {
    lists_.model().add(name, url);
    lists_.StationsChanged = true;
    boxes_.show(QStringLiteral("Successfully added the new station"), platform::MsgInformation,
                platform::kAppTitle);
    c_.LstStations->setCurrentRow(c_.LstStations->count() - 1);
    lists_.LstManageStations_Click();
    if (actions_.mainListClick) {
        actions_.mainListClick();
    }
}

void StationManager::CmdDelete_Click() {
    platform::trapErrors(boxes_, [this] {
        const int i = c_.LstManageStations->currentRow();
        if (i < 0) {
            boxes_.show(QStringLiteral("You need to select a station"), platform::MsgInformation,
                        platform::kAppTitle);
            return;
        }
        if (boxes_.show(QStringLiteral("Are you sure you want to delete the selected stations?"),
                        platform::MsgInformation + platform::MsgYesNo,
                        platform::kAppTitle) != platform::MsgAnswer::Yes) {
            return;
        }
        {
            // Removing the selected row would move the selection to a neighbour; the list is
            // left without one.
            const QSignalBlocker block(c_.LstManageStations);
            lists_.model().remove(i);
            lists_.StationsChanged = true;
            c_.LstManageStations->setCurrentRow(-1);
        }
        lists_.LstManageStations_Click();
    });
}

void StationManager::cmdUp_Click() {
    move(-1);
}
void StationManager::CmdDown_Click() {
    move(+1);
}

void StationManager::move(int delta) {
    platform::trapErrors(boxes_, [this, delta] {
        const int i = c_.LstManageStations->currentRow();
        if (i < 0) {
            boxes_.show(QStringLiteral("You need to select a station"), platform::MsgInformation,
                        platform::kAppTitle);
            return;
        }
        const int j = i + delta;
        if (j < 0 || j >= c_.LstManageStations->count()) {
            return;
        }
        lists_.model().swap(i, j);
        lists_.StationsChanged = true;
        c_.LstManageStations->setCurrentRow(j);
    });
}

void StationManager::PicManageOK_Click() {
    platform::trapErrors(boxes_, [this] {
        if (lists_.StationsChanged) {
            if (actions_.stop) {
                actions_.stop();
            }
            lists_.LoadStations();
            lists_.StationsChanged = false;
        }
        c_.PicManageStations->hide();
    });
}
