#pragma once

#include <QObject>
#include <QPalette>
#include <QString>

#include <functional>
#include <memory>

class QAction;

namespace platform {
class Shell;
}
namespace songs {
class SongsController;
}

namespace app {

class SavedSongsWindow;

// The songs feature as the user meets it: the main menu's "Record Songs" (checked per station),
// "Keep This Song" and "Saved Songs", the status line while a song is saved, and a notice for
// each saved song and each problem. Entries come in through `addEntry` (the main menu's
// addFeature, which also puts them in the tray's submenu).
class SongsFeature final : public QObject {
  public:
    using AddEntry = std::function<QAction*(const QString& text, std::function<void()> trigger)>;
    struct Services {
        AddEntry addEntry;
        platform::Shell& shell;
        // A desktop notice (summary, body).
        std::function<void(const QString&, const QString&)> notify;
        // The status line; an empty text gives it back.
        std::function<void(const QString&)> showStatus;
        // The current skin's colours for the window, taken each time it opens (none: the
        // desktop's).
        std::function<QPalette()> palette = {};
    };

    SongsFeature(songs::SongsController& controller, Services services, QObject* parent = nullptr);
    ~SongsFeature() override;

    QAction* recordAction() const { return record_; }
    QAction* keepAction() const { return keep_; }
    QAction* savedAction() const { return saved_; }
    SavedSongsWindow& window();

  private:
    songs::SongsController& controller_;
    Services services_;
    QAction* record_;
    QAction* keep_;
    QAction* saved_;
    std::unique_ptr<SavedSongsWindow> window_;
};

}  // namespace app
