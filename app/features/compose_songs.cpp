#include "app/features/compose_songs.h"

#include "app/controls.h"
#include "app/features/feature_palette.h"
#include "app/features/songs_feature.h"
#include "app/frm_fm.h"
#include "app/main_menu.h"
#include "app/notify/title_notices.h"
#include "common/UserFolders.h"
#include "platform/notify/desktop_notifications.h"
#include "platform/player/mpv_player.h"
#include "platform/player/play_state.h"
#include "session/radio_session.h"
#include "songs/av_loudness.h"
#include "songs/replay_gain.h"
#include "songs/songs_controller.h"

#include <QAction>
#include <QPointer>
#include <QUrl>

namespace app {

namespace {

struct SongsParts final : QObject {
    explicit SongsParts(QObject* parent) : QObject(parent) {}
    songs::AvLoudness meter;
    // Before the controller, which saves its last song as it goes: that song is tagged too.
    songs::TrackGainTagger tagger;
    std::unique_ptr<songs::SongsController> controller;
    std::unique_ptr<platform::DesktopNotifications> notices;
    std::unique_ptr<SongsFeature> feature;
    QString shownBefore;  // the status line's text before a song's saving took it
    bool showing = false;
};

}  // namespace

songs::SongsController& composeSongs(FrmFM& w) {
    auto* p = new SongsParts(&w);
    p->controller = std::make_unique<songs::SongsController>(
        w.settings(), [] { return UserMusicFolder(); }, p->meter);
    p->notices = std::make_unique<platform::DesktopNotifications>(
        QStringLiteral("Zorvita"), QStringLiteral("zorvita"), QStringLiteral("zorvita"));
    // The window's children go in the order they came: the label may be gone when the last song
    // is saved as the window closes.
    QPointer<ClickLabel> status = w.LblMessage();
    p->feature = std::make_unique<SongsFeature>(
        *p->controller,
        SongsFeature::Services{
            [&w](const QString& text, std::function<void()> trigger) {
                return w.mainMenu().addFeature(text, std::move(trigger));
            },
            w.shell(),
            [p](const QString& summary, const QString& body) { p->notices->notify(summary, body); },
            [p, status](const QString& text) {
                if (!status) {
                    return;
                }
                if (!text.isEmpty()) {
                    if (!p->showing) {
                        p->shownBefore = status->text();
                        p->showing = true;
                    }
                    status->setText(text);
                } else if (p->showing) {
                    status->setText(p->shownBefore);
                    p->showing = false;
                }
            },
            [&w] { return featurePalette(w); }});
    // "Keep This Song" on each title notice, while the entry in the menu can be used.
    w.titleNotices().offerAction(
        QStringLiteral("Keep This Song"), [p] { return p->feature->keepAction()->isEnabled(); },
        [p] { p->feature->keepAction()->trigger(); });
    // Other players level the saved songs by the ReplayGain tags written once each is saved.
    QObject::connect(p->controller.get(), &songs::SongsController::songSaved, &p->tagger,
                     [p](const songs::SavedSong& song) { p->tagger.tag(song.path); });
    platform::MpvPlayer* wm = w.WM();
    // The songs are read from the stream the player has found behind the station's address;
    // opening, buffering and reconnecting leave the song as it is.
    QObject::connect(wm, &platform::MpvPlayer::playStateChanged, p->controller.get(), [p, wm, &w] {
        const int state = wm->playState();
        if (state == platform::PlayPlaying) {
            p->controller->stationPlaying(w.session().currentStation(), QUrl(wm->streamAddress()));
        } else if (state == platform::PlayUndefined || state == platform::PlayStopped ||
                   state == platform::PlayMediaEnded || state == platform::PlayReady) {
            p->controller->stationStopped();
        }
    });
    return *p->controller;
}

}  // namespace app
