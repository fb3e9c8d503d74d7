#include "app/mpris/window_mpris.h"

#include "session/radio_session.h"

#include <utility>

namespace mpris {

std::unique_ptr<Service> serveSession(session::RadioSession& radio, WindowActions window) {
    session::RadioSession* r = &radio;
    Target t;
    t.play = [r] { r->play(); };
    t.stop = [r] { r->stop(); };
    t.next = [r] { r->next(); };
    t.previous = [r] { r->previous(); };
    t.raise = std::move(window.raise);
    t.quit = std::move(window.quit);
    t.playing = [r] { return r->playing(); };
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
