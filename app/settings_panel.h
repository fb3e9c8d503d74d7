#pragma once

#include "platform/registry/settings_store.h"

#include <QDeadlineTimer>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QListWidget;
class QRadioButton;
class QTimer;
class QWidget;

namespace platform {
class MessageBoxes;
}  // namespace platform

namespace skins {
class PictureBox;
}

namespace app {

class ClickLabel;
class RecordSourceOption;

// The settings panel PicSettingsBox: the recording rate, the news and record-source check
// boxes, the skin list and the links to the station management and more skins. Its controls
// keep their design names; the window places and colours them with the rest of its design.
class SettingsPanel {
  public:
    // What OK and the load sequence do beyond the panel's own controls.
    struct Actions {
        // Ends the picture buttons' rollover state.
        std::function<void()> unhookHover;
        // The recorder's rate: its index and caption (writing throws platform::Error 6 when the
        // index does not fit).
        std::function<void(int, const QString&)> setRecordRate;
        std::function<int()> recordRateIndex;
        std::function<QString()> recordSampleRate;
        // The headline strip: shown with a fresh fetch, or the status label in its place.
        std::function<void()> showHeadlines;
        std::function<void()> fetchHeadlines;
        std::function<void()> noHeadlines;
        std::function<QString()> currentSkinName;
        // The window again from its load sequence, for another skin.
        std::function<void()> reload;
    };

    SettingsPanel(QWidget* window, platform::MessageBoxes& boxes, platform::SettingsStore& settings,
                  Actions actions);
    ~SettingsPanel();
    SettingsPanel(const SettingsPanel&) = delete;
    SettingsPanel& operator=(const SettingsPanel&) = delete;

    void PicSettings_Click();
    void PicOK_Click();
    void LblShowNews_Click();
    // The load sequence's last step: the stored recording rate, selected among the options.
    void LoadRecordRate();

    skins::PictureBox* PicSettingsBox() const { return PicSettingsBox_; }
    ClickLabel* LblRecSetting() const { return LblRecSetting_; }
    ClickLabel* LblRecMsg() const { return LblRecMsg_; }
    QRadioButton* OptSampleRate(int index) const { return OptSampleRate_.at(index); }
    int OptSampleRateCount() const { return static_cast<int>(OptSampleRate_.size()); }
    ClickLabel* LblSkinHead() const { return LblSkinHead_; }
    QListWidget* LstSkins() const { return LstSkins_; }
    ClickLabel* LbldownloadSkins() const { return LbldownloadSkins_; }
    QCheckBox* ChkNews() const { return ChkNews_; }
    RecordSourceOption& recordSource() { return *recordSource_; }
    ClickLabel* LblShowNews() const { return LblShowNews_; }
    ClickLabel* LblManageStations() const { return LblManageStations_; }
    skins::PictureBox* PicOK() const { return PicOK_; }
    skins::PictureBox* PicOKRoll() const { return PicOKRoll_; }

  private:
    // One attempt at storing OK's values; while another program holds the store it is tried
    // again from a timer until the store's usual wait has passed, then reported once.
    void saveChoices();

    platform::MessageBoxes& boxes_;
    platform::SettingsStore& settings_;
    Actions actions_;
    std::vector<platform::SettingsStore::Setting> unsaved_;
    QString chosenSkin_;
    QDeadlineTimer savingUntil_;
    QTimer* retry_ = nullptr;

    skins::PictureBox* PicSettingsBox_ = nullptr;
    ClickLabel* LblRecSetting_ = nullptr;
    ClickLabel* LblRecMsg_ = nullptr;
    std::array<QRadioButton*, 8> OptSampleRate_{};
    QButtonGroup* sampleRateGroup_ = nullptr;
    ClickLabel* LblSkinHead_ = nullptr;
    QListWidget* LstSkins_ = nullptr;
    ClickLabel* LbldownloadSkins_ = nullptr;
    QCheckBox* ChkNews_ = nullptr;
    ClickLabel* LblShowNews_ = nullptr;
    std::unique_ptr<RecordSourceOption> recordSource_;
    ClickLabel* LblManageStations_ = nullptr;
    skins::PictureBox* PicOK_ = nullptr;
    skins::PictureBox* PicOKRoll_ = nullptr;
};

}  // namespace app
