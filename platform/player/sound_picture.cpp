#include "platform/player/sound_picture.h"

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/tx.h>
}

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>

namespace platform {

namespace {

using Kind = VisualisationStyle::Kind;
using Draw = VisualisationStyle::Draw;

constexpr QRgb kLeft = qRgb(255, 0, 0);
constexpr QRgb kRight = qRgb(0, 128, 0);
constexpr QRgb kStereoDot = qRgb(40, 160, 80);
// The stereo image fades by this much per frame, so a dot lingers for a few tenths of a second.
constexpr int kFade[3] = {6, 4, 2};
// The quietest level the decibel scale shows (120 dB under full scale) sits on the bottom row.
constexpr double kMinLevel = 1e-6;
constexpr int kStereoFrames = 44100 / 25;

QRgb brighter(QRgb a, QRgb b) {
    return qRgb(std::max(qRed(a), qRed(b)), std::max(qGreen(a), qGreen(b)),
                std::max(qBlue(a), qBlue(b)));
}

QRgb sum(QRgb a, QRgb b) {
    return qRgb(std::min(255, qRed(a) + qRed(b)), std::min(255, qGreen(a) + qGreen(b)),
                std::min(255, qBlue(a) + qBlue(b)));
}

}  // namespace

// FFmpeg's transform: an order of magnitude faster than a plain radix-2 loop, which was the
// largest part of what drawing the spectrum 25 times a second cost.
struct SoundPicture::Transform {
    Transform() {
        const float scale = 1.0f;
        // Its vector code wants the buffers aligned as FFmpeg's allocator aligns them.
        in = static_cast<AVComplexFloat*>(av_malloc(sizeof(AVComplexFloat) * kSpectrumFrames));
        out = static_cast<AVComplexFloat*>(av_malloc(sizeof(AVComplexFloat) * kSpectrumFrames));
        if (in == nullptr || out == nullptr ||
            av_tx_init(&context, &run, AV_TX_FLOAT_FFT, 0, kSpectrumFrames, &scale, 0) < 0) {
            release();
            throw std::runtime_error("the spectrum's transform could not be set up");
        }
    }
    ~Transform() { release(); }
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    void release() {
        av_tx_uninit(&context);
        av_freep(&in);
        av_freep(&out);
    }
    std::complex<float> bin(std::size_t i) const { return {out[i].re, out[i].im}; }

    AVTXContext* context = nullptr;
    av_tx_fn run = nullptr;
    AVComplexFloat* in = nullptr;
    AVComplexFloat* out = nullptr;
};

SoundPicture::~SoundPicture() = default;
SoundPicture::SoundPicture(SoundPicture&&) noexcept = default;
SoundPicture& SoundPicture::operator=(SoundPicture&&) noexcept = default;

SoundPicture::SoundPicture(VisualisationStyle style)
    : window_(kSpectrumFrames), transform_(std::make_unique<Transform>()) {
    for (int i = 0; i < kSpectrumFrames; ++i) {
        window_[static_cast<std::size_t>(i)] = static_cast<float>(
            0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (kSpectrumFrames - 1)));
    }
    style_ = style;
    setSize(QSize(kWidth, kHeight));
}

// The spectrum's frequency axis: low frequencies get little room and the high ones most, as the
// inverse of a logarithmic scale (the first bin at the left edge, the last at the right).
void SoundPicture::setSize(QSize size) {
    width_ = std::max(size.width(), 2);
    height_ = std::max(size.height(), 2);
    image_ = QImage(width_, height_, QImage::Format_RGB32);
    image_.fill(Qt::black);
    previous_ = QImage();
    shownTop_ = {};
    constexpr int kBins = kSpectrumFrames / 2;
    binLefts_.resize(kBins + 1);
    for (int f = 0; f <= kBins; ++f) {
        binLefts_[static_cast<std::size_t>(f)] =
            width_ - std::pow(double(width_), double(kBins - 1 - f) / double(kBins - 1));
    }
    for (std::size_t channel = 0; channel < 2; ++channel) {
        columnPower_[channel].resize(static_cast<std::size_t>(width_));
        columnTop_[channel].resize(static_cast<std::size_t>(width_));
    }
}

void SoundPicture::setStyle(VisualisationStyle style) {
    style_ = style;
    image_.fill(Qt::black);
    shownTop_ = {};
}

void SoundPicture::takeOtherBuffer() {
    std::swap(image_, previous_);
    if (!image_.isDetached() || image_.size() != previous_.size()) {
        image_ = QImage(width_, height_, QImage::Format_RGB32);
    }
}

int SoundPicture::framesWanted() const {
    switch (style_.kind) {
        case Kind::Spectrum:
            return kSpectrumFrames;
        case Kind::Wave:
            return width_ * kWaveStep;
        case Kind::Stereo:
            return kStereoFrames;
    }
    return kSpectrumFrames;
}

bool SoundPicture::draw(const std::vector<float>& stereo) {
    // Too few samples: the missing ones (the oldest) are silence.
    const std::size_t wanted = static_cast<std::size_t>(framesWanted()) * 2;
    const std::vector<float>* samples = &stereo;
    std::vector<float> padded;
    if (stereo.size() < wanted) {
        padded.assign(wanted - stereo.size(), 0.0f);
        padded.insert(padded.end(), stereo.begin(), stereo.end());
        samples = &padded;
    }
    switch (style_.kind) {
        case Kind::Spectrum:
            if (style_.draw != Draw::Bar) {
                takeOtherBuffer();
                drawSpectrum(*samples);
                return image_ != previous_;
            }
            // Bars that stand where they stood (a steady tone, silence) leave the picture as it is.
            drawSpectrum(*samples);
            if (columnTop_ == shownTop_) {
                return false;
            }
            takeOtherBuffer();
            paintBars();
            shownTop_ = columnTop_;
            return true;
        case Kind::Wave:
            takeOtherBuffer();
            drawWave(*samples);
            return image_ != previous_;
        case Kind::Stereo: {
            // Each picture fades the one before, so it is drawn over a copy.
            const QImage before = image_;
            drawStereo(*samples);
            return image_ != before;
        }
    }
    return false;
}

void SoundPicture::add(int x, int y, QRgb colour) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return;
    }
    auto* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
    line[x] = style_.kind == Kind::Stereo ? sum(line[x], colour) : brighter(line[x], colour);
}

void SoundPicture::drawSpectrum(const std::vector<float>& stereo) {
    // Both channels in one complex transform: left as the real part, right as the imaginary.
    const std::size_t first = stereo.size() / 2 - kSpectrumFrames;
    float windowSum = 0;
    for (std::size_t i = 0; i < kSpectrumFrames; ++i) {
        const float w = window_[i];
        transform_->in[i] = {stereo[2 * (first + i)] * w, stereo[2 * (first + i) + 1] * w};
        windowSum += w;
    }
    transform_->run(transform_->context, transform_->out, transform_->in, sizeof(AVComplexFloat));
    constexpr int kBins = kSpectrumFrames / 2;
    const auto rowOf = [&](double power) {
        const double level = std::clamp(std::sqrt(power) / windowSum, 0.0, 1.0);
        const double depth = style_.rootScale
                                 ? 1.0 - std::sqrt(level)
                                 : std::log(std::max(level, kMinLevel)) / std::log(kMinLevel);
        return static_cast<int>(depth * height_) - 1;
    };
    const bool bars = style_.draw == Draw::Bar;
    if (!bars) {
        image_.fill(Qt::black);
    }
    for (int channel = 0; channel < 2; ++channel) {
        const QRgb colour = channel == 0 ? kLeft : kRight;
        std::vector<double>& strongest = columnPower_[static_cast<std::size_t>(channel)];
        // Bars of neighbouring bins overlap on one column: a column is filled once, up to the
        // strongest bin that reaches it, and only that bin's height is worked out.
        std::fill(strongest.begin(), strongest.end(), -1.0);
        int previousY = -1;
        for (int f = 0; f < kBins; ++f) {
            const std::complex<float> z = transform_->bin(static_cast<std::size_t>(f));
            const std::complex<float> mirror = std::conj(
                transform_->bin(static_cast<std::size_t>((kSpectrumFrames - f) % kSpectrumFrames)));
            const std::complex<float> x = channel == 0
                                              ? (z + mirror) * 0.5f
                                              : (z - mirror) * std::complex<float>(0.0f, -0.5f);
            const double power = double(x.real()) * x.real() + double(x.imag()) * x.imag();
            const double left = binLefts_[static_cast<std::size_t>(f)];
            const double right = binLefts_[static_cast<std::size_t>(f) + 1];
            const int x0 = static_cast<int>(left);
            if (bars) {
                for (int px = x0; px < right && px < width_; ++px) {
                    double& column = strongest[static_cast<std::size_t>(px)];
                    column = std::max(column, power);
                }
                continue;
            }
            const int y = rowOf(power);
            if (y < 0) {
                continue;
            }
            if (style_.draw == Draw::Line) {
                const int from = previousY < 0 ? y : previousY;
                for (int py = std::min(from, y); py <= std::max(from, y); ++py) {
                    add(x0, py, colour);
                }
                previousY = y;
            }
            for (int px = x0; px < right && px < width_; ++px) {
                add(px, y, colour);
            }
        }
        if (bars) {
            // The row each column's bar starts at (the height for none).
            std::vector<int>& tops = columnTop_[static_cast<std::size_t>(channel)];
            for (int px = 0; px < width_; ++px) {
                const double power = strongest[static_cast<std::size_t>(px)];
                tops[static_cast<std::size_t>(px)] =
                    power < 0 ? height_ : std::max(rowOf(power), 0);
            }
        }
    }
}

// Every pixel is written once, row by row: black, a channel's colour, or both added.
void SoundPicture::paintBars() {
    const QRgb both = brighter(kLeft, kRight);
    const QRgb colours[4] = {qRgb(0, 0, 0), kLeft, kRight, both};
    const int* leftTop = columnTop_[0].data();
    const int* rightTop = columnTop_[1].data();
    for (int py = 0; py < height_; ++py) {
        auto* line = reinterpret_cast<QRgb*>(image_.scanLine(py));
        for (int px = 0; px < width_; ++px) {
            line[px] = colours[int(py >= leftTop[px]) | (int(py >= rightTop[px]) << 1)];
        }
    }
}

void SoundPicture::drawWave(const std::vector<float>& stereo) {
    image_.fill(Qt::black);
    const std::size_t first = stereo.size() / 2 - static_cast<std::size_t>(width_ * kWaveStep);
    const int middle = height_ / 2;
    for (int channel = 0; channel < 2; ++channel) {
        const QRgb colour = channel == 0 ? kLeft : kRight;
        int previousY = -1;
        for (int x = 0; x < width_; ++x) {
            const float v =
                std::clamp(stereo[2 * (first + static_cast<std::size_t>(x * kWaveStep)) +
                                  static_cast<std::size_t>(channel)],
                           -1.0f, 1.0f);
            const int y =
                std::clamp(middle - static_cast<int>(std::lround(v * middle)), 0, height_ - 1);
            int from = y;
            int to = y;
            switch (style_.draw) {
                case Draw::Line:
                    from = std::min(y, middle);
                    to = std::max(y, middle);
                    break;
                case Draw::PointToPoint:
                    if (previousY >= 0) {
                        from = std::min(y, previousY);
                        to = std::max(y, previousY);
                    }
                    break;
                case Draw::CentredLine: {
                    const int reach = std::abs(y - middle);
                    from = middle - reach;
                    to = middle + reach;
                    break;
                }
                default:
                    break;
            }
            for (int py = from; py <= to; ++py) {
                add(x, py, colour);
            }
            previousY = y;
        }
    }
}

void SoundPicture::drawStereo(const std::vector<float>& stereo) {
    for (int y = 0; y < height_; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
        for (int x = 0; x < width_; ++x) {
            const QRgb p = line[x];
            line[x] = qRgb(std::max(0, qRed(p) - kFade[0]), std::max(0, qGreen(p) - kFade[1]),
                           std::max(0, qBlue(p) - kFade[2]));
        }
    }
    const std::size_t first = stereo.size() / 2 - kStereoFrames;
    const double halfWidth = (width_ - 1) / 2.0;
    const double halfHeight = (height_ - 1) / 2.0;
    for (std::size_t i = first; i < stereo.size() / 2; ++i) {
        const double left = std::clamp(double(stereo[2 * i]), -1.0, 1.0);
        const double right = std::clamp(double(stereo[2 * i + 1]), -1.0, 1.0);
        double x = 0;
        double y = 0;
        switch (style_.draw) {
            case Draw::LissajousXY:
                x = halfWidth * (1 + left);
                y = halfHeight * (1 - right);
                break;
            case Draw::Polar: {
                // A centred sound stands straight up from the bottom edge; sound on one side
                // leans to that side.
                double mid = (left + right) / 2;
                double side = (right - left) / 2;
                if (mid < 0) {
                    mid = -mid;
                    side = -side;
                }
                x = halfWidth * (1 + side);
                y = (height_ - 1) * (1 - mid);
                break;
            }
            default:
                // Turned by 45 degrees: a centred sound is a vertical line in the middle.
                x = halfWidth * (1 + (right - left) / 2);
                y = halfHeight * (1 - (left + right) / 2);
                break;
        }
        add(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), kStereoDot);
    }
}

}  // namespace platform
