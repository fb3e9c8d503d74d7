#include "stations/StationListView.h"

#include "stations/StationListModel.h"

#include <QIdentityProxyModel>
#include <QItemSelectionModel>

namespace {

// The station model with the stream address as the text to show.
class AddressColumn final : public QIdentityProxyModel {
  public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override {
        return QIdentityProxyModel::data(
            index, role == Qt::DisplayRole ? int(StationListModel::UrlRole) : role);
    }
};

}  // namespace

StationListView::StationListView(QWidget* parent) : QListView(parent) {}

void StationListView::setStations(StationListModel* stations, Shows shows) {
    if (shows == Shows::Addresses) {
        addresses_ = new AddressColumn(this);
        addresses_->setSourceModel(stations);
        setModel(addresses_);
    } else {
        setModel(stations);
    }
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { Q_EMIT currentRowChanged(current.row()); });
}

int StationListView::count() const {
    return model() != nullptr ? model()->rowCount() : 0;
}

int StationListView::currentRow() const {
    return currentIndex().row();
}

void StationListView::setCurrentRow(int row) {
    if (selectionModel() == nullptr) {
        return;
    }
    if (row < 0 || row >= count()) {
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
        return;
    }
    selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
}

QString StationListView::text(int row) const {
    return row >= 0 && row < count() ? model()->index(row, 0).data().toString() : QString();
}
