#include "stations/StationListModel.h"

#include "platform/ui/error.h"

#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <utility>

StationListModel::StationListModel(QString stationFile, QObject* parent)
    : QAbstractListModel(parent), file_(std::move(stationFile)) {}

int StationListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant StationListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) {
        return {};
    }
    const StationEntry& s = stations_[static_cast<size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            return s.name;
        case UrlRole:
            return s.url;
        default:
            return {};
    }
}

QString StationListModel::name(int row) const {
    return row >= 0 && row < count() ? stations_[static_cast<size_t>(row)].name : QString();
}

QString StationListModel::url(int row) const {
    return row >= 0 && row < count() ? stations_[static_cast<size_t>(row)].url : QString();
}

bool StationListModel::containsUrl(const QString& url) const {
    for (const StationEntry& s : stations_) {
        if (s.url == url) {
            return true;
        }
    }
    return false;
}

void StationListModel::load() {
    std::vector<StationEntry> read;
    QFile file(file_);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            throw platform::Error(75, platform::programName(),
                                  QStringLiteral("The station file \"%1\" could not be read: %2")
                                      .arg(file_, file.errorString()));
        }
        read = ParseStationFile(file.readAll());
    }
    beginResetModel();
    stations_ = std::move(read);
    endResetModel();
}

void StationListModel::show(std::vector<StationEntry> stations) {
    beginResetModel();
    stations_ = std::move(stations);
    endResetModel();
}

void StationListModel::write(const std::vector<StationEntry>& stations) const {
    QStringList names;
    QStringList urls;
    for (const StationEntry& s : stations) {
        names << s.name;
        urls << s.url;
    }
    WriteStationFile(file_, names, urls);
}

void StationListModel::save() {
    write(stations_);
    Q_EMIT saved();
}

void StationListModel::add(const QString& name, const QString& url) {
    std::vector<StationEntry> next = stations_;
    next.push_back({name, url});
    write(next);
    beginInsertRows(QModelIndex(), count(), count());
    stations_ = std::move(next);
    endInsertRows();
    Q_EMIT saved();
}

std::vector<StationListModel::Outcome> StationListModel::addNew(const QStringList& names,
                                                                const QStringList& urls) {
    std::vector<Outcome> outcomes;
    std::vector<StationEntry> next = stations_;
    QStringList known;
    for (const StationEntry& s : stations_) {
        known << s.url;
    }
    for (qsizetype i = 0; i < names.size() && i < urls.size(); ++i) {
        if (!StationFileKeeps(names[i], urls[i])) {
            outcomes.push_back(Outcome::Refused);
        } else if (known.contains(urls[i])) {
            outcomes.push_back(Outcome::Duplicate);
        } else {
            known << urls[i];
            next.push_back({names[i], urls[i]});
            outcomes.push_back(Outcome::Added);
        }
    }
    if (next.size() == stations_.size()) {
        return outcomes;
    }
    write(next);
    beginInsertRows(QModelIndex(), count(), static_cast<int>(next.size()) - 1);
    stations_ = std::move(next);
    endInsertRows();
    Q_EMIT saved();
    return outcomes;
}

void StationListModel::remove(int row) {
    if (row < 0 || row >= count()) {
        return;
    }
    std::vector<StationEntry> next = stations_;
    next.erase(next.begin() + row);
    write(next);
    beginRemoveRows(QModelIndex(), row, row);
    stations_ = std::move(next);
    endRemoveRows();
    Q_EMIT saved();
}

void StationListModel::swap(int row, int to) {
    if (row < 0 || row >= count() || to < 0 || to >= count() || std::abs(row - to) != 1) {
        return;
    }
    std::vector<StationEntry> next = stations_;
    std::swap(next[static_cast<size_t>(row)], next[static_cast<size_t>(to)]);
    write(next);
    // A move of the lower row past the upper one; the views' selections follow the stations.
    const int upper = std::min(row, to);
    beginMoveRows(QModelIndex(), upper + 1, upper + 1, QModelIndex(), upper);
    stations_ = std::move(next);
    endMoveRows();
    Q_EMIT saved();
}
