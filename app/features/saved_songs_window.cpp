#include "app/features/saved_songs_window.h"

#include "platform/shell/shell.h"
#include "songs/songs_controller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

SavedSongsWindow::SavedSongsWindow(QString musicFolder, platform::Shell& shell, QWidget* parent)
    : QWidget(parent, Qt::Window), musicFolder_(std::move(musicFolder)), shell_(shell) {
    setWindowTitle(QStringLiteral("Saved Songs"));
    setAttribute(Qt::WA_QuitOnClose, false);
    empty_ = new QLabel(QStringLiteral("No songs saved yet."), this);
    list_ = new QListWidget(this);
    play_ = new QPushButton(QStringLiteral("Play"), this);
    folder_ = new QPushButton(QStringLiteral("Open Folder"), this);
    delete_ = new QPushButton(QStringLiteral("Delete"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(play_);
    buttons->addWidget(folder_);
    buttons->addStretch();
    buttons->addWidget(delete_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(empty_);
    layout->addWidget(list_);
    layout->addLayout(buttons);
    resize(520, 360);

    connect(list_, &QListWidget::itemActivated, this, [this] { shell_.open(selectedPath()); });
    connect(play_, &QPushButton::clicked, this, [this] {
        if (!selectedPath().isEmpty()) {
            shell_.open(selectedPath());
        }
    });
    connect(folder_, &QPushButton::clicked, this, [this] {
        const QString path = selectedPath();
        shell_.open(path.isEmpty() ? musicFolder_ : QFileInfo(path).absolutePath());
    });
    connect(delete_, &QPushButton::clicked, this, &SavedSongsWindow::removeSelected);
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        play_->setEnabled(row >= 0);
        delete_->setEnabled(row >= 0);
    });
}

void SavedSongsWindow::showEvent(QShowEvent* event) {
    refresh();
    QWidget::showEvent(event);
}

void SavedSongsWindow::refresh() {
    list_->clear();
    const QDir root(musicFolder_);
    for (const QString& path : songs::SongsController::savedSongs(musicFolder_)) {
        // "Station / Short / Artist - Title.mp3" reads as where the song came from.
        auto* item = new QListWidgetItem(
            root.relativeFilePath(path).replace(QLatin1Char('/'), QStringLiteral(" / ")), list_);
        item->setData(Qt::UserRole, path);
        item->setToolTip(QDir::toNativeSeparators(path));
    }
    empty_->setVisible(list_->count() == 0);
    if (list_->count() > 0) {
        list_->setCurrentRow(0);
    }
    play_->setEnabled(list_->currentRow() >= 0);
    delete_->setEnabled(list_->currentRow() >= 0);
}

QString SavedSongsWindow::selectedPath() const {
    const QListWidgetItem* item = list_->currentItem();
    return item ? item->data(Qt::UserRole).toString() : QString();
}

void SavedSongsWindow::removeSelected() {
    const QString path = selectedPath();
    if (path.isEmpty()) {
        return;
    }
    QString trashed;
    if (!QFile::moveToTrash(path, &trashed)) {
        QFile::remove(path);
    }
    refresh();
}

}  // namespace app
