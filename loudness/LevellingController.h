#pragma once

#include "loudness/Leveler.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

namespace loudness {

class LoudnessSettings;

// What the controller needs of the player (platform::MpvPlayer offers it).
class LevelledPlayer {
  public:
    virtual ~LevelledPlayer() = default;
    virtual void setLevelling(bool on) = 0;
    virtual std::optional<double> meteredLoudness() const = 0;
    virtual void setLevellingGain(double gainDb) = 0;
};

// Runs even loudness while it is on: four times a second it reads the player's meter, moves
// the gain by the leveller's rules and keeps what it learned of the station.
class LevellingController final : public QObject {
    Q_OBJECT
  public:
    static constexpr int kTickMs = 250;
    // What was learned is kept this often while a station plays, and when it stops.
    static constexpr double kKeepEverySecs = 10.0;

    LevellingController(LevelledPlayer& player, LoudnessSettings& settings,
                        QObject* parent = nullptr);

    void setEnabled(bool on);
    bool enabled() const { return enabled_; }
    // A station (by its stream address) starts playing, or playing ends.
    void stationStarted(const QString& url);
    void stationStopped();

    double gainDb() const { return leveler_.gainDb(); }

  Q_SIGNALS:
    void gainChanged(double gainDb);

  private:
    void tick();
    void keepLearned();

    LevelledPlayer& player_;
    LoudnessSettings& settings_;
    Leveler leveler_;
    QTimer timer_;
    QElapsedTimer sinceTick_;
    QString url_;
    bool enabled_ = false;
    double heardSecs_ = 0.0;
    double sinceKept_ = 0.0;
};

}  // namespace loudness
