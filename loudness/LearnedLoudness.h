#pragma once

#include <QString>

#include <optional>

namespace platform {
class SettingsStore;
}

namespace loudness {

// The settings of even loudness and what was learned of each station, in the store both
// programs share: "Loudness"/"Even" ("1" on), "Loudness"/"Target" (LUFS), and each station's
// measured loudness under "Loudness Learned" keyed by its stream address.
class LoudnessSettings {
  public:
    explicit LoudnessSettings(platform::SettingsStore& settings) : settings_(settings) {}

    bool even() const;
    // Throws platform::Error when the store cannot be written.
    void setEven(bool on);
    // The target, from the store when it holds a sensible value (-40 to -5 LUFS).
    double target() const;

    std::optional<double> learned(const QString& url) const;
    // Keeps a station's loudness; a store that cannot be written only loses the learning.
    void setLearned(const QString& url, double lufs);

  private:
    platform::SettingsStore& settings_;
};

}  // namespace loudness
