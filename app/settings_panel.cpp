#include "app/settings_panel.h"

#include "app/controls.h"
#include "app/record_source_option.h"
#include "platform/registry/registry.h"
#include "platform/registry/settings_store.h"
#include "platform/ui/error.h"
#include "platform/ui/message_box.h"
#include "platform/ui/report_error.h"
#include "skins/builtin_skin.h"
#include "skins/picture_box.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QListWidget>
#include <QRadioButton>
#include <QTimer>

#include <utility>

namespace app {

namespace {

const QString kApp = QStringLiteral("Zorvita");

// How often OK tries again while another program holds the store: its changes take milliseconds.
constexpr int kRetryMs = 50;

const std::array<const char*, 8> kSampleRates = {"11025", "12000", "16000", "22050",
                                                 "24000", "32000", "44100", "48000"};

}  // namespace

SettingsPanel::SettingsPanel(QWidget* window, platform::MessageBoxes& boxes,
                             platform::SettingsStore& settings, Actions actions)
    : boxes_(boxes), settings_(settings), actions_(std::move(actions)) {
    PicSettingsBox_ = designPictureBox(window, "PicSettingsBox");
    QWidget* box = PicSettingsBox_;

    LblRecSetting_ =
        designLabel(box, "LblRecSetting", QStringLiteral("Recording Settings"), {14, 12, 200, 16});
    LblRecSetting_->setFont(designFont(9, true));
    LblRecMsg_ = designLabel(box, "LblRecMsg",
                             QStringLiteral("Please Select the Recording Rate. Higher Rate = "
                                            "Better Quality but Larger will be your MP3 file "
                                            "size."),
                             {14, 32, 200, 44});
    LblRecMsg_->setWordWrap(true);
    LblRecMsg_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // The rates form a grid of three rows: 11025 12000 16000 / 22050 24000 32000 / 44100 48000.
    sampleRateGroup_ = new QButtonGroup(box);
    sampleRateGroup_->setExclusive(true);
    for (int i = 0; i < 8; ++i) {
        auto* option = new QRadioButton(QString::fromLatin1(kSampleRates.at(i)), box);
        option->setObjectName(QStringLiteral("OptSampleRate%1").arg(i));
        option->setGeometry(14 + (i % 3) * 66, 80 + (i / 3) * 19, 64, 19);
        sampleRateGroup_->addButton(option, i);
        OptSampleRate_.at(i) = option;
    }

    ChkNews_ = new QCheckBox(box);
    ChkNews_->setObjectName(QStringLiteral("ChkNews"));
    ChkNews_->setGeometry(14, 164, 18, 18);
    LblShowNews_ = designLabel(box, "LblShowNews", QStringLiteral("Show Indian News Headlines"),
                               {34, 164, 190, 18});
    recordSource_ = std::make_unique<RecordSourceOption>(box, QPoint(14, 142), settings_);
    LblManageStations_ = designLabel(box, "LblManageStations",
                                     QStringLiteral("< Manage the stations >"), {14, 186, 190, 18});
    LblManageStations_->setCursor(Qt::PointingHandCursor);

    LblSkinHead_ =
        designLabel(box, "LblSkinHead", QStringLiteral("Player Skin"), {232, 12, 178, 16});
    LblSkinHead_->setFont(designFont(9, true));
    LstSkins_ = designListBox(box, "LstSkins");
    LstSkins_->setGeometry(232, 32, 178, 100);
    LstSkins_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    LbldownloadSkins_ = designLabel(box, "LbldownloadSkins",
                                    QStringLiteral("< Download more skins >"), {232, 138, 178, 18});
    LbldownloadSkins_->setCursor(Qt::PointingHandCursor);

    PicOK_ = designPictureBox(box, "PicOK");
    PicOKRoll_ = designRolloverTwin(box, "PicOKRoll");

    retry_ = new QTimer(box);
    retry_->setSingleShot(true);
    retry_->setInterval(kRetryMs);
    QObject::connect(retry_, &QTimer::timeout, box, [this] { saveChoices(); });

    QObject::connect(PicOK_, &skins::PictureBox::Click, box, [this] { PicOK_Click(); });
    QObject::connect(LblShowNews_, &ClickLabel::Click, box, [this] { LblShowNews_Click(); });
}

SettingsPanel::~SettingsPanel() = default;

void SettingsPanel::PicSettings_Click() {
    platform::trapErrors(boxes_, [this] {
        actions_.unhookHover();
        PicSettingsBox_->setVisible(!PicSettingsBox_->isVisible());
    });
}

void SettingsPanel::PicOK_Click() {
    using platform::ignoreErrors;
    ignoreErrors([this] { actions_.unhookHover(); });
    ignoreErrors([] { platform::doEvents(); });
    ignoreErrors([this] { PicSettingsBox_->hide(); });
    ignoreErrors([this] {
        for (int i = 0; i < OptSampleRateCount(); ++i) {
            if (OptSampleRate_.at(i)->isChecked()) {
                actions_.setRecordRate(i, OptSampleRate_.at(i)->text());
            }
        }
    });
    const auto selectedSkin = [this] {
        const QListWidgetItem* item = LstSkins_->currentItem();
        return item != nullptr && item->isSelected() ? item->text() : QString();
    };
    // Every value of the panel is one change of the store: another program holding the store
    // makes OK wait once, and a failure is reported once. Settings that were not saved must not
    // pass for saved. A later OK replaces choices still waiting for the store.
    unsaved_ = {{QStringLiteral("Record"), QStringLiteral("SettingID"),
                 QString::number(actions_.recordRateIndex()).trimmed()},
                {QStringLiteral("Record"), QStringLiteral("SettingValue"),
                 actions_.recordSampleRate().trimmed()},
                recordSource_->Setting(),
                {QStringLiteral("News"), QStringLiteral("Show"),
                 ChkNews_->isChecked() ? QStringLiteral("1") : QStringLiteral("0")},
                {QStringLiteral("Skin"), QStringLiteral("Current"), selectedSkin()}};
    chosenSkin_ = selectedSkin();
    ignoreErrors([this] {
        if (ChkNews_->isChecked()) {
            actions_.showHeadlines();
            actions_.fetchHeadlines();
        } else {
            actions_.noHeadlines();
        }
    });
    savingUntil_ = QDeadlineTimer(platform::Registry::kLockWaitMs);
    retry_->stop();
    saveChoices();
    ignoreErrors([] { platform::doEvents(); });
}

// The wait for a busy store is not spent on the window's thread, which would leave the window
// unpainted and deaf for the whole wait.
void SettingsPanel::saveChoices() {
    try {
        settings_.SaveSettingsNow(kApp, unsaved_);
    } catch (const platform::Error& e) {
        if (e.number() == platform::kErrSettingsBusy && !savingUntil_.hasExpired()) {
            retry_->start();
            return;
        }
        unsaved_.clear();
        // A skin that was not stored is not loaded either: the reload would meet the same busy
        // store and report it a second time.
        platform::ReportError(boxes_, e.description());
        return;
    }
    unsaved_.clear();
    platform::ignoreErrors([&] {
        // A blank skin name is the built-in skin, so choosing "Spider Man" while no skin was
        // ever chosen keeps the window (and the station playing) as it is.
        const auto effective = [](const QString& name) {
            const QString trimmed = name.trimmed();
            return trimmed.isEmpty() ? skins::kBuiltinSkinName : trimmed;
        };
        if (!chosenSkin_.isEmpty() &&
            effective(chosenSkin_)
                    .compare(effective(actions_.currentSkinName()), Qt::CaseInsensitive) != 0) {
            actions_.reload();
        }
    });
}

// The caption toggles its check box; nothing is saved until OK.
void SettingsPanel::LblShowNews_Click() {
    platform::ignoreErrors([this] { ChkNews_->setChecked(!ChkNews_->isChecked()); });
}

void SettingsPanel::LoadRecordRate() {
    QString settingId;
    QString settingValue;
    platform::ignoreErrors([&] {
        settingId =
            settings_.GetSetting(kApp, QStringLiteral("Record"), QStringLiteral("SettingID"));
    });
    platform::ignoreErrors([&] {
        settingValue =
            settings_.GetSetting(kApp, QStringLiteral("Record"), QStringLiteral("SettingValue"));
    });
    platform::trapErrors(boxes_, [&] {
        int index = 7;
        QString rate = QStringLiteral("48000");
        if (!settingId.trimmed().isEmpty() && !settingValue.trimmed().isEmpty()) {
            bool ok = false;
            index = settingId.trimmed().toInt(&ok);
            if (!ok) {
                throw platform::Error(13, platform::programName(), QStringLiteral("Type mismatch"));
            }
            rate = settingValue.trimmed();
        }
        actions_.setRecordRate(index, rate);
        if (index < 0 || index >= OptSampleRateCount()) {
            throw platform::Error(
                340, platform::programName(),
                QStringLiteral("Control array element '%1' doesn't exist").arg(index));
        }
        OptSampleRate_.at(index)->setChecked(true);
    });
}

}  // namespace app
