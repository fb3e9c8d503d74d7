#include "app/mpris/window_mpris.h"

#include "platform/player/play_state.h"
#include "session/radio_session.h"

#include <utility>

namespace mpris {

std::unique_ptr<Service> serveSession(session::RadioSession& radio, WindowActions window) {
    session::RadioSession* r = &radio;
    Target t;
    // The user pressed Play once a station connects or buffers: pressing it again must not open
    // a second connection, as the window's Play does nothing for a station already playing.
    const auto active = [r] {
        const int state = r->playState();
        return state == platform::PlayPlaying || state == platform::PlayBuffering ||
               state == platform::PlayTransitioning;
    };
    t.play = [r, active] {
        if (!active()) {
            r->play();
        }
    };
    t.stop = [r] { r->stop(); };
    t.next = [r] { r->next(); };
    t.previous = [r] { r->previous(); };
    t.raise = std::move(window.raise);
    t.quit = std::move(window.quit);
    t.playing = active;
    t.canGoNext = [r] { return r->currentRow() + 1 < r->stationCount(); };
    t.canGoPrevious = [r] { return r->currentRow() > 0; };
    t.canPlay = [r] { return r->stationCount() > 0; };
    t.volume = [r] { return r->volume(); };
    t.setVolume = [r](double v) { r->setVolume(v); };
    t.station = [r] { return r->currentRow(); };
    t.stationName = [r] {
        if (r->playing() && !r->currentStation().isEmpty()) {
            return r->currentStation();
        }
        return r->stationName(r->currentRow()).trimmed();
    };
    t.streamTitle = [r] { return r->title(); };

    auto service = std::make_unique<Service>(std::move(t));
    Service* s = service.get();
    const auto refresh = [s] { s->refresh(); };
    QObject::connect(r, &session::RadioSession::playStateChanged, s, refresh);
    QObject::connect(r, &session::RadioSession::volumeChanged, s, refresh);
    QObject::connect(r, &session::RadioSession::titleChanged, s, refresh);
    QObject::connect(r, &session::RadioSession::currentStationChanged, s, refresh);
    QObject::connect(r, &session::RadioSession::stationsChanged, s, refresh);
    return service;
}

}  // namespace mpris
