#include "platform/player/mpv_player.h"

#include "platform/player/playlist.h"
#include "platform/player/playlist_resolver.h"
#include "platform/ui/error.h"
#include "platform/ui/message_box.h"

#include "platform/player/mpv_video_widget.h"

#include <mpv/client.h>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSlider>

#include <malloc.h>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Offscreen and minimal platforms show nothing to anyone: there the player plays sound only.
bool screenAvailable() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

int buttonCode(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton:
            return 1;
        case Qt::RightButton:
            return 2;
        case Qt::MiddleButton:
            return 4;
        default:
            return 0;
    }
}

int shiftCode(Qt::KeyboardModifiers modifiers) {
    return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0) |
           (modifiers & Qt::AltModifier ? 4 : 0);
}

QString mpvPath(const QString& address) {
    const QUrl url(address);
    return url.isLocalFile() ? url.toLocalFile() : address;
}

}  // namespace

MpvPlayer::MpvPlayer(QWidget* parent, Video video)
    : QWidget(parent), resolver_(new PlaylistResolver(this)) {
    const bool picture = video == Video::Always || (video == Video::Auto && screenAvailable());
    MpvSession::Options options = MpvSession::safeDefaults();
    if (picture) {
        options.emplace_back(QStringLiteral("vo"), QStringLiteral("libmpv"));
    } else {
        options.emplace_back(QStringLiteral("vo"), QStringLiteral("null"));
        options.emplace_back(QStringLiteral("vid"), QStringLiteral("no"));
    }
    mpv_ = std::make_unique<MpvSession>(options);
    mpv_->observeFlag(QStringLiteral("paused-for-cache"));
    mpv_->observeString(QStringLiteral("metadata/by-key/icy-title"));
    mpv_->observeString(QStringLiteral("metadata/by-key/title"));
    mpv_->onEvent = [this](const MpvSession::Event& e) { onMpvEvent(e); };

    if (picture) {
        video_ = new MpvVideoWidget(mpv_->handle(), this);
        if (!video_->ok()) {
            delete video_;
            video_ = nullptr;
            mpv_->setProperty(QStringLiteral("vid"), QStringLiteral("no"));
        }
    }
    picture_ = video_ != nullptr ? static_cast<QWidget*>(video_) : new QWidget(this);
    picture_->setAutoFillBackground(true);
    QPalette black = picture_->palette();
    black.setColor(QPalette::Window, Qt::black);
    picture_->setPalette(black);
    picture_->installEventFilter(this);

    setAccessibleName(QStringLiteral("Player"));
    bar_ = new QWidget(this);
    auto* row = new QHBoxLayout(bar_);
    row->setContentsMargins(4, 2, 4, 2);
    volume_ = new QSlider(Qt::Horizontal, bar_);
    volume_->setRange(0, 100);
    volume_->setValue(100);
    volume_->setToolTip(QStringLiteral("Volume"));
    volume_->setAccessibleName(QStringLiteral("Volume"));
    row->addWidget(volume_);
    connect(volume_, &QSlider::valueChanged, this, [this](int value) {
        try {
            mpv_->setDouble(QStringLiteral("volume"), value * std::cbrt(fade_));
        } catch (const Error& e) {
            qWarning("%s", e.what());
        }
        raiseVolumeChange();
        Q_EMIT volumeChanged();
    });
    setHeightTwips(heightTwips_);
    setFocusPolicy(Qt::StrongFocus);
    // 25 pictures a second are smooth to the eye at the picture's size.
    frames_.setInterval(40);
    connect(&frames_, &QTimer::timeout, this, &MpvPlayer::drawVisualisation);
}

MpvPlayer::~MpvPlayer() {
    resolver_->cancel();
    frames_.stop();
    tap_.reset();
    // A full-screen picture is a window of its own and goes with the player; the render context
    // must go before the libmpv instance it belongs to.
    if (picture_ != video_ && picture_->parentWidget() != this) {
        delete picture_;
    }
    delete video_;
    video_ = nullptr;
}

int MpvPlayer::volume() const {
    return volume_->value();
}

void MpvPlayer::setVolume(int volume) {
    volume_->setValue(volume);
}

void MpvPlayer::setFade(double factor) {
    fade_ = std::clamp(factor, 0.0, 1.0);
    try {
        // libmpv's volume is cubic in amplitude: the cube root gives the factor as amplitude.
        mpv_->setDouble(QStringLiteral("volume"), volume_->value() * std::cbrt(fade_));
    } catch (const Error& e) {
        qWarning("%s", e.what());
    }
}

namespace {

const QString kMeterLabel = QStringLiteral("zorvita_meter");
const QString kGainLabel = QStringLiteral("zorvita_gain");
// Samples at most 3.1 dB under full scale: the peaks between samples of a limited signal rise
// up to about 2 dB above its samples (a full-scale square wave is the worst case), so this
// keeps a raised quiet station under -1 dBTP without the cost of oversampling.
constexpr double kLimit = 0.70;

}  // namespace

QString MpvPlayer::levellingFilters() const {
    return QStringLiteral(
               "@%1:lavfi=[ebur128=metadata=1],@%2:lavfi=[volume=volume=%3dB],"
               "@zorvita_limit:lavfi=[alimiter=limit=%4:attack=1:release=60:"
               "level=false:latency=true]")
        .arg(kMeterLabel, kGainLabel)
        .arg(levellingGainDb_, 0, 'f', 2)
        .arg(kLimit);
}

void MpvPlayer::setLevelling(bool on) {
    levelling_ = on;
    try {
        mpv_->setProperty(QStringLiteral("af"), on ? levellingFilters() : QString());
    } catch (const Error& e) {
        qWarning("%s", e.what());
    }
}

std::optional<double> MpvPlayer::meteredLoudness() const {
    if (!levelling_) {
        return std::nullopt;
    }
    bool ok = false;
    const double lufs =
        mpv_->mapEntry(QStringLiteral("af-metadata/") + kMeterLabel, QStringLiteral("lavfi.r128.I"))
            .toDouble(&ok);
    return ok ? std::optional<double>(lufs) : std::nullopt;
}

void MpvPlayer::setLevellingGain(double gainDb) {
    levellingGainDb_ = gainDb;
    if (!levelling_) {
        return;
    }
    if (const int state = playState(); state != PlayPlaying && state != PlayBuffering) {
        // No sound flows yet: the filters are made afresh with the gain when it starts.
        setLevelling(true);
        return;
    }
    try {
        // The filter graph answers for every filter in it; only the volume filter takes the
        // command, so the others' refusal makes the reply an error although the gain is set.
        mpv_->command({QStringLiteral("af-command"), kGainLabel, QStringLiteral("volume"),
                       QString::number(gainDb, 'f', 2) + QStringLiteral("dB")});
    } catch (const Error&) {
    }
}

void MpvPlayer::setHeightTwips(int twips) {
    heightTwips_ = twips;
    resize(width() > 0 ? width() : twipsToPixelsX(2700), twipsToPixelsY(twips));
}

void MpvPlayer::resizeEvent(QResizeEvent*) {
    layoutChildren();
}

void MpvPlayer::layoutChildren() {
    bar_->setGeometry(0, height() - kBarHeightPixels, width(), kBarHeightPixels);
    if (!fullScreen_) {
        picture_->setGeometry(0, 0, width(), std::max(0, height() - kBarHeightPixels));
    }
}

void MpvPlayer::setURL(const QString& url) {
    stopMpv();
    if (levelling_) {
        // A new stream builds its filters from the option text: it carries the gain now in use.
        setLevelling(true);
    }
    url_ = url;
    attempt_ = Attempt();
    buffering_ = false;
    if (url.trimmed().isEmpty()) {
        phase_ = Phase::Idle;
        updateState();
        return;
    }
    phase_ = Phase::Resolving;
    updateState();
    resolver_->resolve(url, [this](const QStringList& candidates) { startAttempt(candidates); });
}

QString MpvPlayer::streamAddress() const {
    return playState() == PlayPlaying ? attempt_.current() : QString();
}

void MpvPlayer::close() {
    stopMpv();
    url_.clear();
    attempt_ = Attempt();
    phase_ = Phase::Idle;
    buffering_ = false;
    updateState();
}

void MpvPlayer::stop() {
    stopMpv();
    attempt_ = Attempt();
    phase_ = url_.isEmpty() ? Phase::Idle : Phase::Stopped;
    buffering_ = false;
    updateState();
}

void MpvPlayer::play() {
    if (url_.isEmpty() || phase_ == Phase::Playing || phase_ == Phase::Opening ||
        phase_ == Phase::Resolving) {
        return;
    }
    // A live stream resumes from its live edge: open the address again.
    setURL(url_);
}

void MpvPlayer::stopMpv() {
    resolver_->cancel();
    icyTitle_ = false;
    setStreamTitle(QString());
    if (phase_ == Phase::Opening || phase_ == Phase::Playing) {
        mpv_->command({QStringLiteral("stop")});
    }
    soundOnlyStream_ = false;
    clearPicture();
    updateVisualisation();
}

// libmpv sends no frame when video stops: the last one would stay on screen.
void MpvPlayer::clearPicture() {
    if (video_ != nullptr) {
        video_->clear();
    }
}

void MpvPlayer::startAttempt(const QStringList& candidates) {
    attempt_ = Attempt(candidates);
    loadCurrent();
}

void MpvPlayer::loadCurrent() {
    if (!attempt_.hasCandidate()) {
        failAttempt();
        return;
    }
    phase_ = Phase::Opening;
    soundOnlyStream_ = false;
    updateVisualisation();
    try {
        attempt_.loading(mpv_->command({QStringLiteral("loadfile"), mpvPath(attempt_.current())}));
    } catch (const Error& e) {
        qWarning("%s", e.what());
        failAttempt();
        return;
    }
    updateState();
}

void MpvPlayer::setVisualisation(const QString& effectType, int preset) {
    soundPicture_.setStyle(visualisationStyle(effectType, preset));
}

void MpvPlayer::showEvent(QShowEvent*) {
    updateVisualisation();
}

void MpvPlayer::hideEvent(QHideEvent*) {
    updateVisualisation();
}

// The picture is drawn from a copy of the sound on a timer of its own, only while someone can
// see it: a hidden (minimised) player computes and draws nothing and copies no sound.
void MpvPlayer::updateVisualisation() {
    const bool wanted = video_ != nullptr && phase_ == Phase::Playing && soundOnlyStream_ &&
                        (fullScreen_ || isVisible());
    if (wanted == frames_.isActive()) {
        return;
    }
    if (wanted) {
        if (!tap_) {
            tap_ = std::make_unique<SoundTap>();
        }
        tapRetry_ = 0;
        frames_.start();
        return;
    }
    frames_.stop();
    if (tap_) {
        tap_->stop();
    }
    if (video_ != nullptr) {
        video_->setSoundPicture(QImage());
    }
}

void MpvPlayer::drawVisualisation() {
    if (!tap_->running()) {
        // The player's stream reaches the sound server a moment after the file opened: look
        // again about twice a second until it is there.
        if (tapRetry_ > 0) {
            --tapRetry_;
            return;
        }
        if (!tap_->start()) {
            tapRetry_ = 12;
            return;
        }
    }
    if (window()->isMinimized()) {
        return;
    }
    // Drawn at the size it is shown at: painting it then scales nothing.
    const QSize shown = (QSizeF(QSize(SoundPicture::kWidth, SoundPicture::kHeight)
                                    .scaled(video_->size(), Qt::KeepAspectRatio)) *
                         video_->devicePixelRatioF())
                            .toSize();
    if (soundPicture_.image().size() != shown) {
        soundPicture_.setSize(shown);
    }
    tap_->latest(soundPicture_.framesWanted(), &samples_);
    // A picture like the one on screen (a steady tone, silence) is not painted again.
    if (soundPicture_.draw(samples_) || !video_->hasSoundPicture()) {
        video_->setSoundPicture(soundPicture_.image());
    }
}

void MpvPlayer::failAttempt() {
    ++errors_;
    phase_ = Phase::Failed;
    buffering_ = false;
    updateState();
}

void MpvPlayer::onMpvEvent(const MpvSession::Event& e) {
    using Type = MpvSession::Event::Type;
    switch (e.type) {
        case Type::StartFile:
            startedEntry_ = e.entryId;
            return;
        case Type::FileLoaded:
            if (phase_ == Phase::Opening && attempt_.isCurrent(startedEntry_)) {
                attempt_.played();
                phase_ = Phase::Playing;
                soundOnlyStream_ =
                    mpv_->stringProperty(QStringLiteral("current-tracks/video/id")).isEmpty();
                updateVisualisation();
                updateState();
            }
            return;
        case Type::PropertyChange:
            if (e.name == QLatin1String("paused-for-cache")) {
                buffering_ = e.value.toBool();
                updateState();
            } else {
                updateTitle(e.name, e.value.toString());
            }
            return;
        case Type::EndFile:
            // What libmpv held for the stream (its cache, the decoder) was freed on its own
            // threads, into heaps the C library keeps: give it back to the system, so a player
            // left running for days does not grow with each station it has played.
            malloc_trim(0);
            clearPicture();
            if (attempt_.isCurrent(e.entryId)) {
                soundOnlyStream_ = false;
                updateVisualisation();
            }
            break;
        case Type::Other:
            return;
    }
    if (e.endReason == MPV_END_FILE_REASON_REDIRECT && attempt_.isCurrent(e.entryId)) {
        // libmpv found a playlist behind the address; its entries pass the same safety rule as
        // ours (a playlist from the network never opens a local file).
        const QUrl base(attempt_.current());
        QStringList safe;
        for (const QString& file : mpv_->playlistFiles(e.insertId, e.insertCount)) {
            if (const auto url = playlist::resolveEntry(base, file)) {
                safe.append(playlist::expandScheme(url->toString(QUrl::FullyEncoded)));
            }
        }
        attempt_.replaceCurrent(safe);
        loadCurrent();
        return;
    }
    EndReason reason = EndReason::Stopped;
    if (e.endReason == MPV_END_FILE_REASON_EOF) {
        reason = EndReason::Eof;
    } else if (e.endReason == MPV_END_FILE_REASON_ERROR) {
        reason = EndReason::Error;
    }
    switch (attempt_.ended(e.entryId, reason)) {
        case Attempt::Next::Ignore:
            return;
        case Attempt::Next::TryNext:
            loadCurrent();
            return;
        case Attempt::Next::Failed:
            failAttempt();
            return;
        case Attempt::Next::Ended:
            phase_ = Phase::Ended;
            buffering_ = false;
            icyTitle_ = false;
            setStreamTitle(QString());
            updateState();
            return;
    }
}

void MpvPlayer::updateState() {
    const int state = playState();
    if (state != lastState_) {
        lastState_ = state;
        raiseStatusChange();
        Q_EMIT playStateChanged();
    }
}

// A radio server's "StreamTitle" wins over a title tag, which on a radio stream is usually the
// station's own name. libmpv drops the title now and then while the stream goes on; the last one
// stays until the stream stops.
void MpvPlayer::updateTitle(const QString& name, const QString& value) {
    const QString title = value.trimmed();
    if (title.isEmpty()) {
        return;
    }
    if (name == QLatin1String("metadata/by-key/icy-title")) {
        icyTitle_ = true;
        setStreamTitle(title);
    } else if (!icyTitle_) {
        setStreamTitle(title);
    }
}

void MpvPlayer::setStreamTitle(const QString& title) {
    if (title != streamTitle_) {
        streamTitle_ = title;
        raiseTitleChange();
        Q_EMIT streamTitleChanged();
    }
}

void MpvPlayer::setStretchToFit(bool on) {
    if (video_ != nullptr) {
        mpv_->setProperty(QStringLiteral("video-unscaled"),
                          on ? QStringLiteral("no") : QStringLiteral("yes"));
    }
}

void MpvPlayer::setFullScreen(bool on) {
    if (on == fullScreen_) {
        return;
    }
    fullScreen_ = on;
    if (on) {
        // The picture alone fills the screen; Esc or a double-click brings it back.
        picture_->setParent(nullptr);
        picture_->setWindowFlag(Qt::Window, true);
        picture_->showFullScreen();
        picture_->activateWindow();
        picture_->setFocus();
    } else {
        picture_->setWindowFlag(Qt::Window, false);
        picture_->setParent(this);
        layoutChildren();
        picture_->show();
    }
    updateVisualisation();
}

bool MpvPlayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched != picture_) {
        return QWidget::eventFilter(watched, event);
    }
    if (fullScreen_ && (event->type() == QEvent::MouseButtonDblClick ||
                        (event->type() == QEvent::KeyPress &&
                         static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape))) {
        setFullScreen(false);
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        raiseMouse(static_cast<QMouseEvent*>(event), picture_);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MpvPlayer::mousePressEvent(QMouseEvent* event) {
    raiseMouse(event, this);
}

void MpvPlayer::raiseMouse(QMouseEvent* event, QWidget* from) {
    const QPoint at =
        fullScreen_ ? event->position().toPoint() : from->mapTo(this, event->position().toPoint());
    raiseMouseDown(buttonCode(event->button()), shiftCode(event->modifiers()), at.x(), at.y());
}

}  // namespace platform
