#include "app/features/history_feature.h"

#include "app/features/feature_palette.h"
#include "app/frm_fm.h"
#include "app/main_menu.h"
#include "history/history_window.h"
#include "platform/player/mpv_player.h"
#include "platform/player/play_state.h"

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
        historyWindow_ = std::make_unique<history::HistoryWindow>(
            store_, history::HistoryWindow::Services{window_.boxes(), shell_, settings_, {}});
    }
    historyWindow_->setPalette(featurePalette(window_));
    historyWindow_->applyCap();
    historyWindow_->show();
    historyWindow_->raise();
    historyWindow_->activateWindow();
}

}  // namespace app
