#include "app/features/history_feature.h"

#include "app/features/feature_palette.h"
#include "app/frm_fm.h"
#include "app/main_menu.h"
#include "history/history_window.h"
#include "platform/player/mpv_player.h"
#include "platform/player/play_state.h"
#include "songs/songs_controller.h"

#include <QPointer>

namespace app {

HistoryFeature::HistoryFeature(FrmFM& window, platform::Shell& shell,
                               platform::SettingsStore& settings, const QString& databasePath,
                               std::function<QString()> stationName)
    : window_(window),
      shell_(shell),
      settings_(settings),
      stationName_(std::move(stationName)),
      store_(databasePath),
      recorder_(store_) {
    store_.removeOlderThan(QDateTime::currentDateTime().addDays(-history::keepDays(settings_)));
    platform::MpvPlayer* player = window_.WM();
    const auto changed = [this, player] {
        playerChanged(player->playState(), player->URL(), player->streamTitle());
    };
    QObject::connect(player, &platform::MpvPlayer::playStateChanged, &store_, changed);
    QObject::connect(player, &platform::MpvPlayer::streamTitleChanged, &store_, changed);
    window_.mainMenu().addFeature(QStringLiteral("History…"), [this] { open(); });
}

HistoryFeature::~HistoryFeature() = default;

void HistoryFeature::playerChanged(int playState, const QString& url, const QString& title) {
    switch (playState) {
        case platform::PlayPlaying:
            recorder_.played(QDateTime::currentDateTime(), stationName_(), url, title);
            break;
        // Still the same listening session: the stream waits for data or reconnects.
        case platform::PlayBuffering:
        case platform::PlayTransitioning:
            break;
        default:
            recorder_.stopped();
            break;
    }
}

void HistoryFeature::open() {
    if (!historyWindow_) {
        history::HistoryWindow::Services services{window_.boxes(), shell_, settings_, {}};
        if (songs_ != nullptr) {
            // The songs feature belongs to the main window, which may go first as the program
            // ends.
            QPointer<songs::SongsController> songs = songs_;
            services.whyNotKeep = [songs](const history::Entry& entry) {
                return songs ? songs->whyNotKeep(entry.station, entry.title)
                             : QStringLiteral("Songs are kept only from the station playing now.");
            };
            services.keepSong = [songs](const history::Entry& entry) {
                return songs && songs->keepTitle(entry.station, entry.title);
            };
        }
        historyWindow_ = std::make_unique<history::HistoryWindow>(store_, std::move(services));
    }
    historyWindow_->setPalette(featurePalette(window_));
    historyWindow_->applyCap();
    historyWindow_->show();
    historyWindow_->raise();
    historyWindow_->activateWindow();
}

void HistoryFeature::offerKeepingSongs(songs::SongsController& songs) {
    songs_ = &songs;
}

}  // namespace app
