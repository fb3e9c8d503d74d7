#include "directory/find_stations_window.h"

#include "directory/directory_client.h"
#include "directory/icon_cache.h"
#include "directory/station_sink.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace directory {

namespace {

constexpr int kRowRole = Qt::UserRole;

void fillCombo(QComboBox* combo, const QString& all, const std::vector<FacetValue>& values) {
    const QString current = combo->currentData().toString();
    combo->blockSignals(true);
    combo->clear();
    combo->addItem(all, QString());
    for (const FacetValue& value : values) {
        combo->addItem(
            value.value + QStringLiteral(" (") + QString::number(value.stations) + QLatin1Char(')'),
            value.value);
    }
    const int keep = combo->findData(current);
    combo->setCurrentIndex(keep < 0 ? 0 : keep);
    combo->blockSignals(false);
}

QString when(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

}  // namespace

FindStationsWindow::FindStationsWindow(DirectoryClient& client, StationSink& sink, IconCache* icons,
                                       QWidget* parent)
    : QWidget(parent, Qt::Window),
      client_(client),
      sink_(sink),
      icons_(icons),
      search_(new QLineEdit(this)),
      country_(new QComboBox(this)),
      language_(new QComboBox(this)),
      tag_(new QComboBox(this)),
      codec_(new QComboBox(this)),
      bitrate_(new QComboBox(this)),
      working_(new QCheckBox(
          QStringLiteral("Only stations that worked at the directory's last check"), this)),
      results_(new QTreeWidget(this)),
      copy_(new QLabel(this)),
      message_(new QLabel(this)),
      progress_(new QProgressBar(this)),
      play_(new QPushButton(QStringLiteral("Play"), this)),
      add_(new QPushButton(QStringLiteral("Add to My Stations"), this)) {
    setWindowTitle(QStringLiteral("Find Stations"));
    resize(860, 560);
    search_->setPlaceholderText(QStringLiteral("Search by name or tag"));
    search_->setClearButtonEnabled(true);
    // Neither has a label of its own for a screen reader to give as its name.
    search_->setAccessibleName(QStringLiteral("Search"));
    results_->setAccessibleName(QStringLiteral("Stations found"));
    bitrate_->addItem(QStringLiteral("Any bit rate"), 0);
    for (const int rate : {64, 128, 192, 320}) {
        bitrate_->addItem(QString::number(rate) + QStringLiteral(" kbit/s or more"), rate);
    }
    results_->setColumnCount(5);
    results_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Country"),
                               QStringLiteral("Tags"), QStringLiteral("Codec"),
                               QStringLiteral("Bit rate")});
    results_->setRootIsDecorated(false);
    results_->setUniformRowHeights(true);
    results_->setAllColumnsShowFocus(true);
    results_->setIconSize(QSize(16, 16));
    results_->header()->setStretchLastSection(false);
    results_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    results_->setColumnWidth(1, 130);
    results_->setColumnWidth(2, 200);
    results_->setColumnWidth(3, 60);
    results_->setColumnWidth(4, 70);
    progress_->setVisible(false);
    copy_->setWordWrap(true);
    message_->setWordWrap(true);

    auto* filters = new QHBoxLayout;
    for (QComboBox* combo : {country_, language_, tag_, codec_, bitrate_}) {
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(10);
        filters->addWidget(combo);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(message_, 1);
    buttons->addWidget(play_);
    buttons->addWidget(add_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(search_);
    layout->addLayout(filters);
    layout->addWidget(working_);
    layout->addWidget(results_, 1);
    layout->addWidget(progress_);
    layout->addWidget(copy_);
    layout->addLayout(buttons);

    connect(search_, &QLineEdit::textChanged, this, &FindStationsWindow::runSearch);
    connect(search_, &QLineEdit::returnPressed, this, &FindStationsWindow::playSelected);
    for (QComboBox* combo : {country_, language_, tag_, codec_, bitrate_}) {
        connect(combo, &QComboBox::currentIndexChanged, this, &FindStationsWindow::runSearch);
    }
    connect(working_, &QCheckBox::toggled, this, &FindStationsWindow::runSearch);
    connect(results_, &QTreeWidget::itemActivated, this, &FindStationsWindow::playSelected);
    connect(play_, &QPushButton::clicked, this, &FindStationsWindow::playSelected);
    connect(add_, &QPushButton::clicked, this, &FindStationsWindow::addSelected);
    connect(&client_, &DirectoryClient::progress, this, &FindStationsWindow::onProgress);
    connect(&client_, &DirectoryClient::building, this, [this] {
        progress_->setRange(0, 0);
        copy_->setText(QStringLiteral("Building the local copy of the station directory…"));
    });
    connect(&client_, &DirectoryClient::refreshed, this, &FindStationsWindow::onRefreshed);
    if (icons_) {
        connect(icons_, &IconCache::iconReady, this, &FindStationsWindow::iconReady);
        connect(results_->verticalScrollBar(), &QScrollBar::valueChanged, this,
                &FindStationsWindow::showIcons);
    }

    fillFilters();
    runSearch();
    showCopyState();
}

void FindStationsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!client_.refreshing() && client_.refreshDue(QDateTime::currentDateTimeUtc())) {
        client_.refresh();
        showCopyState();
    }
}

SearchQuery FindStationsWindow::query() const {
    SearchQuery query;
    query.text = search_->text();
    query.country = country_->currentData().toString();
    query.language = language_->currentData().toString();
    query.tag = tag_->currentData().toString();
    query.codec = codec_->currentData().toString();
    query.minBitrate = bitrate_->currentData().toInt();
    query.onlyWorking = working_->isChecked();
    query.limit = kRows;
    return query;
}

void FindStationsWindow::runSearch() {
    rows_ = client_.store().search(query());
    results_->setUpdatesEnabled(false);
    results_->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(qsizetype(rows_.size()));
    for (size_t i = 0; i < rows_.size(); ++i) {
        const DirectoryStation& row = rows_[i];
        auto* item = new QTreeWidgetItem(
            {row.name, row.country, row.tags.join(QStringLiteral(", ")), row.codec,
             row.bitrate > 0 ? QString::number(row.bitrate) + QStringLiteral(" kbit/s")
                             : QString()});
        item->setData(0, kRowRole, qulonglong(i));
        item->setToolTip(0, row.name);
        if (icons_) {
            item->setIcon(0, placeholderIcon());
        }
        items.append(item);
    }
    results_->addTopLevelItems(items);
    if (!items.isEmpty()) {
        results_->setCurrentItem(items.first());
    }
    results_->setUpdatesEnabled(true);
    showIcons();
    play_->setEnabled(!rows_.empty());
    add_->setEnabled(!rows_.empty());
}

QIcon FindStationsWindow::placeholderIcon() {
    static const QIcon blank = [] {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        return QIcon(pixmap);
    }();
    return blank;
}

// Only the rows in view ask for their icons, so a search never starts hundreds of fetches.
void FindStationsWindow::showIcons() {
    if (!icons_ || results_->topLevelItemCount() == 0) {
        return;
    }
    const QRect view = results_->viewport()->rect();
    QTreeWidgetItem* first = results_->itemAt(view.topLeft());
    const int from = first ? results_->indexOfTopLevelItem(first) : 0;
    QTreeWidgetItem* last = results_->itemAt(view.bottomLeft());
    const int to = last ? results_->indexOfTopLevelItem(last)
                        : std::min(results_->topLevelItemCount() - 1, from + 40);
    for (int i = from; i <= to; ++i) {
        QTreeWidgetItem* item = results_->topLevelItem(i);
        const QString& favicon = rows_[item->data(0, kRowRole).toULongLong()].favicon;
        if (!favicon.isEmpty() && item->icon(0).cacheKey() == placeholderIcon().cacheKey()) {
            const QIcon icon = icons_->icon(favicon);
            if (!icon.isNull()) {
                item->setIcon(0, icon);
            }
        }
    }
}

void FindStationsWindow::iconReady(const QString& url) {
    for (int i = 0; i < results_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = results_->topLevelItem(i);
        if (rows_[item->data(0, kRowRole).toULongLong()].favicon == url) {
            item->setIcon(0, icons_->icon(url));
        }
    }
}

void FindStationsWindow::fillFilters() {
    DirectoryStore& store = client_.store();
    fillCombo(country_, QStringLiteral("All countries"), store.facet(Facet::Country));
    fillCombo(language_, QStringLiteral("All languages"), store.facet(Facet::Language));
    fillCombo(tag_, QStringLiteral("All tags"), store.facet(Facet::Tag));
    fillCombo(codec_, QStringLiteral("All codecs"), store.facet(Facet::Codec));
}

void FindStationsWindow::showCopyState() {
    const CopyState state = client_.store().state();
    QString text;
    if (state.madeAt.isValid()) {
        text = QStringLiteral("Copy of the station directory from %1, %2 stations.")
                   .arg(when(state.madeAt))
                   .arg(state.stations);
        if (!state.lastError.isEmpty()) {
            text += QStringLiteral(" It could not be refreshed at %1: %2")
                        .arg(when(state.lastAttempt), state.lastError);
        }
    } else if (client_.refreshing()) {
        text = QStringLiteral("Downloading the station directory…");
    } else if (!state.lastError.isEmpty()) {
        text = QStringLiteral("The station directory could not be downloaded: ") + state.lastError;
    } else {
        text = QStringLiteral("There is no copy of the station directory yet.");
    }
    copy_->setText(text);
    progress_->setVisible(client_.refreshing() && !state.madeAt.isValid());
}

void FindStationsWindow::onProgress(qint64 received, qint64 total) {
    if (client_.store().hasCopy()) {
        return;  // a refresh runs quietly behind the old copy
    }
    progress_->setVisible(true);
    if (total > 0) {
        progress_->setRange(0, 1000);
        // Qt counts the unpacked bytes against the packed length, so the bar may fill early.
        progress_->setValue(static_cast<int>(std::min<qint64>(received * 1000 / total, 1000)));
    } else {
        progress_->setRange(0, 0);
    }
    copy_->setText(QStringLiteral("Downloading the station directory… %1 MB")
                       .arg(double(received) / 1e6, 0, 'f', 1));
}

void FindStationsWindow::onRefreshed(bool replaced, const QString&) {
    if (replaced) {
        fillFilters();
        runSearch();
    }
    showCopyState();
}

const DirectoryStation* FindStationsWindow::selected() const {
    const QTreeWidgetItem* item = results_->currentItem();
    if (!item) {
        return nullptr;
    }
    const qulonglong row = item->data(0, kRowRole).toULongLong();
    return row < rows_.size() ? &rows_[row] : nullptr;
}

void FindStationsWindow::playSelected() {
    const DirectoryStation* station = selected();
    if (!station) {
        return;
    }
    message_->setText(QStringLiteral("Playing ") + station->name + QLatin1Char('.'));
    sink_.play(station->name, station->url);
    client_.reportClick(station->uuid);
}

void FindStationsWindow::addSelected() {
    const DirectoryStation* station = selected();
    if (!station) {
        return;
    }
    switch (sink_.add(station->name, station->url)) {
        case StationSink::Added::Added:
            message_->setText(QStringLiteral("Added ") + station->name +
                              QStringLiteral(" to My Stations."));
            break;
        case StationSink::Added::AlreadyThere:
            message_->setText(station->name + QStringLiteral(" is already in My Stations."));
            break;
        case StationSink::Added::Failed:
            message_->setText(station->name + QStringLiteral(" was not added."));
            break;
    }
}

}  // namespace directory
