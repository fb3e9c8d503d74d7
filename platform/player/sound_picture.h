#pragma once

#include "platform/player/play_state.h"

#include <QImage>

#include <array>
#include <memory>
#include <vector>

namespace platform {

// The picture a stream without video shows: drawn from the newest stereo samples into an image
// of the size it is shown at (16:9, 192 x 108 unless told), so painting it scales nothing.
// The left channel draws in red and the right in dark green, added where they meet (a centred
// sound shows orange); the stereo image draws in green dots that fade from frame to frame.
class SoundPicture {
  public:
    static constexpr int kWidth = 192;
    static constexpr int kHeight = 108;
    // The spectrum's window of samples: a power of two.
    static constexpr int kSpectrumFrames = 2048;
    // The wave's span: one sample a column at 1 in 23 of 44.1 kHz (a tenth of a second).
    static constexpr int kWaveStep = 23;

    explicit SoundPicture(VisualisationStyle style = {});
    ~SoundPicture();
    SoundPicture(SoundPicture&&) noexcept;
    SoundPicture& operator=(SoundPicture&&) noexcept;
    void setStyle(VisualisationStyle style);
    VisualisationStyle style() const { return style_; }
    // The picture's size in pixels (at least 2 x 2); the next draw starts afresh.
    void setSize(QSize size);
    // How many of the newest frames the next draw wants.
    int framesWanted() const;
    // Draws one picture from interleaved stereo samples in [-1, 1], oldest first; fewer than
    // wanted are taken as preceded by silence. False when the picture is the same as before.
    // A copy of image() taken before (the one on screen) is not written to.
    bool draw(const std::vector<float>& stereo);
    const QImage& image() const { return image_; }

  private:
    // Draws lines or dots, or for bars only works out where each column's bar starts.
    void drawSpectrum(const std::vector<float>& stereo);
    void drawWave(const std::vector<float>& stereo);
    void drawStereo(const std::vector<float>& stereo);
    void add(int x, int y, QRgb colour);
    void takeOtherBuffer();
    void paintBars();

    VisualisationStyle style_;
    QImage image_;
    // The picture before image_: pictures drawn afresh alternate between the two, so the one
    // on screen is never copied before it is drawn over.
    QImage previous_;
    int width_ = kWidth;
    int height_ = kHeight;
    std::vector<double> binLefts_;  // where each bin of the spectrum begins, and one past
    // Per channel: the strongest bin reaching each column, and the row its bar starts at.
    std::array<std::vector<double>, 2> columnPower_;
    std::array<std::vector<int>, 2> columnTop_;
    // The bars image_ shows; empty when it shows none.
    std::array<std::vector<int>, 2> shownTop_;
    std::vector<float> window_;
    // The spectrum's transform and its buffers (windowed samples: left real, right imaginary).
    struct Transform;
    std::unique_ptr<Transform> transform_;
};

}  // namespace platform
