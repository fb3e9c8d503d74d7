#include "recorder/FrmRecorder.h"

#include "platform/audio/capture_server.h"
#include "platform/registry/settings_store.h"
#include "platform/ui/message_box.h"
#include "platform/ui/report_error.h"
#include "recorder/RecorderTexts.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace recorder {

namespace {

const QString kStart = QStringLiteral("Start Recording");
const QString kStop = QStringLiteral("Stop Recording");
const QString kBadRate = QStringLiteral("The sample rate must be a number from 1 to 96000!");
// Closing the window waits this long at most for the last conversion.
constexpr int kCloseWaitMs = 600000;
const QColor kBuiltInBox(103, 80, 56);
const QColor kBuiltInText(222, 206, 140);
// Light text needs a dark window behind it; the skin's back colour replaces this one.
const QColor kBuiltInWindow(64, 48, 32);

std::uint32_t colourNumber(const QColor& c) {
    return static_cast<std::uint32_t>(c.red()) | static_cast<std::uint32_t>(c.green()) << 8 |
           static_cast<std::uint32_t>(c.blue()) << 16;
}

void setBack(QWidget* w, const QColor& colour) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    p.setColor(QPalette::Base, colour);
    p.setColor(QPalette::Button, colour);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

void setFore(QWidget* w, const QColor& colour) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::Text, colour);
    p.setColor(QPalette::ButtonText, colour);
    w->setPalette(p);
}

template <class W>
W* named(W* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}

QLabel* label(const char* name, const QString& text) {
    return named(new QLabel(text), name);
}

QLabel* heading(const char* name, const QString& text) {
    QLabel* l = label(name, text);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// Level bars are progress indicators from 0 to 100 percent; the other views are pictures.
class LiveViewAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
  public:
    explicit LiveViewAccessible(LiveView* view)
        : QAccessibleWidget(view,
                            view->isLevelBar() ? QAccessible::ProgressBar : QAccessible::Graphic) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface && view()->isLevelBar()) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QVariant currentValue() const override {
        return qRound(std::clamp(view()->level(), 0.0f, 1.0f) * 100.0f);
    }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

  private:
    LiveView* view() const { return static_cast<LiveView*>(widget()); }
};

QAccessibleInterface* liveViewFactory(const QString&, QObject* object) {
    if (auto* view = dynamic_cast<LiveView*>(object)) {
        return new LiveViewAccessible(view);
    }
    return nullptr;
}

// A caption names the control beside it, for screen readers too. An editable box is read through
// its text field, which takes the name as well.
void labelWith(QLabel* caption, QWidget* control) {
    caption->setBuddy(control);
    const QString name = caption->text().remove(QLatin1Char(':'));
    control->setAccessibleName(name);
    if (auto* box = qobject_cast<QComboBox*>(control);
        box != nullptr && box->lineEdit() != nullptr) {
        box->lineEdit()->setAccessibleName(name);
    }
}

}  // namespace

LiveView::LiveView(const QString& name, QSize size, QWidget* parent)
    : QWidget(parent), image_(size, QImage::Format_RGB32), background_(kBuiltInBox) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(liveViewFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(name);
    setFixedSize(size);
    image_.fill(background_);
}

void LiveView::setBackground(const QColor& colour) {
    background_ = colour;
    image_.fill(colour);
    update();
}

void LiveView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, image_);
}

FrmRecorder::FrmRecorder(platform::MessageBoxes& boxes, const platform::SettingsStore& settings,
                         const AppFolders& folders, std::unique_ptr<platform::CaptureServer> server,
                         EncoderWAV::FormatChooser chooser, std::function<QDateTime()> clock,
                         QWidget* parent)
    : QWidget(parent),
      boxes_(boxes),
      settings_(settings),
      recordings_(folders.recordings),
      clock_(std::move(clock)),
      session_(std::move(server), std::move(chooser), folders.shipped) {
    setObjectName(QStringLiteral("FrmRecorder"));
    setWindowTitle(kWindowTitle);
    buildControls();

    connect(cboDev_, &QComboBox::activated, this, &FrmRecorder::cboDev_Click);
    connect(cboRecLine_, &QComboBox::activated, this, &FrmRecorder::cboRecLine_Click);
    // Dragging, the keyboard and clicks on the track all change the volume.
    connect(sldVol_, &QSlider::valueChanged, this, &FrmRecorder::applySlider);
    connect(cboSamplerate_, &QComboBox::activated, this, [this] {
        if (loaded_) {
            optionsChanged(true);
        }
    });
    connect(chkStereo_, &QCheckBox::clicked, this, [this] {
        if (loaded_) {
            optionsChanged(false);
        }
    });
    connect(cmdSelFmt_, &QPushButton::clicked, this, &FrmRecorder::cmdSelFmt_Click);
    for (int i = 0; i < 4; ++i) {
        connect(chkFX(i), &QCheckBox::clicked, this, [this, i] { chkFX_Click(i); });
    }
    connect(cmdDo_, &QPushButton::clicked, this, &FrmRecorder::cmdDo_Click);
    connect(&session_, &RecordingSession::ended, this, &FrmRecorder::recordingEnded);
    connect(&session_.capture(), &WaveInRecorder::DevicesChanged, this,
            &FrmRecorder::refreshDevices);
    connect(&session_, &RecordingSession::saved, this, [this](const QString& mp3Path) {
        saveEnded();
        if (silentOfSave_) {
            showWarning(kSilentSaved + QStringLiteral("\r\n\r\n") + mp3Path);
        } else {
            boxes_.show(QStringLiteral("Successfully saved the MP3 File at the below location.") +
                            QStringLiteral("\r\n\r\n") + mp3Path,
                        platform::MsgInformation, QStringLiteral("Success"));
        }
        if (writeErrorOfSave_) {
            writeErrorOfSave_ = false;
            showWarning(QStringLiteral("Write error (no disk space left?)!"));
        }
    });
    connect(&session_, &RecordingSession::saveFailed, this, [this](const QString& message) {
        saveEnded();
        showWarning(message);
        if (writeErrorOfSave_) {
            writeErrorOfSave_ = false;
            showWarning(QStringLiteral("Write error (no disk space left?)!"));
        }
    });
    tmrVis_ = new QTimer(this);
    tmrVis_->setInterval(25);
    connect(tmrVis_, &QTimer::timeout, this, &FrmRecorder::tmrVis_Timer);
}

FrmRecorder::~FrmRecorder() = default;

void FrmRecorder::buildControls() {
    frmInp_ = named(new QFrame, "frmInp");
    cboDev_ = named(new QComboBox, "cboDev");
    cboDev_->setMinimumWidth(300);
    cboRecLine_ = named(new QComboBox, "cboRecLine");
    sldVol_ = named(new QSlider(Qt::Horizontal), "sldVol");
    sldVol_->setRange(0, kSliderMax);
    sldVol_->setSingleStep(kSliderMax / 100);
    sldVol_->setPageStep(kSliderMax / 10);
    lblVolPer_ = label("lblVolPer", QStringLiteral("0%"));
    lblVolPer_->setMinimumWidth(40);
    LblMsg_ = label("LblMsg", QStringLiteral("Please select the proper Line or else you will get a "
                                             "blank MP3 file. To get Good Quality Keep volume to "
                                             "20% & use Stereo File Format."));
    LblMsg_->setWordWrap(true);
    auto* inp = new QGridLayout(frmInp_);
    QLabel* lblDev = label("lblDev", QStringLiteral("Device:"));
    QLabel* lblLine = label("lblLine", QStringLiteral("Line:"));
    QLabel* lblVol = label("lblVol", QStringLiteral("Volume:"));
    labelWith(lblDev, cboDev_);
    labelWith(lblLine, cboRecLine_);
    labelWith(lblVol, sldVol_);
    inp->addWidget(lblDev, 0, 0);
    inp->addWidget(cboDev_, 0, 1, 1, 2);
    inp->addWidget(lblLine, 1, 0);
    inp->addWidget(cboRecLine_, 1, 1, 1, 2);
    inp->addWidget(lblVol, 2, 0);
    inp->addWidget(sldVol_, 2, 1);
    inp->addWidget(lblVolPer_, 2, 2);
    inp->addWidget(LblMsg_, 3, 0, 1, 3);

    frmOut_ = named(new QFrame, "frmOut");
    picOutXP_ = named(new QFrame, "picOutXP");
    txtFile_ = named(new QLineEdit, "txtFile");
    txtWAVFmt_ = named(new QLineEdit, "txtWAVFmt");
    txtWAVFmt_->setReadOnly(true);
    cmdSelFmt_ = named(new QPushButton(QStringLiteral("...")), "cmdSelFmt");
    cmdSelFmt_->setFixedWidth(32);
    cboSamplerate_ = named(new QComboBox, "cboSamplerate");
    cboSamplerate_->setEditable(true);
    cboSamplerate_->setInsertPolicy(QComboBox::NoInsert);
    cboSamplerate_->addItems(sampleRates());
    // Typing completes nothing: "1" must not become "16000".
    cboSamplerate_->setCompleter(nullptr);
    // With the focus in the box the keys reach the combo box, which hands them to its line edit
    // without the line edit's filters: both are watched.
    cboSamplerate_->installEventFilter(this);
    cboSamplerate_->lineEdit()->installEventFilter(this);
    chkStereo_ = named(new QCheckBox(QStringLiteral("Stereo")), "chkStereo");
    cmdSelFmt_->setAccessibleName(QStringLiteral("Choose File Format"));
    auto* out = new QGridLayout(picOutXP_);
    QLabel* lblLocation = label("LblLocation", QStringLiteral("Location:"));
    QLabel* lblWAVFmt = label("lblWAVFmt", QStringLiteral("File Format:"));
    QLabel* lblSamplerate = label("lblSamplerate", QStringLiteral("Sample Rate:"));
    labelWith(lblLocation, txtFile_);
    labelWith(lblWAVFmt, txtWAVFmt_);
    labelWith(lblSamplerate, cboSamplerate_);
    out->addWidget(lblLocation, 0, 0);
    out->addWidget(txtFile_, 0, 1, 1, 3);
    out->addWidget(lblWAVFmt, 1, 0);
    out->addWidget(txtWAVFmt_, 1, 1, 1, 2);
    out->addWidget(cmdSelFmt_, 1, 3);
    out->addWidget(lblSamplerate, 2, 0);
    out->addWidget(cboSamplerate_, 2, 1);
    out->addWidget(chkStereo_, 2, 2, 1, 2);
    auto* outFrame = new QVBoxLayout(frmOut_);
    outFrame->setContentsMargins(0, 0, 0, 0);
    outFrame->addWidget(picOutXP_);

    frmEffects_ = named(new QFrame, "frmEffects");
    auto* fx = new QHBoxLayout(frmEffects_);
    const char* fxNames[] = {"Echo", "Phase Shift", "Amplifier", "Equalizer"};
    for (int i = 0; i < 4; ++i) {
        auto* box = new QCheckBox(QLatin1String(fxNames[i]));
        box->setObjectName(QStringLiteral("chkFX(%1)").arg(i));
        chkFX_[static_cast<std::size_t>(i)] = box;
        fx->addWidget(box);
    }

    picAmpl_ = new LiveView(QStringLiteral("picAmpl"), QSize(300, 90));
    picFreq_ = new LiveView(QStringLiteral("picFreq"), QSize(96, 90));
    picVUL_ = new LiveView(QStringLiteral("picVUL"), QSize(300, 12));
    picVUR_ = new LiveView(QStringLiteral("picVUR"), QSize(300, 12));
    picAmpl_->setAccessibleName(QStringLiteral("Waveform"));
    picFreq_->setAccessibleName(QStringLiteral("Spectrum"));
    picVUL_->makeLevelBar();
    picVUR_->makeLevelBar();
    QLabel* lblVUchL = label("lblVUchL", QStringLiteral("Left Channel"));
    QLabel* lblVUchR = label("lblVUchR", QStringLiteral("Right Channel"));
    labelWith(lblVUchL, picVUL_);
    labelWith(lblVUchR, picVUR_);
    auto* views = new QGridLayout;
    views->addWidget(picAmpl_, 0, 0, 1, 2);
    views->addWidget(picFreq_, 0, 2);
    views->addWidget(lblVUchL, 1, 0);
    views->addWidget(picVUL_, 1, 1, 1, 2);
    views->addWidget(lblVUchR, 2, 0);
    views->addWidget(picVUR_, 2, 1, 1, 2);

    LblStatus_ = label("LblStatus", kIdleStatus);
    cmdDo_ = named(new QPushButton(kStart), "cmdDo");
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(LblStatus_, 1);
    bottom->addWidget(cmdDo_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading("LblInputSound", QStringLiteral("Input Sound")));
    layout->addWidget(frmInp_);
    layout->addWidget(heading("LblOutputFile", QStringLiteral("Output File")));
    layout->addWidget(frmOut_);
    layout->addWidget(heading("LblEffects", QStringLiteral("Effects/Filters")));
    layout->addWidget(frmEffects_);
    layout->addLayout(views);
    layout->addLayout(bottom);
}

void FrmRecorder::load() {
    applySkin();
    smoothLeft_.SmoothNew(3);
    smoothRight_.SmoothNew(3);
    cboSamplerate_->setCurrentText(QStringLiteral("44100"));
    chkStereo_->setChecked(true);
    loaded_ = true;
    txtWAVFmt_->setText(encoder().FormatTag() + QStringLiteral(" - ") + encoder().FormatID());
    {
        const QSignalBlocker block(cboDev_);
        cboDev_->clear();
        deviceNames_ = session_.capture().DeviceNames();
        for (int i = 0; i < deviceNames_.size(); ++i) {
            cboDev_->addItem(session_.capture().DeviceName(i));
        }
        // The user chooses the device; nothing is taken for granted.
        cboDev_->setCurrentIndex(-1);
    }
    session_.dsp().setSamplerate(44100);
    session_.dsp().setChannels(2);
    txtFile_->setText(freshOutputPath(recordings_, clock_()));
    tmrVis_->start();
}

void FrmRecorder::applySkin() {
    for (QWidget* w : std::initializer_list<QWidget*>{cboDev_, cboRecLine_, cboSamplerate_,
                                                      txtFile_, txtWAVFmt_}) {
        setBack(w, kBuiltInBox);
        setFore(w, kBuiltInText);
    }
    for (LiveView* v : {picAmpl_, picFreq_, picVUL_, picVUR_}) {
        v->setBackground(kBuiltInBox);
    }
    for (QWidget* w :
         std::initializer_list<QWidget*>{this, picOutXP_, frmInp_, frmOut_, frmEffects_}) {
        setBack(w, kBuiltInWindow);
    }
    for (QLabel* l : findChildren<QLabel*>()) {
        setFore(l, kBuiltInText);
    }
    for (QCheckBox* c : findChildren<QCheckBox*>()) {
        setFore(c, kBuiltInText);
    }

    // The waveform's outline is the stored colour whatever the skin; without a usable one it is
    // drawn in the box's own colour, so the trace still shows.
    const std::optional<QColor> outline = colourFromSetting(settings_.GetSetting(
        QStringLiteral("Zorvita"), QStringLiteral("Skin"), QStringLiteral("ComboBackColor")));

    const std::optional<SkinColours> skin = readSkinColours(settings_);
    if (skin) {
        if (skin->back) {
            for (QWidget* w : std::initializer_list<QWidget*>{this, picOutXP_, frmInp_, frmOut_,
                                                              frmEffects_, chkStereo_}) {
                setBack(w, *skin->back);
            }
            for (QCheckBox* c : chkFX_) {
                setBack(c, *skin->back);
            }
        }
        if (skin->comboBack) {
            for (QWidget* w : std::initializer_list<QWidget*>{cboDev_, cboRecLine_, cboSamplerate_,
                                                              txtFile_, txtWAVFmt_}) {
                setBack(w, *skin->comboBack);
            }
            for (LiveView* v : {picAmpl_, picFreq_, picVUL_, picVUR_}) {
                v->setBackground(*skin->comboBack);
            }
        }
        if (skin->fore) {
            for (QWidget* w : std::initializer_list<QWidget*>{cboDev_, cboRecLine_, cboSamplerate_,
                                                              txtFile_, txtWAVFmt_, chkStereo_}) {
                setFore(w, *skin->fore);
            }
            for (QCheckBox* c : chkFX_) {
                setFore(c, *skin->fore);
            }
            for (QLabel* l : findChildren<QLabel*>()) {
                setFore(l, *skin->fore);
            }
        }
    }
    draw_.setComboBackColor(colourNumber(outline ? *outline : picAmpl_->background()));
}

bool FrmRecorder::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == cboSamplerate_ || watched == cboSamplerate_->lineEdit()) &&
        event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QLineEdit* edit = cboSamplerate_->lineEdit();
        if (!rateKeyAccepted(edit->text(), static_cast<int>(edit->selectedText().size()),
                             key->key(), key->text())) {
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FrmRecorder::cboDev_Click(int index) {
    WaveInRecorder& capture = session_.capture();
    {
        const QSignalBlocker block(cboRecLine_);
        cboRecLine_->clear();
    }
    // By name: the entry the user saw, never whichever source now has its position.
    if (index < 0 || index >= deviceNames_.size() ||
        !capture.SelectDeviceByName(deviceNames_[index])) {
        capture.DeselectDevice();
        showWarning(QStringLiteral("Couldn't select device!"));
        refreshDevices();
        return;
    }
    {
        const QSignalBlocker block(cboRecLine_);
        const int count = capture.MixerLineCount();
        for (int i = 0; i < count; ++i) {
            cboRecLine_->addItem(capture.MixerLineName(i));
        }
        cboRecLine_->setCurrentIndex(capture.SelectedMixerLine());
    }
    if (cboRecLine_->currentIndex() >= 0) {
        cboRecLine_Click(cboRecLine_->currentIndex());
    }
}

void FrmRecorder::cboRecLine_Click(int index) {
    WaveInRecorder& capture = session_.capture();
    if (!capture.SelectMixerLine(index)) {
        showWarning(QStringLiteral("Couldn't select mixer line!"));
    }
    {
        const QSignalBlocker block(sldVol_);
        sldVol_->setValue(sliderFromVolume(capture.MixerLineVolume()));
    }
    // Only showing it: a source set above the slider's top keeps its volume until the user moves
    // the slider.
    lblVolPer_->setText(volumePercent(sldVol_->value()));
}

void FrmRecorder::refreshDevices() {
    if (!loaded_) {
        return;
    }
    WaveInRecorder& capture = session_.capture();
    const QStringList names = capture.DeviceNames();
    QStringList descriptions;
    for (int i = 0; i < names.size(); ++i) {
        descriptions.append(capture.DeviceName(i));
    }
    QStringList shown;
    for (int i = 0; i < cboDev_->count(); ++i) {
        shown.append(cboDev_->itemText(i));
    }
    if (names == deviceNames_ && descriptions == shown) {
        return;
    }
    const QString chosen =
        cboDev_->currentIndex() >= 0 && cboDev_->currentIndex() < deviceNames_.size()
            ? deviceNames_[cboDev_->currentIndex()]
            : QString();
    deviceNames_ = names;
    const QSignalBlocker block(cboDev_);
    cboDev_->clear();
    cboDev_->addItems(descriptions);
    const int still = chosen.isEmpty() ? -1 : static_cast<int>(names.indexOf(chosen));
    cboDev_->setCurrentIndex(still);
    if (still < 0 && !chosen.isEmpty() && !session_.recording()) {
        // The chosen source went away: nothing is chosen until the user chooses again.
        capture.DeselectDevice();
        const QSignalBlocker lines(cboRecLine_);
        cboRecLine_->clear();
    }
}

void FrmRecorder::applySlider() {
    session_.capture().SetMixerLineVolume(volumeFromSlider(sldVol_->value()));
    lblVolPer_->setText(volumePercent(sldVol_->value()));
}

int FrmRecorder::channels() const {
    return chkStereo_->isChecked() ? 2 : 1;
}

void FrmRecorder::optionsChanged(bool rateChanged) {
    cmdSelFmt_Click();
    if (rateChanged) {
        const int rate = recordingRate(cboSamplerate_->currentText());
        if (rate > 0) {
            session_.dsp().setSamplerate(rate);
        }
    } else {
        session_.dsp().setChannels(channels());
    }
}

void FrmRecorder::cmdSelFmt_Click() {
    const int rate = recordingRate(cboSamplerate_->currentText());
    if (rate == 0) {
        showWarning(kBadRate);
        return;
    }
    session_.encoder().SelectFormat(rate, channels(), this, kFormatDialogTitle);
    txtWAVFmt_->setText(encoder().FormatTag() + QStringLiteral(" - ") + encoder().FormatID());
}

void FrmRecorder::chkFX_Click(int index) {
    const std::int32_t bit = 1 << index;
    const std::int32_t mask = session_.dsp().EffectsUsed();
    session_.dsp().setEffectsUsed(chkFX(index)->isChecked() ? (mask | bit) : (mask & ~bit));
}

void FrmRecorder::cmdDo_Click() {
    if (session_.recording()) {
        session_.stop();
    } else if (!session_.saving()) {
        startRecording();
    }
}

void FrmRecorder::startRecording() {
    txtFile_->setText(freshOutputPath(recordings_, clock_()));
    if (cboDev_->currentIndex() < 0) {
        showWarning(QStringLiteral("No device selected!"));
        return;
    }
    const int rate = recordingRate(cboSamplerate_->currentText());
    if (rate == 0) {
        showWarning(kBadRate);
        return;
    }
    const QString mp3Path = txtFile_->text().trimmed();
    switch (session_.start(rate, channels(), intermediatePath(txtFile_->text()), mp3Path)) {
        case RecordingSession::StartResult::Started:
            break;
        case RecordingSession::StartResult::NoDevice:
            showWarning(QStringLiteral("No device selected!"));
            refreshDevices();
            return;
        case RecordingSession::StartResult::EncoderInitFailed:
            showWarning(QStringLiteral("Could not init the encoder!"));
            return;
        case RecordingSession::StartResult::CaptureFailed:
            std::fprintf(stderr, "Encoder: could not start recording: %s\n",
                         session_.lastError().toLocal8Bit().constData());
            showWarning(QStringLiteral("Could not start recording!"));
            return;
    }
    cmdDo_->setText(kStop);
    frmOut_->setEnabled(false);
    frmInp_->setEnabled(false);
}

void FrmRecorder::recordingEnded(const RecordingOutcome& outcome) {
    cmdDo_->setText(kStart);
    frmOut_->setEnabled(true);
    frmInp_->setEnabled(true);
    if (outcome.converting) {
        // The write error and the silence belong to this recording: told when its save ends.
        writeErrorOfSave_ = outcome.writeError;
        silentOfSave_ = outcome.silent;
        cmdDo_->setEnabled(false);
        LblStatus_->setText(kSavingStatus);
    } else {
        LblStatus_->setText(kIdleStatus);
    }
    const QString kept = outcome.converting ? QStringLiteral("\r\n\r\n") + kKeptSoFar : QString();
    switch (outcome.end) {
        case RecordingEnd::Stopped:
        case RecordingEnd::WriteFailed:
            break;
        case RecordingEnd::EncoderFailed:
            showWarning(kWriterRefused.arg(outcome.encoderResult) + kept);
            break;
        case RecordingEnd::CaptureLost:
            showWarning(kCaptureLost + kept);
            break;
        case RecordingEnd::SourceGone:
            showWarning(kSourceGone.arg(outcome.device) + kept);
            refreshDevices();
            break;
    }
    if (!outcome.converting) {
        showWarning(kNothingRecorded);
        if (outcome.writeError) {
            showWarning(QStringLiteral("Write error (no disk space left?)!"));
        }
    }
}

void FrmRecorder::saveEnded() {
    cmdDo_->setEnabled(true);
    LblStatus_->setText(kIdleStatus);
}

void FrmRecorder::tmrVis_Timer() {
    if (!session_.recording()) {
        if (!session_.saving()) {
            LblStatus_->setText(kIdleStatus);
        }
        return;
    }
    platform::ignoreErrors([this] {
        QPainter p(&picAmpl_->image());
        const std::uint32_t back = colourNumber(picAmpl_->background());
        PicBox box{p, back, back};
        draw_.DrawAmplitudes(session_.samples(), box);
    });
    picAmpl_->update();
    platform::ignoreErrors([this] {
        QPainter p(&picFreq_->image());
        const std::uint32_t back = colourNumber(picFreq_->background());
        PicBox box{p, back, back};
        draw_.DrawFrequencies(session_.samples(), box);
    });
    picFreq_->update();
    const ChannelLevels levels = channelLevels(session_.samples(), chkStereo_->isChecked());
    drawLevel(picVUL_, smoothLeft_, levels.left, &shownLeft_);
    drawLevel(picVUR_, smoothRight_, levels.right, &shownRight_);
    const qint64 fileBytes = QFileInfo(session_.recordingPath()).size();
    LblStatus_->setText(
        recordingStatus(fileBytes, cboSamplerate_->currentText(), session_.elapsedMs()));
}

void FrmRecorder::drawLevel(LiveView* box, clsSmooth& smoother, int level, float* shown) {
    smoother.SmoothAdd(static_cast<float>(level));
    *shown = smoother.SmoothGetMax() / 32768.0f;
    {
        QPainter p(&box->image());
        const std::uint32_t back = colourNumber(box->background());
        PicBox pic{p, back, back};
        clsDraw::DrawLevel(pic, *shown);
    }
    box->setLevel(*shown);
    box->update();
}

void FrmRecorder::showWarning(const QString& text) {
    boxes_.show(text, platform::MsgExclamation, kBoxCaption);
}

void FrmRecorder::closeEvent(QCloseEvent* event) {
    if (closing_) {
        // Already closing: the recording is being saved.
        event->ignore();
        return;
    }
    closing_ = true;
    session_.finish(kCloseWaitMs);
    tmrVis_->stop();
    closing_ = false;
    event->accept();
}

}  // namespace recorder
