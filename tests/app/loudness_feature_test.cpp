#include "app/features/loudness_feature.h"
#include "app/main_menu.h"
#include "loudness/LevellingController.h"
#include "platform/player/mpv_player.h"
#include "tests/support/scripted_message_boxes.h"
#include "tests/support/temp_env.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class LoudnessFeatureTest : public testing_support::TempFolderTest {
  protected:
    QWidget window_;
    app::MainMenu menu_{window_, {}};
    platform::MpvPlayer player_{&window_};
    testing_support::ScriptedMessageBoxes boxes_;
};

}  // namespace

TEST_F(LoudnessFeatureTest, TheMenuItemIsStoredAndShowsTheGainInUseWhileOn) {
    app::LoudnessFeature feature(menu_, player_, settings(), boxes_);
    EXPECT_EQ(feature.toggle()->text(), QStringLiteral("Even Loudness"));
    EXPECT_TRUE(menu_.menu()->actions().contains(feature.toggle()));
    EXPECT_TRUE(menu_.trayMenu()->actions().contains(feature.toggle()));
    EXPECT_FALSE(feature.toggle()->isChecked());
    EXPECT_FALSE(feature.gainEntry()->isVisible());
    EXPECT_FALSE(player_.levelling());

    feature.toggle()->trigger();
    EXPECT_EQ(settings().GetSetting(QStringLiteral("Zorvita"), QStringLiteral("Loudness"),
                                    QStringLiteral("Even")),
              QStringLiteral("1"));
    EXPECT_TRUE(player_.levelling());
    EXPECT_TRUE(feature.gainEntry()->isVisible());
    EXPECT_FALSE(feature.gainEntry()->isEnabled());
    feature.controller().stationStarted(QStringLiteral("http://127.0.0.1:1/new"));
    EXPECT_EQ(feature.gainEntry()->text(), QStringLiteral("Loudness: -3.0 dB"));

    feature.toggle()->trigger();
    EXPECT_EQ(settings().GetSetting(QStringLiteral("Zorvita"), QStringLiteral("Loudness"),
                                    QStringLiteral("Even")),
              QStringLiteral("0"));
    EXPECT_FALSE(player_.levelling());
}

TEST_F(LoudnessFeatureTest, StartsOnWhenTheStoreSaysSo) {
    settings().SaveSetting(QStringLiteral("Zorvita"), QStringLiteral("Loudness"),
                           QStringLiteral("Even"), QStringLiteral("1"));
    app::LoudnessFeature feature(menu_, player_, settings(), boxes_);
    EXPECT_TRUE(feature.toggle()->isChecked());
    EXPECT_TRUE(player_.levelling());
}
