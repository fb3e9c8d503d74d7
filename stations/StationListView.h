#pragma once

#include <QListView>
#include <QString>

class QIdentityProxyModel;
class StationListModel;

// A list of the window that shows the station model: the names, or (LstURLS) the stream
// addresses. It answers as the design's list box does: a current row that is also the one
// selected, -1 for none.
class StationListView final : public QListView {
    Q_OBJECT
  public:
    enum class Shows { Names, Addresses };

    explicit StationListView(QWidget* parent = nullptr);

    void setStations(StationListModel* stations, Shows shows = Shows::Names);

    int count() const;
    int currentRow() const;
    // Makes `row` current and the only one selected; -1 leaves the list without a selection.
    void setCurrentRow(int row);
    // What the list shows at `row` (empty past either end).
    QString text(int row) const;

  Q_SIGNALS:
    // As the design's list box: the current row changed, by a click, a key or setCurrentRow.
    void currentRowChanged(int row);

  private:
    QIdentityProxyModel* addresses_ = nullptr;
};
