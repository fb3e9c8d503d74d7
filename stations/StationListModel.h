#pragma once

#include "stations/StationFile.h"

#include <QAbstractListModel>
#include <QString>
#include <QStringList>

#include <vector>

// The one list of stations in memory: names and stream addresses in the station file's order.
// The window's lists are views of it. Every change is written to the station file before it is
// made, so a change the file refused never shows and the list always says what the file says.
class StationListModel final : public QAbstractListModel {
    Q_OBJECT
  public:
    // Qt::DisplayRole is the station's name.
    enum Roles { UrlRole = Qt::UserRole + 1 };
    enum class Outcome { Added, Duplicate, Refused };

    explicit StationListModel(QString stationFile, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    int count() const { return static_cast<int>(stations_.size()); }
    // Empty past either end.
    QString name(int row) const;
    QString url(int row) const;
    bool containsUrl(const QString& url) const;
    const std::vector<StationEntry>& stations() const { return stations_; }
    const QString& stationFile() const { return file_; }

    // Replaces the list with the station file's stations; a missing file empties it. Throws
    // platform::Error when the file exists but cannot be read, the list unchanged.
    void load();
    // Shows stations that are not the file's (the built-in ones when there is no station file);
    // the file is not written until something changes.
    void show(std::vector<StationEntry> stations);

    // Changes, each saved at once. Throw platform::Error when the station file cannot be
    // written: the list and the file stay as they were.
    void add(const QString& name, const QString& url);
    // An import's stations as one change: a station the file would not give back as it is (an
    // empty name or address, "==>" in either, a character the file cannot code) is refused, an
    // address already in the list is not added again.
    std::vector<Outcome> addNew(const QStringList& names, const QStringList& urls);
    void remove(int row);
    // Swaps the station at `row` with the one at `to`, a neighbour; nothing past either end.
    void swap(int row, int to);
    // Writes the list as it is.
    void save();

  Q_SIGNALS:
    // The station file was written.
    void saved();

  private:
    void write(const std::vector<StationEntry>& stations) const;

    QString file_;
    std::vector<StationEntry> stations_;
};
