#pragma once

namespace schedule {

// Takes the player's sound from the user's level down or up without moving the user's volume
// control: 1 is the user's level, 0 silence.
class Fader {
  public:
    virtual ~Fader() = default;
    virtual void setFade(double factor) = 0;
};

// The sleep timer's fade over its last seconds: a raised cosine, so the sound leaves without a
// step. `secondsLeft` at or above `fadeSecs` gives 1, 0 gives 0.
double fadeOutFactor(double secondsLeft, double fadeSecs);

// The alarm's rise: quadratic in amplitude, which the ear hears as an even rise in loudness.
double fadeInFactor(double secondsIn, double riseSecs);

}  // namespace schedule
