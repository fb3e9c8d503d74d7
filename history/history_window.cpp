#include "history/history_window.h"

#include "platform/registry/settings_store.h"
#include "platform/shell/shell.h"
#include "platform/ui/message_box.h"
#include "platform/ui/report_error.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

namespace history {

namespace {

const QString kApp = QStringLiteral("Zorvita");
const QString kAllStations = QStringLiteral("All stations");
// The page a title's web search opens; %1 is the title, encoded for the address.
const QString kDefaultSearch = QStringLiteral("https://duckduckgo.com/?q=%1");

QString shownTitle(const Entry& entry) {
    return entry.title.isEmpty() ? QStringLiteral("(listened, no title)") : entry.title;
}

QString defaultChooseCsvFile(QWidget* parent) {
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Export History"),
                                        QStringLiteral("history.csv"),
                                        QStringLiteral("CSV files (*.csv)"));
}

}  // namespace

void HistoryModel::setEntries(QList<Entry> entries) {
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
}

const Entry* HistoryModel::entry(int row) const {
    return row >= 0 && row < entries_.size() ? &entries_[row] : nullptr;
}

int HistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int HistoryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
    const Entry* e = entry(index.row());
    if (e == nullptr || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) {
        return {};
    }
    switch (index.column()) {
        case 0:
            return e->time.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        case 1:
            return e->station;
        default:
            return shownTitle(*e);
    }
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    static const QStringList names = {QStringLiteral("Time"), QStringLiteral("Station"),
                                      QStringLiteral("Title")};
    return names.value(section);
}

HistoryWindow::HistoryWindow(HistoryStore& store, Services services, QWidget* parent)
    : QWidget(parent, Qt::Window),
      TxtSearch(new QLineEdit(this)),
      CboStation(new QComboBox(this)),
      ChkDay(new QCheckBox(QStringLiteral("Day:"), this)),
      DtpDay(new QDateEdit(QDate::currentDate(), this)),
      LstHistory(new QTableView(this)),
      CmdCopy(new QPushButton(QStringLiteral("&Copy Title"), this)),
      CmdWebSearch(new QPushButton(QStringLiteral("Search the &Web"), this)),
      CmdKeepSong(new QPushButton(QStringLiteral("&Keep as a Song"), this)),
      CmdExport(new QPushButton(QStringLiteral("&Export CSV…"), this)),
      CmdClear(new QPushButton(QStringLiteral("C&lear History…"), this)),
      SpnKeepDays(new QSpinBox(this)),
      LblStatus(new QLabel(this)),
      store_(store),
      services_(std::move(services)) {
    setObjectName(QStringLiteral("FrmHistory"));
    setWindowTitle(QStringLiteral("History"));
    if (!services_.chooseCsvFile) {
        services_.chooseCsvFile = defaultChooseCsvFile;
    }
    TxtSearch->setObjectName(QStringLiteral("TxtSearch"));
    TxtSearch->setPlaceholderText(QStringLiteral("Search titles and stations"));
    TxtSearch->setClearButtonEnabled(true);
    DtpDay->setCalendarPopup(true);
    DtpDay->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DtpDay->setEnabled(false);
    LstHistory->setModel(&model_);
    LstHistory->setSelectionBehavior(QAbstractItemView::SelectRows);
    LstHistory->setSelectionMode(QAbstractItemView::SingleSelection);
    LstHistory->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LstHistory->verticalHeader()->hide();
    LstHistory->horizontalHeader()->setStretchLastSection(true);
    LstHistory->setAlternatingRowColors(true);
    SpnKeepDays->setRange(1, 36500);
    SpnKeepDays->setSuffix(QStringLiteral(" days"));
    SpnKeepDays->setValue(keepDays(services_.settings));

    auto* filters = new QHBoxLayout;
    filters->addWidget(TxtSearch, 1);
    filters->addWidget(CboStation);
    filters->addWidget(ChkDay);
    filters->addWidget(DtpDay);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CmdCopy);
    buttons->addWidget(CmdWebSearch);
    buttons->addWidget(CmdKeepSong);
    CmdKeepSong->setVisible(services_.whyNotKeep && services_.keepSong);
    buttons->addWidget(CmdExport);
    buttons->addStretch();
    buttons->addWidget(new QLabel(QStringLiteral("Keep for"), this));
    buttons->addWidget(SpnKeepDays);
    buttons->addWidget(CmdClear);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(LstHistory, 1);
    layout->addLayout(buttons);
    layout->addWidget(LblStatus);
    resize(720, 480);

    LblStatus->setWordWrap(true);
    refresh();
    LstHistory->resizeColumnToContents(0);
    LstHistory->setColumnWidth(1, 180);

    connect(TxtSearch, &QLineEdit::textChanged, this, [this] { TxtSearch_Changed(); });
    connect(CboStation, &QComboBox::currentIndexChanged, this, [this] { CboStation_Changed(); });
    connect(ChkDay, &QCheckBox::toggled, this, [this] { ChkDay_Toggled(); });
    connect(DtpDay, &QDateEdit::dateChanged, this, [this] { refresh(); });
    connect(CmdCopy, &QPushButton::clicked, this, [this] { CmdCopy_Click(); });
    connect(CmdWebSearch, &QPushButton::clicked, this, [this] { CmdWebSearch_Click(); });
    connect(CmdKeepSong, &QPushButton::clicked, this, [this] { CmdKeepSong_Click(); });
    connect(LstHistory->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { updateKeepSong(); });
    connect(CmdExport, &QPushButton::clicked, this, [this] { CmdExport_Click(); });
    connect(CmdClear, &QPushButton::clicked, this, [this] { CmdClear_Click(); });
    connect(SpnKeepDays, &QSpinBox::editingFinished, this, [this] { SpnKeepDays_Changed(); });
    connect(&store_, &HistoryStore::changed, this, [this] { refresh(); });
}

Filter HistoryWindow::filter() const {
    Filter f;
    f.text = TxtSearch->text().trimmed();
    f.station = CboStation->currentIndex() > 0 ? CboStation->currentText() : QString();
    f.day = ChkDay->isChecked() ? DtpDay->date() : QDate();
    return f;
}

void HistoryWindow::fillStations() {
    const QString current = CboStation->currentIndex() > 0 ? CboStation->currentText() : QString();
    const QSignalBlocker block(CboStation);
    CboStation->clear();
    CboStation->addItem(kAllStations);
    CboStation->addItems(store_.stations());
    const int found = current.isEmpty() ? 0 : CboStation->findText(current);
    CboStation->setCurrentIndex(found < 0 ? 0 : found);
}

void HistoryWindow::refresh() {
    fillStations();
    model_.setEntries(store_.find(filter()));
    const int n = model_.rowCount();
    const QString count = n == 1 ? QStringLiteral("1 entry") : QStringLiteral("%1 entries").arg(n);
    LblStatus->setText(noticeSeen_ || store_.notice().isEmpty() ? count
                                                                : store_.notice() + u'\n' + count);
    updateKeepSong();
}

void HistoryWindow::hideEvent(QHideEvent* event) {
    noticeSeen_ = true;
    refresh();
    QWidget::hideEvent(event);
}

void HistoryWindow::applyCap() {
    store_.removeOlderThan(QDateTime::currentDateTime().addDays(-keepDays(services_.settings)));
}

const Entry* HistoryWindow::selected() const {
    const QModelIndex index = LstHistory->currentIndex();
    return index.isValid() ? model_.entry(index.row()) : nullptr;
}

QString HistoryWindow::searchAddress(const QString& title) const {
    QString pattern = services_.settings.GetSetting(kApp, QStringLiteral("History"),
                                                    QStringLiteral("SearchAddress"));
    if (!pattern.contains(QLatin1String("%1"))) {
        pattern = kDefaultSearch;
    }
    return pattern.arg(QString::fromLatin1(QUrl::toPercentEncoding(title)));
}

void HistoryWindow::TxtSearch_Changed() {
    refresh();
}

void HistoryWindow::CboStation_Changed() {
    refresh();
}

void HistoryWindow::ChkDay_Toggled() {
    DtpDay->setEnabled(ChkDay->isChecked());
    refresh();
}

void HistoryWindow::CmdCopy_Click() {
    const Entry* entry = selected();
    if (entry != nullptr && !entry->title.isEmpty()) {
        QApplication::clipboard()->setText(entry->title);
    }
}

void HistoryWindow::CmdWebSearch_Click() {
    const Entry* entry = selected();
    if (entry == nullptr || entry->title.isEmpty()) {
        return;
    }
    if (!services_.shell.open(searchAddress(entry->title))) {
        services_.boxes.show(QStringLiteral("The desktop could not open the web browser."),
                             platform::MsgExclamation, platform::kAppTitle);
    }
}

void HistoryWindow::updateKeepSong() {
    if (!services_.whyNotKeep || !services_.keepSong) {
        return;
    }
    const Entry* entry = selected();
    const QString why = entry == nullptr ? QStringLiteral("Select a song in the list.")
                                         : services_.whyNotKeep(*entry);
    CmdKeepSong->setEnabled(why.isEmpty());
    CmdKeepSong->setToolTip(why.isEmpty() ? QStringLiteral("Save this song from the song buffer")
                                          : why);
}

void HistoryWindow::CmdKeepSong_Click() {
    const Entry* entry = selected();
    if (entry == nullptr || !services_.keepSong) {
        return;
    }
    // The buffer moves on while the window is open: what was held may have gone since.
    const QString why = services_.whyNotKeep(*entry);
    if (why.isEmpty() && services_.keepSong(*entry)) {
        LblStatus->setText(QStringLiteral("Keeping as a song: ") + entry->title);
    } else {
        LblStatus->setText(why.isEmpty() ? QStringLiteral("This song could not be kept.") : why);
    }
    updateKeepSong();
}

void HistoryWindow::CmdExport_Click() {
    const QString path = services_.chooseCsvFile(this);
    if (path.isEmpty()) {
        return;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !writeCsv(store_.find(filter()), file) ||
        !file.flush() || !file.commit()) {
        services_.boxes.show(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()),
                             platform::MsgExclamation, platform::kAppTitle);
    }
}

void HistoryWindow::CmdClear_Click() {
    if (services_.boxes.show(QStringLiteral("Clear the whole history?"),
                             platform::MsgQuestion + platform::MsgYesNo,
                             platform::kAppTitle) == platform::MsgAnswer::Yes) {
        store_.clear();
    }
}

void HistoryWindow::SpnKeepDays_Changed() {
    platform::trapErrors(services_.boxes, [this] {
        if (SpnKeepDays->value() != keepDays(services_.settings)) {
            saveKeepDays(services_.settings, SpnKeepDays->value());
        }
        applyCap();
    });
}

}  // namespace history
