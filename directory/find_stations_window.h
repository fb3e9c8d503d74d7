#pragma once

#include "directory/directory_station.h"

#include <QWidget>

#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace directory {

class DirectoryClient;
class IconCache;
class StationSink;
struct SearchQuery;

// The "Find Stations" window: a search field and filters over the local copy of the directory,
// results most popular first, and the actions Play and Add to My Stations. Opening it starts a
// refresh of the copy when one is due. Rows in view show their station's icon when `icons` is
// given.
class FindStationsWindow final : public QWidget {
    Q_OBJECT

  public:
    FindStationsWindow(DirectoryClient& client, StationSink& sink, IconCache* icons = nullptr,
                       QWidget* parent = nullptr);

    static constexpr int kRows = 200;
    // What a row shows before its icon comes, or when it has none: an empty square, so every
    // name starts at the same place.
    static QIcon placeholderIcon();

    QLineEdit* searchField() const { return search_; }
    QComboBox* countryFilter() const { return country_; }
    QComboBox* languageFilter() const { return language_; }
    QComboBox* tagFilter() const { return tag_; }
    QComboBox* codecFilter() const { return codec_; }
    QComboBox* bitrateFilter() const { return bitrate_; }
    QCheckBox* workingFilter() const { return working_; }
    QTreeWidget* results() const { return results_; }
    QPushButton* playButton() const { return play_; }
    QPushButton* addButton() const { return add_; }
    QLabel* copyLabel() const { return copy_; }
    QLabel* messageLabel() const { return message_; }
    QProgressBar* progressBar() const { return progress_; }

    // Plays or adds the selected station.
    void playSelected();
    void addSelected();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void runSearch();
    void showIcons();
    void iconReady(const QString& url);
    void fillFilters();
    void showCopyState();
    void onProgress(qint64 received, qint64 total);
    void onRefreshed(bool replaced, const QString& message);
    const DirectoryStation* selected() const;
    SearchQuery query() const;

    DirectoryClient& client_;
    StationSink& sink_;
    IconCache* icons_;
    std::vector<DirectoryStation> rows_;
    QLineEdit* search_;
    QComboBox* country_;
    QComboBox* language_;
    QComboBox* tag_;
    QComboBox* codec_;
    QComboBox* bitrate_;
    QCheckBox* working_;
    QTreeWidget* results_;
    QLabel* copy_;
    QLabel* message_;
    QProgressBar* progress_;
    QPushButton* play_;
    QPushButton* add_;
};

}  // namespace directory
