#pragma once

#include <memory>

namespace app {

class FrmFM;
struct SongsParts;

// The window holds the feature's parts without knowing them.
struct SongsPartsDelete {
    void operator()(SongsParts* parts) const;
};
using SongsPartsPtr = std::unique_ptr<SongsParts, SongsPartsDelete>;

// Puts the songs feature into the window: its main-menu entries, the status line while a song is
// saved, notices, and the player's state telling it which stream plays.
SongsPartsPtr composeSongs(FrmFM& window);

}  // namespace app
