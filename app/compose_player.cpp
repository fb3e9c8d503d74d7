#include "app/compose_player.h"

#include "app/controls.h"
#include "app/frm_fm.h"
#include "app/main_entry.h"
#include "common/VendorSite.h"
#include "platform/player/mpv_player.h"
#include "platform/registry/registry.h"
#include "platform/ui/error.h"
#include "platform/ui/report_error.h"
#include "session/radio_session.h"
#include "skins/picture_box.h"

#include <QAction>
#include <QEvent>

namespace app {

namespace {

// Keeps the player as wide as its area whatever size a skin gives the area; as the area's child it
// follows the area's place by itself.
class FollowHolder final : public QObject {
  public:
    FollowHolder(QWidget* holder, QWidget* player) : QObject(holder), player_(player) {
        holder->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            player_->setGeometry(0, 0, static_cast<QWidget*>(watched)->width(), player_->height());
        }
        return false;
    }

  private:
    QWidget* player_;
};

// The control, created without a window; the window places it.
std::unique_ptr<platform::MpvPlayer> createPlayer() {
    std::unique_ptr<platform::MpvPlayer> wm;
    try {
        wm = std::make_unique<platform::MpvPlayer>();
    } catch (const platform::Error& e) {
        throw platform::Error(
            kErrCannotCreatePlayer, e.source(),
            QStringLiteral("The media player could not be started: ") + e.description());
    }
    wm->setObjectName(QStringLiteral("WM"));
    return wm;
}

// Puts the control at the top-left corner of the player area, as wide as the area; its height
// comes from the volume-control setting at load. The area owns it from now on, as every control
// is owned by its container.
platform::MpvPlayer* placePlayer(QWidget* holder, std::unique_ptr<platform::MpvPlayer> player) {
    platform::MpvPlayer* wm = player.release();
    wm->setParent(holder);
    wm->setGeometry(0, 0, holder->width(), wm->height());
    new FollowHolder(holder, wm);
    return wm;
}

// The visualisation preferences that Main presets (type and preset); the player's own choice
// stays when they cannot be read.
void applyVisualisation(platform::Registry& registry, platform::MpvPlayer& wm) {
    platform::ignoreErrors([&] {
        const auto type = registry.queryValue(platform::RegRoot::CurrentUser, kPlayerPreferencesKey,
                                              QStringLiteral("CurrentEffectType"));
        const auto preset =
            registry.queryValue(platform::RegRoot::CurrentUser, kPlayerPreferencesKey,
                                QStringLiteral("CurrentEffectPreset"));
        if (type && type->kind == platform::RegKind::String && preset &&
            preset->kind == platform::RegKind::Dword) {
            wm.setVisualisation(type->text, static_cast<int>(preset->dword));
        }
    });
}

}  // namespace

Radio::Radio() = default;
Radio::~Radio() = default;
Radio::Radio(Radio&&) noexcept = default;
Radio& Radio::operator=(Radio&&) noexcept = default;

Radio composeRadio(platform::MessageBoxes& boxes, platform::SettingsStore& settings,
                   platform::Registry& registry, platform::Shell& shell, const AppFolders& folders,
                   MediaServices services) {
    Radio radio;
    radio.player = createPlayer();
    radio.session = std::make_unique<session::RadioSession>(session::RadioSession::Services{
        *radio.player, services.mci, boxes, settings, shell, folders,
        std::move(services.captureDeviceCount), std::move(services.now),
        std::move(services.playerSoundReady), VendorUrl(QStringLiteral("/LIVE/FM_News.php")),
        services.liveEncoding});
    applyVisualisation(registry, *radio.player);
    return radio;
}

PlayerParts::PlayerParts(FrmFM& w, Radio radio)
    : label_(w.LblMessage()),
      view_(w),
      stations_(w),
      chrome_(w),
      wm_(placePlayer(w.PicHolder(), std::move(radio.player))),
      session_(std::move(radio.session)) {
    session_->bindWindow(session::RadioSession::Window{stations_, chrome_, view_, label_});
    connectControls(w);
}

PlayerParts::~PlayerParts() = default;

void PlayerParts::connectControls(FrmFM& w) {
    using skins::PictureBox;
    session::RadioSession* s = session_.get();
    playback::Playback* p = &s->playback();
    QObject::connect(w.PicPlay(), &PictureBox::Click, s, [s] { s->play(); });
    QObject::connect(w.PicStop(), &PictureBox::Click, s, [s] { s->stop(); });
    QObject::connect(w.LstStations(), &StationListView::currentRowChanged, s,
                     [s] { s->stationSelected(); });
    QObject::connect(w.LstStations(), &StationListView::doubleClicked, p,
                     [p] { p->LstStations_DblClick(); });
    QObject::connect(w.mnuFull(), &QAction::triggered, p, [p] { p->mnuFull_Click(); });
    QObject::connect(w.MnuPause(), &QAction::triggered, p, [p] { p->MnuPause_Click(); });
    QObject::connect(w.mnuShowVol(), &QAction::triggered, p, [p] { p->mnuShowVol_Click(); });

    QObject::connect(w.PicRecord(), &PictureBox::Click, s, [s] { s->record(); });
    QObject::connect(w.PicRecordStop(), &PictureBox::Click, s, [s] { s->stopRecording(); });
    QObject::connect(w.PicAdvanceRec(), &PictureBox::Click, s, [s] { s->openAdvancedRecorder(); });
}

}  // namespace app
