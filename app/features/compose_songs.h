#pragma once

namespace songs {
class SongsController;
}

namespace app {

class FrmFM;

// Puts the songs feature onto the window: its main-menu entries, the status line while a song is
// saved, notices, and the player's state telling it which stream plays. The parts are the
// window's children, so they go with it. Returns the feature's controller, for the features that
// keep songs too.
songs::SongsController& composeSongs(FrmFM& window);

}  // namespace app
