#include "app/settings_panel.h"

#include "app/controls.h"
#include "platform/ui/error.h"
#include "skins/picture_box.h"
#include "tests/support/scripted_message_boxes.h"
#include "tests/support/temp_env.h"

#include <QCheckBox>
#include <QListWidget>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

using namespace testing_support;

// The panel on a bare window, its actions logged in the order they run.
class SettingsPanelTest : public TempFolderTest {
  protected:
    SettingsPanelTest() {
        panel = std::make_unique<app::SettingsPanel>(
            &window, boxes, settings(),
            app::SettingsPanel::Actions{
                [this] { log << QStringLiteral("unhook"); },
                [this](int index, const QString& rate) {
                    if (index > 32767) {
                        throw platform::Error(6, QStringLiteral("Zorvita"),
                                              QStringLiteral("Overflow"));
                    }
                    rateIndex = index;
                    rateText = rate;
                    log << QStringLiteral("rate %1 %2").arg(index).arg(rate);
                },
                [this] { return rateIndex; }, [this] { return rateText; },
                [this] {
                    log << QStringLiteral("show headlines")
                        << (panel->PicSettingsBox()->isVisible() ? QStringLiteral("panel shown")
                                                                 : QStringLiteral("panel hidden"));
                },
                [this] { log << QStringLiteral("fetch headlines"); },
                [this] { log << QStringLiteral("no headlines"); },
                [] { return QStringLiteral("Spider Man"); },
                [this] { log << QStringLiteral("reload %1").arg(setting("Skin", "Current")); }});
        window.show();
    }
    QString setting(const char* section, const char* key) {
        return settings().GetSetting(QStringLiteral("Zorvita"), QString::fromLatin1(section),
                                     QString::fromLatin1(key));
    }

    QWidget window;
    ScriptedMessageBoxes boxes;
    QStringList log;
    int rateIndex = 7;
    QString rateText = QStringLiteral("48000");
    std::unique_ptr<app::SettingsPanel> panel;
};

TEST_F(SettingsPanelTest, OkTakesItsStepsInOrderAndReloadsOnlyForAnotherSkin) {
    // Hidden as the window's design has it; the Settings button shows it.
    panel->PicSettingsBox()->hide();
    panel->PicSettings_Click();
    ASSERT_TRUE(panel->PicSettingsBox()->isVisible());
    panel->OptSampleRate(3)->setChecked(true);
    panel->ChkNews()->setChecked(true);
    panel->LstSkins()->addItems({QStringLiteral("Spider Man"), QStringLiteral("Ocean")});
    panel->LstSkins()->setCurrentRow(1);
    log.clear();

    panel->PicOK_Click();
    EXPECT_EQ(log,
              QStringList({QStringLiteral("unhook"), QStringLiteral("rate 3 22050"),
                           QStringLiteral("show headlines"), QStringLiteral("panel hidden"),
                           QStringLiteral("fetch headlines"), QStringLiteral("reload Ocean")}));
    EXPECT_EQ(setting("Record", "SettingID"), QStringLiteral("3"));
    EXPECT_EQ(setting("Record", "SettingValue"), QStringLiteral("22050"));
    EXPECT_EQ(setting("News", "Show"), QStringLiteral("1"));
    EXPECT_TRUE(boxes.shown().empty());

    // The same skin again, news off: no reload.
    panel->LstSkins()->setCurrentRow(0);
    panel->LblShowNews_Click();
    EXPECT_FALSE(panel->ChkNews()->isChecked());
    log.clear();
    panel->PicOK_Click();
    EXPECT_EQ(log.mid(2), QStringList({QStringLiteral("no headlines")}));
    EXPECT_EQ(setting("News", "Show"), QStringLiteral("0"));
}

TEST_F(SettingsPanelTest, StoredRateSelectsItsOptionAndABadOneIsReported) {
    settings().SaveSetting(QStringLiteral("Zorvita"), QStringLiteral("Record"),
                           QStringLiteral("SettingID"), QStringLiteral("2"));
    settings().SaveSetting(QStringLiteral("Zorvita"), QStringLiteral("Record"),
                           QStringLiteral("SettingValue"), QStringLiteral("16000"));
    panel->LoadRecordRate();
    EXPECT_TRUE(panel->OptSampleRate(2)->isChecked());
    EXPECT_EQ(rateText, QStringLiteral("16000"));
    EXPECT_TRUE(boxes.shown().empty());

    settings().SaveSetting(QStringLiteral("Zorvita"), QStringLiteral("Record"),
                           QStringLiteral("SettingID"), QStringLiteral("9"));
    panel->LoadRecordRate();
    ASSERT_EQ(boxes.shown().size(), 1U);
    EXPECT_TRUE(
        boxes.shown()[0].text.contains(QStringLiteral("Control array element '9' doesn't exist")));
    EXPECT_EQ(rateIndex, 9) << "the rate is taken before the option is looked for";
}

}  // namespace
