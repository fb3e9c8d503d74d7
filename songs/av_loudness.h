#pragma once

#include "songs/cut_planner.h"

namespace songs {

// Measures frames by decoding them with libavcodec: only the few seconds around a planned cut
// are ever decoded, so a song costs a few milliseconds of decoding in all.
class AvLoudness final : public LoudnessMeter {
  public:
    std::vector<double> energies(const std::vector<const Frame*>& frames) override;
};

}  // namespace songs
