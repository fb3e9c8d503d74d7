#pragma once

#include <QWidget>

class QListWidget;
class QPushButton;
class QLabel;

namespace platform {
class Shell;
}

namespace app {

// "Saved Songs": the songs under the music folder, newest first, with Play (the desktop's player
// for the file), Open Folder and Delete (to the desktop's trash where it has one).
class SavedSongsWindow final : public QWidget {
  public:
    SavedSongsWindow(QString musicFolder, platform::Shell& shell, QWidget* parent = nullptr);

    // Reads the folder again.
    void refresh();
    QListWidget* list() const { return list_; }
    QPushButton* playButton() const { return play_; }
    QPushButton* folderButton() const { return folder_; }
    QPushButton* deleteButton() const { return delete_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QString selectedPath() const;
    void removeSelected();

    QString musicFolder_;
    platform::Shell& shell_;
    QLabel* empty_;
    QListWidget* list_;
    QPushButton* play_;
    QPushButton* folder_;
    QPushButton* delete_;
};

}  // namespace app
