#include "stations/StationLists.h"

#include "platform/ui/message_box.h"
#include "platform/ui/report_error.h"
#include "stations/StationFile.h"
#include "stations/StationListModel.h"
#include "stations/StationListView.h"

#include <QAbstractItemModel>
#include <QLabel>

StationLists::StationLists(StationControls controls, StationListModel& model,
                           platform::MessageBoxes& boxes, std::function<void()> mainListClick)
    : c_(controls), model_(model), boxes_(boxes), mainListClick_(std::move(mainListClick)) {
    c_.LstStations->setStations(&model_);
    c_.LstManageStations->setStations(&model_);
    c_.LstURLS->setStations(&model_, StationListView::Shows::Addresses);
    QObject::connect(c_.LstManageStations, &StationListView::currentRowChanged, c_.LblTot,
                     [this](int) { LstManageStations_Click(); });
    // A change from elsewhere (an import, the directory) moves the panel's count too.
    const auto counted = [this] { LstManageStations_Click(); };
    QObject::connect(&model_, &QAbstractItemModel::rowsInserted, c_.LblTot, counted);
    QObject::connect(&model_, &QAbstractItemModel::rowsRemoved, c_.LblTot, counted);
    QObject::connect(&model_, &QAbstractItemModel::rowsMoved, c_.LblTot, counted);
}

QString StationLists::stationFile() const {
    return model_.stationFile();
}

QString StationLists::urlAt(int index) const {
    return model_.url(index);
}

void StationLists::LoadStations() {
    model_.load();
    if (model_.count() > 0) {
        c_.LstStations->setCurrentRow(0);
        if (mainListClick_) {
            mainListClick_();
        }
    }
}

void StationLists::PrepareStationLists() {
    if (model_.count() > 0) {
        c_.LstManageStations->setCurrentRow(0);
        LstManageStations_Click();
        c_.LblTot->repaint();
        return;
    }
    boxes_.show(QStringLiteral("Player.dll file not found or is Corrupted.\r\n"
                               "Default Radio Stations will be loaded."),
                platform::MsgInformation, platform::kAppTitle);
    model_.show(DefaultStations());
    c_.LblManageStations->hide();
}

void StationLists::SaveStations() {
    model_.save();
    StationsChanged = true;
}

void StationLists::LstManageStations_Click() {
    // With no selection the row is -1, so the position reads 0.
    const int row = c_.LstManageStations->currentRow();
    c_.LblTot->setText(
        QStringLiteral("Station : %1 of %2").arg(row + 1).arg(c_.LstManageStations->count()));
}
