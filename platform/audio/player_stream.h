#pragma once

#include "platform/audio/pulse_audio.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

// The application name the media player gives the sound server (libmpv's "audio-client-name").
// With this process's id it marks the player's own playback streams; other sounds of this process
// (the start sound) use other names.
inline const QString kPlayerAudioName = QStringLiteral("Zorvita");

// The stream property that carries this process's mark (see markPlayerStreams).
inline constexpr char kPlayerMarkProperty[] = "zorvita.player";

// A playback stream of the sound server (a "sink input") and whose it is.
struct PlaybackStream {
    std::uint32_t index = 0;
    std::uint32_t sink = 0;
    QString applicationName;
    long long processId = 0;
    QString mark;
};

// This process's mark, made once: random, so it tells two players apart where process ids do
// not (a server that leaves the id out, processes in sandboxes of their own).
const QString& playerMark();

// Puts this process's mark on every connection to the sound server made from now on (libpulse
// adds the properties in PULSE_PROP to each connection, and the server to its streams). Called
// before the media player connects.
void markPlayerStreams();

// The position of the player's stream among the server's playback streams: the newest one with
// the player's application name that carries the given mark; of streams without a mark, one of
// the given process, or, when the server gave no process id either, any with the player's name.
// -1 when there is none.
int findPlayerStream(const std::vector<PlaybackStream>& streams, long long processId,
                     const QString& mark = {}, const QString& applicationName = kPlayerAudioName);
// findPlayerStream for this process's player.
int findThisPlayersStream(const std::vector<PlaybackStream>& streams);

struct PlayerCaptureShared;

// Records this process's player alone: a capture stream that monitors the player's playback
// stream, so it hears exactly what the player sends (its own volume applied), not the output's
// volume and no other program. When that stream goes away (the station drops and reconnects, the
// player is moved to another output) the capture goes on with the player's next stream, and the
// time between becomes silence; it never takes anything else.
class PlayerStreamCapture {
  public:
    // How long the capture waits for a sound server that went away to come back.
    static constexpr int kReconnectLimitMs = 10000;

    static std::unique_ptr<PlayerStreamCapture> connect(int timeoutMs, QString* error);
    ~PlayerStreamCapture();
    PlayerStreamCapture(const PlayerStreamCapture&) = delete;
    PlayerStreamCapture& operator=(const PlayerStreamCapture&) = delete;

    bool listPlaybackStreams(std::vector<PlaybackStream>* streams, QString* error);

    // The name the capture stream shows at the server, where sound settings list it ("Recording"
    // unless set before start).
    void setStreamName(const QString& name);

    // Starts delivering 16-bit little-endian PCM to the consumer on the client's thread; fails
    // when the player has no playback stream.
    // When the server goes away the capture connects again (a growing pause between tries) and
    // follows the player's stream there, the time between paid in silence; without a server
    // within reconnectLimitMs it ends at the loss (failed()).
    // The server hands the sound over in pieces of about fragmentMs (0: a quarter second, which
    // wakes the client least; a picture drawn from the sound wants them smaller).
    bool start(int channels, int rate, CaptureConsumer consumer, QString* error,
               int reconnectLimitMs = kReconnectLimitMs, int fragmentMs = 0);
    // Waits, at most drainMs, for what the server still holds back, then stops; once it returns
    // the consumer is not called again.
    void stop(int drainMs);
    // How many of the player's streams the capture has followed since it started (1 without a
    // change).
    int streamsFollowed() const;
    // True once the capture ended for good: the server went away and was not back in time.
    bool failed() const;
    // Why it ended for good; empty while it runs.
    QString failure() const;
    // How often the capture connected again after the server went away.
    int reconnections() const;

  private:
    explicit PlayerStreamCapture(std::shared_ptr<PlayerCaptureShared> shared, int timeoutMs);
    std::shared_ptr<PlayerCaptureShared> shared_;
    int timeoutMs_;
};

// Whether this process's player has a playback stream at the sound server now; false without a
// reachable server.
bool playerStreamPlaying(int timeoutMs = 2000);

}  // namespace platform
