#pragma once

#include <QString>

#include <optional>

namespace loudness {

// What the player's meter reports of the sound it receives from the station, before any gain:
// EBU R128 integrated loudness (gated, over everything since the station started) and how many
// seconds of sound that covers.
struct Measurement {
    std::optional<double> integratedLufs;
    double seconds = 0.0;
};

// Levels stations to one loudness: the gain that brings the station's measured loudness to the
// target, approached at a bounded rate so a change is never heard as a jump. Integrated
// loudness is gated (silence and quiet passages below the relative gate do not count), so a
// pause between songs does not pull the gain up.
class Leveler {
  public:
    static constexpr double kDefaultTargetLufs = -18.0;
    // The fastest the gain moves, in dB per second.
    static constexpr double kGlideDbPerSecond = 1.0;
    // A station met for the first time starts this much below the level it is sent at: most
    // streams are louder than the target, so the guess errs on the quiet side.
    static constexpr double kNewStationGainDb = -3.0;
    // Below this much sound the learned value of a known station is trusted over the new meter.
    static constexpr double kTrustMeterAfterSecs = 10.0;
    static constexpr double kMaxGainDb = 20.0;

    explicit Leveler(double targetLufs = kDefaultTargetLufs) : target_(targetLufs) {}

    double target() const { return target_; }
    void setTarget(double lufs) { target_ = lufs; }

    // A station starts: at its learned level when it has one, else at the new-station guess.
    void start(std::optional<double> learnedLufs);
    // A new reading of the meter, `elapsedSecs` after the previous one. Returns the gain to use.
    double update(const Measurement& m, double elapsedSecs);

    double gainDb() const { return gain_; }
    // The station's loudness worth keeping for its next start, once the meter has heard enough.
    std::optional<double> learnedLufs() const;

  private:
    double desiredGain(double stationLufs) const;

    double target_;
    double gain_ = 0.0;
    std::optional<double> learned_;
    Measurement last_;
};

// "Loudness: +4.5 dB", the text the menu shows for the gain in use.
QString gainText(double gainDb);

}  // namespace loudness
