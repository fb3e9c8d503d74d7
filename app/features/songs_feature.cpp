#include "app/features/songs_feature.h"

#include "app/features/saved_songs_window.h"
#include "songs/songs_controller.h"

#include <QAction>
#include <QFileInfo>

namespace app {

SongsFeature::SongsFeature(songs::SongsController& controller, Services services, QObject* parent)
    : QObject(parent), controller_(controller), services_(std::move(services)) {
    record_ = services_.addEntry(QStringLiteral("Record Songs"),
                                 [this] { controller_.setRecordSongs(record_->isChecked()); });
    record_->setCheckable(true);
    keep_ = services_.addEntry(QStringLiteral("Keep This Song"), [this] {
        if (!controller_.keepThisSong()) {
            services_.notify(QStringLiteral("Keep This Song"),
                             QStringLiteral("There is no song to keep yet."));
        }
    });
    saved_ = services_.addEntry(QStringLiteral("Saved Songs"), [this] {
        if (services_.palette) {
            window().setPalette(services_.palette());
        }
        window().show();
        window().raise();
        window().activateWindow();
    });
    const auto playing = [this](bool on) {
        record_->setEnabled(on);
        keep_->setEnabled(on);
        record_->setChecked(on && controller_.recordSongs());
    };
    playing(controller_.isPlaying());
    connect(&controller_, &songs::SongsController::playingChanged, this, playing);
    connect(&controller_, &songs::SongsController::recordSongsChanged, this,
            [this](bool on) { record_->setChecked(on); });
    connect(&controller_, &songs::SongsController::statusChanged, this,
            [this](const QString& text) { services_.showStatus(text); });
    connect(&controller_, &songs::SongsController::songSaved, this,
            [this](const songs::SavedSong& song) {
                services_.notify(QStringLiteral("Song saved"), QFileInfo(song.path).fileName());
                if (window_ && window_->isVisible()) {
                    window_->refresh();
                }
            });
    connect(&controller_, &songs::SongsController::notice, this, [this](const QString& text) {
        services_.notify(QStringLiteral("Recording songs"), text);
    });
}

SongsFeature::~SongsFeature() = default;

SavedSongsWindow& SongsFeature::window() {
    if (!window_) {
        window_ = std::make_unique<SavedSongsWindow>(controller_.musicFolder(), services_.shell);
    }
    return *window_;
}

}  // namespace app
