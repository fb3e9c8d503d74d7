#include "app/controls.h"
#include "app/frm_fm.h"
#include "app/help/frm_message.h"
#include "app/help/help_layout.h"
#include "app/main_entry.h"
#include "platform/shell/shell.h"
#include "tests/app/app_folder.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QTest>
#include <QUuid>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// A shell on which only the listed programs start.
class PickyShell final : public platform::Shell {
  public:
    bool open(const QString& target) override {
        opened << target;
        return true;
    }
    bool startProgram(const QString& program, const QStringList& arguments,
                      QString* error) override {
        tried << QString(program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '))).trimmed();
        if (installed.contains(program)) {
            return true;
        }
        *error = QStringLiteral("No such file or directory");
        return false;
    }
    QStringList installed;
    QStringList tried;
    QStringList opened;
};

class HelpWindowTest : public testing_support::AppFolderTest {
  protected:
    std::unique_ptr<app::FrmMessage> makeHelp() {
        return std::make_unique<app::FrmMessage>(boxes, settings(), picky);
    }
    QString shown() { return setting(QStringLiteral("Message"), QStringLiteral("Show")); }
    static void press(QWidget& w, int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &event);
    }
    PickyShell picky;
};

TEST_F(HelpWindowTest, EscWithTheBoxTickedTurnsTheWindowOffForTheNextStart) {
    auto help = makeHelp();
    help->show();
    EXPECT_FALSE(help->ChkShow()->isChecked());
    help->ChkShow()->setChecked(true);
    press(*help, Qt::Key_A);
    EXPECT_TRUE(help->isVisible()) << "other keys are ignored";
    press(*help, Qt::Key_Escape);
    EXPECT_FALSE(help->isVisible());
    EXPECT_EQ(shown(), QStringLiteral("1"));

    platform::SingleInstance instance(QStringLiteral("ZorvitaHelpTest-") +
                                      QUuid::createUuid().toString(QUuid::Id128));
    int helpCalls = 0;
    app::MainServices s{boxes,
                        settings(),
                        registry(),
                        shell,
                        instance,
                        appFolder(),
                        [this] { ++endCalls; },
                        [&] { ++helpCalls; },
                        {},
                        media()};
    EXPECT_FALSE(app::Main(s).helpWindowShown);
    EXPECT_EQ(helpCalls, 0);
}

TEST_F(HelpWindowTest, EveryCloseWritesTheBoxUntickedAsZero) {
    setSetting(QStringLiteral("Message"), QStringLiteral("Show"), QStringLiteral("1"));
    auto help = makeHelp();
    help->show();
    help->PicClose_Click();
    EXPECT_EQ(shown(), QStringLiteral("0"));
    help->show();
    help->ChkShow()->setChecked(true);
    help->close();
    EXPECT_EQ(shown(), QStringLiteral("1"));
}

TEST_F(HelpWindowTest, EndingFromTheMainWindowSavesNothingForIt) {
    const auto window = makeWindow();
    auto help = makeHelp();
    window->show();
    help->show();
    help->ChkShow()->setChecked(true);
    window->PicClose_Click();
    EXPECT_EQ(endCalls, 1);
    // The program ends here; the help window is never asked to close.
    help.reset();
    EXPECT_EQ(shown(), QString());
}

// Qt no longer ends the program with its last window: a close from the window manager ends it
// through the window's own close path, and the help window's close handler still saves its box.
TEST_F(HelpWindowTest, ClosingTheMainWindowFromOutsideEndsTheProgramAndSavesTheHelpWindow) {
    const auto window = makeWindow();
    auto help = makeHelp();
    window->show();
    help->show();
    help->ChkShow()->setChecked(true);
    // As the window manager closes it.
    window->windowHandle()->close();
    EXPECT_EQ(endCalls, 1);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(help->isVisible());
    EXPECT_EQ(shown(), QStringLiteral("1"));
}

TEST_F(HelpWindowTest, PictureButtonsAndTips) {
    auto help = makeHelp();
    EXPECT_TRUE(help->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(help->PicMessage()->pixmap().size(), app::help::kPictureSize);
    EXPECT_FALSE(help->ImgOpen()->pixmap().isNull());
    EXPECT_EQ(help->ImgOpen()->toolTip(),
              QStringLiteral("Click to open the Recording Control Window"));
    EXPECT_EQ(help->ImgEmail()->toolTip(), QStringLiteral("Click to send an email to me."));
    EXPECT_EQ(help->PicClose()->toolTip(), QStringLiteral("Close"));
    // Only the box shows; its caption is the picture's own text beside it.
    EXPECT_TRUE(help->ChkShow()->text().isEmpty());
    const QRect box = help->ChkShow()->geometry();
    const QRect caption = app::help::kDoNotShowText;
    EXPECT_LT(box.right(), caption.left());
    EXPECT_GE(box.center().y(), caption.top());
    EXPECT_LE(box.center().y(), caption.bottom());
}

TEST_F(HelpWindowTest, HelpTextNamesBothRecordingSourcesAndTheVolumeControl) {
    const QString text = app::help::helpParagraphs().join(QLatin1Char(' '));
    EXPECT_TRUE(
        text.contains(QStringLiteral("set by the box \"Record only this player's sound\" in the "
                                     "settings panel: Ticked (the default): only this player's "
                                     "own sound, "
                                     "taken before the system volume.")));
    EXPECT_TRUE(
        text.contains(QStringLiteral("Unticked: whatever the sound card plays, taken from "
                                     "the monitor of the default output.")));
    EXPECT_TRUE(text.contains(QStringLiteral("(pavucontrol), go to its Recording tab")));
}

TEST_F(HelpWindowTest, TheWindowListsTheKeyboardsKeys) {
    QStringList lines;
    for (const app::help::KeyHelp& k : app::help::keyboardHelp()) {
        lines << k.keys + QStringLiteral(": ") + k.action;
    }
    EXPECT_EQ(lines, QStringList({
                         QStringLiteral("Space: Play or stop the station"),
                         QStringLiteral("Enter: In the station list: play it"),
                         QStringLiteral("Ctrl+R: Record or stop recording"),
                         QStringLiteral("Ctrl+F: Find Stations"),
                         QStringLiteral("Ctrl+,: Settings"),
                         QStringLiteral("Ctrl+M: Minimise"),
                         QStringLiteral("Ctrl+Q: Close"),
                         QStringLiteral("F1: Open the help window"),
                         QStringLiteral("Menu, Shift+F10: The main menu"),
                         QStringLiteral("Tab, Shift+Tab: Next or previous control"),
                         QStringLiteral("Space, Enter: Press the focused button"),
                         QStringLiteral("Esc: Close the help window"),
                     }));
    // A screen reader reads the picture's text from its description: the help, then the keys.
    auto help = makeHelp();
    const QString read =
        QAccessible::queryAccessibleInterface(help->PicMessage())->text(QAccessible::Description);
    EXPECT_TRUE(read.startsWith(app::help::helpParagraphs().join(QLatin1Char('\n'))));
    EXPECT_TRUE(
        read.endsWith(QStringLiteral("\nKeyboard:\nSpace: Play or stop the station\n"
                                     "Enter: In the station list: play it\n"
                                     "Ctrl+R: Record or stop recording\n"
                                     "Ctrl+F: Find Stations\nCtrl+,: Settings\n"
                                     "Ctrl+M: Minimise\nCtrl+Q: Close\n"
                                     "F1: Open the help window\n"
                                     "Menu, Shift+F10: The main menu\n"
                                     "Tab, Shift+Tab: Next or previous control\n"
                                     "Space, Enter: Press the focused button\n"
                                     "Esc: Close the help window")))
        << qPrintable(read);
    // The keys are drawn between the recording help and the bottom row of the picture.
    EXPECT_GT(app::help::kKeysArea.top(), app::help::kImgOpen.bottom());
    EXPECT_LT(app::help::kKeysArea.bottom(), app::help::kChkShow.top());
}

// The picture buttons were labels that took no focus: with the keyboard alone only the box could
// be reached, and a screen reader met the e-mail link as plain text.
TEST_F(HelpWindowTest, TabGoesTopToBottomLeftToRightAndTheButtonsAreReadByName) {
    auto help = makeHelp();
    help->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(help.get()));
    help->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(help.get()));
    const QList<QWidget*> expected = {help->PicClose(), help->ImgOpen(), help->ChkShow(),
                                      help->ImgEmail()};
    ASSERT_TRUE(expected.contains(QApplication::focusWidget()));
    qsizetype at = expected.indexOf(QApplication::focusWidget());
    for (int i = 0; i < 2 * expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        at = (at + 1) % expected.size();
        EXPECT_EQ(QApplication::focusWidget(), expected.at(at)) << "Tab number " << i + 1;
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(),
              expected.at((at + expected.size() - 1) % expected.size()));

    const auto read = [](QWidget* control) {
        return QAccessible::queryAccessibleInterface(control);
    };
    EXPECT_EQ(read(help->ImgEmail())->role(), QAccessible::Link);
    EXPECT_EQ(read(help->ImgEmail())->text(QAccessible::Name), QStringLiteral("E-mail"));
    EXPECT_EQ(read(help->ImgOpen())->role(), QAccessible::Button);
    EXPECT_EQ(read(help->ImgOpen())->text(QAccessible::Name),
              QStringLiteral("Open Recording Control"));
    EXPECT_EQ(read(help->PicClose())->role(), QAccessible::Button);
    EXPECT_EQ(read(help->PicClose())->text(QAccessible::Name), QStringLiteral("Close"));
    EXPECT_EQ(read(help->ChkShow())->text(QAccessible::Name),
              QStringLiteral("Do not show this message again"));

    // Enter on the focused link opens it; a screen reader's press does the same.
    help->ImgEmail()->setFocus();
    QTest::keyClick(help->ImgEmail(), Qt::Key_Return);
    read(help->ImgEmail())->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(picky.opened.size(), 2);
    EXPECT_TRUE(picky.opened[0].startsWith(QStringLiteral("mailto:")));
    EXPECT_EQ(picky.opened[1], picky.opened[0]);
    help->PicClose()->setFocus();
    QTest::keyClick(help->PicClose(), Qt::Key_Space);
    EXPECT_FALSE(help->isVisible());
}

TEST_F(HelpWindowTest, OpenTriesTheVolumeControlsInOrder) {
    auto help = makeHelp();
    picky.installed = {QStringLiteral("pavucontrol")};
    help->ImgOpen_Click();
    EXPECT_EQ(picky.tried, QStringList({QStringLiteral("pavucontrol --tab=2")}));

    picky.tried.clear();
    picky.installed = {QStringLiteral("pavucontrol-qt")};
    help->ImgOpen_Click();
    EXPECT_EQ(picky.tried, QStringList({QStringLiteral("pavucontrol --tab=2"),
                                        QStringLiteral("pavucontrol-qt")}));
    EXPECT_TRUE(boxes.shown().empty());

    picky.installed.clear();
    help->ImgOpen_Click();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text,
              QStringLiteral("No volume control was found on this computer (neither pavucontrol "
                             "nor pavucontrol-qt is installed). Install one of them, or choose "
                             "the recording source in your desktop's sound settings."));
}

TEST_F(HelpWindowTest, EmailOpensTheAuthorsAddress) {
    auto help = makeHelp();
    help->ImgEmail_Click();
    ASSERT_EQ(picky.opened.size(), 1);
    EXPECT_TRUE(picky.opened[0].startsWith(QStringLiteral("mailto:velmo@")))
        << qPrintable(picky.opened[0]);
}

}  // namespace
