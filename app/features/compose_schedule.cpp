#include "app/features/compose_schedule.h"

#include "app/controls.h"
#include "app/features/feature_palette.h"
#include "app/features/schedule_feature.h"
#include "app/features/station_manager_sink.h"
#include "app/frm_fm.h"
#include "app/tray/mod_sys_tray.h"
#include "platform/notify/desktop_notifications.h"
#include "platform/player/mpv_player.h"
#include "recording/RecordFlow.h"
#include "recording/RecordingSource.h"
#include "session/radio_session.h"

#include <QTimer>

namespace app {

ScheduleFeature& composeSchedule(FrmFM& w, QString executable,
                                 std::unique_ptr<platform::Notifications> notices,
                                 schedule::Clock* clock) {
    auto* feature = new ScheduleFeature(
        w.mainMenu(), w,
        ScheduleFeature::Radio{
            [&w] {
                QList<schedule::StationChoice> choices;
                for (const auto& s : shownStations(*w.LstStations(), w.stations())) {
                    choices.append({s.name, s.url});
                }
                return choices;
            },
            [&w](const QString& name, const QString& url) { w.session().playStream(name, url); },
            [&w] { w.session().stop(); },
            [&w, ready = PlayerSoundReadyAsSet(w.settings())] {
                return w.session().playing() && (!ready || ready());
            },
            [&w] { return w.session().recording(); }, [&w] { w.session().record(); },
            [&w] { w.session().stopRecording(); },
            [&w](bool on) { w.session().recordFlow().setUnattended(on); },
            [&w] { return w.session().recordFlow().lastMp3(); },
            [&w](const QString& text) { w.LblMessage()->setText(text); },
            [&w](double f) { w.WM()->setFade(f); }},
        w.boxes(), w.settings(), w.appFolder(), std::move(executable), std::move(notices), clock,
        &w);
    feature->setWindowPalette([&w] { return featurePalette(w); });
    // The list changes a row at a time while it loads: the plans are read once it has settled.
    auto* reload = new QTimer(feature);
    reload->setSingleShot(true);
    reload->setInterval(0);
    QObject::connect(reload, &QTimer::timeout, feature, &ScheduleFeature::reloadPlans);
    QObject::connect(&w.session(), &session::RadioSession::stationsChanged, reload,
                     qOverload<>(&QTimer::start));
    ModSysTray& tray = w.tray();
    tray.setTipLines([feature] { return feature->trayTip(); });
    QObject::connect(feature, &ScheduleFeature::trayTipChanged, &tray,
                     [&tray] { tray.UpdateTrayIcon(1); });
    return *feature;
}

}  // namespace app
