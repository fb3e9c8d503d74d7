#pragma once

#include <QtGlobal>

#include <vector>

namespace songs {

struct Frame;

// How loud frames are: the mean square of their decoded samples (full scale 1.0), one value per
// frame given. The first frames may be given only to prime the decoder.
class LoudnessMeter {
  public:
    virtual ~LoudnessMeter() = default;
    virtual std::vector<double> energies(const std::vector<const Frame*>& frames) = 0;
};

// The frame where a new song starts: the middle of the quietest 100 ms (the window of frames
// nearest 100 ms) whose frames all lie within `search` seconds of `nominal`. `starts` and
// `durations` are the frames' times in seconds; `energy` their loudness. Windows within twice the
// quietest level (or below -70 dB) count as equally quiet: of those, the run of windows whose
// middle lies nearest the nominal place wins, cut at its middle, so a cut falls in the middle of
// a pause rather than at its edge. Without frames in reach, the frame nearest `nominal`.
qsizetype quietestCut(const std::vector<double>& starts, const std::vector<double>& durations,
                      const std::vector<double>& energy, double nominal, double search,
                      double window = 0.1);

}  // namespace songs
