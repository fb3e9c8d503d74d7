#pragma once

#include "common/AppFolders.h"
#include "recorder/EncoderWAV.h"
#include "recorder/RecordingSession.h"
#include "recorder/dsp/clsDraw.h"
#include "recorder/dsp/clsSmooth.h"

#include <QDateTime>
#include <QImage>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimer;

namespace platform {
class CaptureServer;
class MessageBoxes;
class SettingsStore;
}  // namespace platform

namespace recorder {

// A picture box of the live views: an image the displays draw into, shown as it is.
class LiveView final : public QWidget {
  public:
    LiveView(const QString& name, QSize size, QWidget* parent = nullptr);
    QImage& image() { return image_; }
    const QImage& image() const { return image_; }
    QColor background() const { return background_; }
    void setBackground(const QColor& colour);

    // A level bar is read by screen readers as a progress indicator holding the level shown.
    void makeLevelBar() { levelBar_ = true; }
    bool isLevelBar() const { return levelBar_; }
    // The level shown, from 0 (silence) to 1 (full scale).
    void setLevel(float level) { level_ = level; }
    float level() const { return level_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage image_;
    QColor background_;
    bool levelBar_ = false;
    float level_ = 0.0f;
};

// The advanced recorder's window over a RecordingSession (capture, effects, writer, converter run):
// it shows the session's levels, spectrum and waveform and tells the user how each recording
// ended; what needs no screen lives in RecordingSession and RecorderTexts.
class FrmRecorder : public QWidget {
    Q_OBJECT

  public:
    // The converter comes from the shipped folder; recordings go to the recordings folder.
    FrmRecorder(platform::MessageBoxes& boxes, const platform::SettingsStore& settings,
                const AppFolders& folders, std::unique_ptr<platform::CaptureServer> server,
                EncoderWAV::FormatChooser chooser,
                std::function<QDateTime()> clock = &QDateTime::currentDateTime,
                QWidget* parent = nullptr);
    ~FrmRecorder() override;

    // The load sequence: skin colours, the initial rate and channels, the device list with no
    // device chosen, the format text, a fresh output path and the display timer.
    void load();

    bool recording() const { return session_.recording(); }
    bool saving() const { return session_.saving(); }
    std::int64_t elapsedMs() const { return session_.elapsedMs(); }
    // The smoothed levels the bars showed last, 0 to 1.
    float shownLeftLevel() const { return shownLeft_; }
    float shownRightLevel() const { return shownRight_; }
    const clsDSP& dsp() const { return session_.dsp(); }
    const EncoderWAV& encoder() const { return session_.encoder(); }
    RecordingSession& session() { return session_; }

    QComboBox* cboDev() const { return cboDev_; }
    QComboBox* cboRecLine() const { return cboRecLine_; }
    QSlider* sldVol() const { return sldVol_; }
    QLabel* lblVolPer() const { return lblVolPer_; }
    QLabel* LblMsg() const { return LblMsg_; }
    QFrame* frmInp() const { return frmInp_; }
    QFrame* frmOut() const { return frmOut_; }
    QLineEdit* txtFile() const { return txtFile_; }
    QLineEdit* txtWAVFmt() const { return txtWAVFmt_; }
    QPushButton* cmdSelFmt() const { return cmdSelFmt_; }
    QComboBox* cboSamplerate() const { return cboSamplerate_; }
    QCheckBox* chkStereo() const { return chkStereo_; }
    QCheckBox* chkFX(int index) const { return chkFX_.at(static_cast<std::size_t>(index)); }
    LiveView* picAmpl() const { return picAmpl_; }
    LiveView* picFreq() const { return picFreq_; }
    LiveView* picVUL() const { return picVUL_; }
    LiveView* picVUR() const { return picVUR_; }
    QLabel* LblStatus() const { return LblStatus_; }
    QPushButton* cmdDo() const { return cmdDo_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildControls();
    void applySkin();
    void cboDev_Click(int index);
    void cboRecLine_Click(int index);
    void applySlider();
    void optionsChanged(bool rateChanged);
    void cmdSelFmt_Click();
    void chkFX_Click(int index);
    void cmdDo_Click();
    void startRecording();
    void recordingEnded(const RecordingOutcome& outcome);
    void saveEnded();
    void refreshDevices();
    void tmrVis_Timer();
    void drawLevel(LiveView* box, clsSmooth& smoother, int level, float* shown);
    int channels() const;
    void showWarning(const QString& text);

    platform::MessageBoxes& boxes_;
    const platform::SettingsStore& settings_;
    QString recordings_;
    std::function<QDateTime()> clock_;

    clsSmooth smoothLeft_;
    clsSmooth smoothRight_;
    RecordingSession session_;
    clsDraw draw_;

    // The sources' names in the order of cboDev.
    QStringList deviceNames_;
    bool loaded_ = false;
    // Told when the save of the recording that had them ends.
    bool writeErrorOfSave_ = false;
    bool silentOfSave_ = false;
    bool closing_ = false;
    bool outlineIsSet_ = false;
    float shownLeft_ = 0;
    float shownRight_ = 0;

    QFrame* frmInp_ = nullptr;
    QComboBox* cboDev_ = nullptr;
    QComboBox* cboRecLine_ = nullptr;
    QSlider* sldVol_ = nullptr;
    QLabel* lblVolPer_ = nullptr;
    QLabel* LblMsg_ = nullptr;
    QFrame* frmOut_ = nullptr;
    QFrame* picOutXP_ = nullptr;
    QLineEdit* txtFile_ = nullptr;
    QLineEdit* txtWAVFmt_ = nullptr;
    QPushButton* cmdSelFmt_ = nullptr;
    QComboBox* cboSamplerate_ = nullptr;
    QCheckBox* chkStereo_ = nullptr;
    QFrame* frmEffects_ = nullptr;
    std::array<QCheckBox*, 4> chkFX_{};
    LiveView* picAmpl_ = nullptr;
    LiveView* picFreq_ = nullptr;
    LiveView* picVUL_ = nullptr;
    LiveView* picVUR_ = nullptr;
    QLabel* LblStatus_ = nullptr;
    QPushButton* cmdDo_ = nullptr;
    QTimer* tmrVis_ = nullptr;
};

}  // namespace recorder
