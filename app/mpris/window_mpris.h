#pragma once

#include "app/mpris/mpris_service.h"

#include <functional>
#include <memory>

namespace session {
class RadioSession;
}

namespace mpris {

// What desktop media controls may do to the window that shows the session.
struct WindowActions {
    // Brings the window back, as the tray's Open does.
    std::function<void()> raise;
    // Ends the program, as the tray's Close does.
    std::function<void()> quit;
};

// The radio session on the session bus: Play, Stop, Next and Previous run the session's own
// commands (the rules of the window's buttons), and every change of the player, the station or
// the station list is signalled.
std::unique_ptr<Service> serveSession(session::RadioSession& radio, WindowActions window);

}  // namespace mpris
