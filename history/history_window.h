#pragma once

#include "history/history_store.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <functional>

class QCheckBox;
class QHideEvent;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;

namespace platform {
class MessageBoxes;
class SettingsStore;
class Shell;
}  // namespace platform

namespace history {

// The entries the window shows: time, station, title.
class HistoryModel final : public QAbstractTableModel {
    Q_OBJECT
  public:
    using QAbstractTableModel::QAbstractTableModel;
    void setEntries(QList<Entry> entries);
    const Entry* entry(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    QList<Entry> entries_;
};

// The "History" window: newest first, searched as the user types, filtered by station and day.
class HistoryWindow final : public QWidget {
    Q_OBJECT
  public:
    struct Services {
        platform::MessageBoxes& boxes;
        platform::Shell& shell;
        platform::SettingsStore& settings;
        // Asks where to write the CSV file; empty when the user cancels. The default is a
        // save dialog.
        std::function<QString(QWidget*)> chooseCsvFile;
        // Keeping an entry's song from the songs feature's rolling buffer: why it cannot be kept
        // now (empty when it can), and keeping it. Without them the window offers no keeping.
        std::function<QString(const Entry&)> whyNotKeep = {};
        std::function<bool(const Entry&)> keepSong = {};
    };

    HistoryWindow(HistoryStore& store, Services services, QWidget* parent = nullptr);

    // Reads the entries again with the current search and filters, keeping the station list.
    void refresh();
    // Applies the cap: entries older than the kept number of days go.
    void applyCap();

    // The web search a title opens: the setting "History"/"SearchAddress" with %1 for the
    // title, or the default.
    QString searchAddress(const QString& title) const;

    void TxtSearch_Changed();
    void CboStation_Changed();
    void ChkDay_Toggled();
    void CmdCopy_Click();
    void CmdWebSearch_Click();
    void CmdKeepSong_Click();
    // Enables "Keep as a Song" for the selected entry, or says in its tool tip why not.
    void updateKeepSong();
    void CmdExport_Click();
    void CmdClear_Click();
    void SpnKeepDays_Changed();

    QLineEdit* TxtSearch;
    QComboBox* CboStation;
    QCheckBox* ChkDay;
    QDateEdit* DtpDay;
    QTableView* LstHistory;
    QPushButton* CmdCopy;
    QPushButton* CmdWebSearch;
    QPushButton* CmdKeepSong;
    QPushButton* CmdExport;
    QPushButton* CmdClear;
    QSpinBox* SpnKeepDays;
    QLabel* LblStatus;

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    Filter filter() const;
    const Entry* selected() const;
    void fillStations();

    HistoryStore& store_;
    Services services_;
    HistoryModel model_;
    // The store's notice shows on the status line until the window is first closed.
    bool noticeSeen_ = false;
};

}  // namespace history
