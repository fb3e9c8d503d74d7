#pragma once

#include "platform/player/media_player.h"
#include "platform/player/mpv_session.h"
#include "platform/player/play_state.h"
#include "platform/player/sound_picture.h"
#include "platform/player/sound_tap.h"

#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class QSlider;

namespace platform {

class MpvVideoWidget;
class PlaylistResolver;

// The hosted media player control: plays stream addresses through libmpv. Video frames are drawn
// by libmpv's software renderer into a plain widget (MpvVideoWidget) where there is a screen;
// offscreen the control plays audio only. A compact control bar with a volume slider sits at the
// bottom of the control, so a holder that cuts the control off at its full height hides it.
class MpvPlayer final : public QWidget, public MediaPlayer {
    Q_OBJECT

  public:
    // Auto: a picture where there is a screen to show it; Always: also offscreen.
    enum class Video { Auto, None, Always };
    explicit MpvPlayer(QWidget* parent = nullptr, Video video = Video::Auto);
    ~MpvPlayer() override;

    void setURL(const QString& url) override;
    QString URL() const override { return url_; }
    // The stream address being played, after playlist references were followed and the entries
    // that failed were passed over; empty while nothing plays (what another reader of the same
    // stream, such as the song recorder, must open).
    QString streamAddress() const;
    void close() override;
    void play() override;
    void stop() override;
    int playState() const override { return playStateFor(phase_, buffering_); }
    int errorCount() const override { return errors_; }
    void clearErrorQueue() override { errors_ = 0; }
    bool fullScreen() const override { return fullScreen_; }
    void setFullScreen(bool on) override;
    void setStretchToFit(bool on) override;
    // No scripts run inside the player, so no stream can ask it to open an address: the value
    // is only kept.
    void setInvokeURLs(bool on) override { invokeURLs_ = on; }
    int heightTwips() const override { return heightTwips_; }
    void setHeightTwips(int twips) override;

    bool hasVideo() const { return video_ != nullptr; }
    // The visualisation that streams without video show (where there is a picture at all).
    void setVisualisation(const QString& effectType, int preset);
    // Whether the visualisation is being drawn now: a stream without video plays and the
    // picture is seen.
    bool visualising() const { return frames_.isActive(); }
    int volume() const override;
    // As if the user moved the control bar's volume slider (0 to 100).
    void setVolume(int volume) override;
    // A fade on top of the slider, as amplitude (1 the slider's level, 0 silence), for the
    // sleep timer and the alarm; the slider itself does not move.
    void setFade(double factor);
    double fade() const { return fade_; }
    // Even loudness: a meter of what the station sends, then a gain and a peak limiter, as the
    // player's audio filters (so what is recorded of the player is levelled too). Off removes them.
    void setLevelling(bool on);
    bool levelling() const { return levelling_; }
    // The meter's integrated loudness of the stream since it started, in LUFS; empty while off
    // or before the meter has a value.
    std::optional<double> meteredLoudness() const;
    // The gain after the meter, in dB; it carries over to the next stream.
    void setLevellingGain(double gainDb);
    QString streamTitle() const override { return streamTitle_; }

  Q_SIGNALS:
    // Beside StatusChange, VolumeChange and TitleChange, which the player's owner takes: for
    // further listeners.
    void playStateChanged();
    void volumeChanged();
    void streamTitleChanged();

  public:
    static constexpr int kBarHeightPixels = 24;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QString levellingFilters() const;
    void startAttempt(const QStringList& candidates);
    void loadCurrent();
    void failAttempt();
    void onMpvEvent(const MpvSession::Event& e);
    void stopMpv();
    void updateState();
    void updateTitle(const QString& name, const QString& value);
    void setStreamTitle(const QString& title);
    void layoutChildren();
    // Starts or stops drawing the visualisation as the stream and the window now stand.
    void updateVisualisation();
    void drawVisualisation();
    void clearPicture();
    void raiseMouse(QMouseEvent* event, QWidget* from);

    std::unique_ptr<MpvSession> mpv_;
    PlaylistResolver* resolver_;
    MpvVideoWidget* video_ = nullptr;
    QWidget* picture_ = nullptr;  // what the video area shows: the video or a plain panel
    QWidget* bar_ = nullptr;
    QSlider* volume_ = nullptr;

    QString url_;
    Attempt attempt_;
    Phase phase_ = Phase::Idle;
    bool buffering_ = false;
    std::int64_t startedEntry_ = 0;
    int errors_ = 0;
    QString streamTitle_;
    bool levelling_ = false;
    double fade_ = 1.0;
    double levellingGainDb_ = 0.0;
    bool icyTitle_ = false;
    int lastState_ = PlayUndefined;
    bool fullScreen_ = false;
    bool invokeURLs_ = true;
    int heightTwips_ = 2760;
    bool soundOnlyStream_ = false;  // the playing stream has no video track
    SoundPicture soundPicture_{visualisationStyle(QStringLiteral("Battery"), 3)};
    std::unique_ptr<SoundTap> tap_;
    std::vector<float> samples_;
    QTimer frames_;
    int tapRetry_ = 0;
};

}  // namespace platform
