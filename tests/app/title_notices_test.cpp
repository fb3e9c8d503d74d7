// When the stream's new title is told to the desktop.
#include "app/notify/title_notices.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

struct Told {
    std::vector<std::pair<QString, QString>> notices;
    std::vector<QString> buttons;  // the button's label of each notice, empty without one
    std::function<void(const QString&)> press;
};

class RecordingNotifications final : public platform::Notifications {
  public:
    explicit RecordingNotifications(Told& told) : told_(told) {}
    void notify(const QString& summary, const QString& body) override {
        told_.notices.emplace_back(summary, body);
        told_.buttons.emplace_back();
    }
    void notifyWithActions(const QString& summary, const QString& body,
                           const QList<platform::NoticeAction>& actions,
                           std::function<void(const QString& key)> chosen) override {
        told_.notices.emplace_back(summary, body);
        told_.buttons.push_back(actions.size() == 1 ? actions[0].label : QStringLiteral("?"));
        told_.press = [chosen, key = actions.value(0).key](const QString&) { chosen(key); };
    }

  private:
    Told& told_;
};

TEST(TitleNoticesTest, NewTitlesAreToldOnlyWhileTheWindowIsOutOfSightAndWanted) {
    Told told;
    bool hidden = false;
    bool wanted = true;
    app::TitleNotices notices(std::make_unique<RecordingNotifications>(told),
                              {[&] { return hidden; }, [&] { return wanted; },
                               [] { return QStringLiteral("Tone One"); }});
    using Notice = std::pair<QString, QString>;

    notices.titleChanged(QStringLiteral("Morning Raga"));
    EXPECT_TRUE(told.notices.empty());

    // Seen in the window already: minimising does not tell it again.
    hidden = true;
    notices.titleChanged(QStringLiteral("Morning Raga"));
    EXPECT_TRUE(told.notices.empty());

    notices.titleChanged(QStringLiteral("Evening Raga - Live"));
    ASSERT_EQ(told.notices.size(), 1u);
    EXPECT_EQ(told.notices[0],
              Notice(QStringLiteral("Evening Raga - Live"), QStringLiteral("Tone One")));

    // The stream went quiet and came back with the same title: that is news again.
    notices.titleChanged(QString());
    notices.titleChanged(QStringLiteral("Evening Raga - Live"));
    EXPECT_EQ(told.notices.size(), 2u);

    wanted = false;
    notices.titleChanged(QStringLiteral("Night Flute"));
    EXPECT_EQ(told.notices.size(), 2u);
}

// Record songs' "Keep This Song" rides on the title notices while it can be used.
TEST(TitleNoticesTest, AnOfferedButtonComesWithTheNoticesWhileItCanBeUsed) {
    Told told;
    bool usable = true;
    int pressed = 0;
    app::TitleNotices notices(
        std::make_unique<RecordingNotifications>(told),
        {[] { return true; }, [] { return true; }, [] { return QStringLiteral("Tone One"); }});
    notices.offerAction(
        QStringLiteral("Keep This Song"), [&] { return usable; }, [&] { ++pressed; });
    notices.titleChanged(QStringLiteral("Morning Raga"));
    ASSERT_EQ(told.buttons.size(), 1u);
    EXPECT_EQ(told.buttons[0], QStringLiteral("Keep This Song"));
    EXPECT_EQ(told.notices[0].first, QStringLiteral("Morning Raga"));
    told.press(QString());
    EXPECT_EQ(pressed, 1);

    usable = false;
    notices.titleChanged(QStringLiteral("Night Flute"));
    ASSERT_EQ(told.buttons.size(), 2u);
    EXPECT_TRUE(told.buttons[1].isEmpty());
}

}  // namespace
