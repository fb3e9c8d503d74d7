// What a screen reader meets in the main window: every control a user can act on has a name and
// a kind, and the picture buttons say what they do in their status texts.
#include "app/chrome/links.h"
#include "app/controls.h"
#include "app/frm_fm.h"
#include "platform/player/mpv_player.h"
#include "skins/picture_box.h"
#include "tests/app/app_folder.h"

#include <QAccessible>
#include <QCheckBox>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using testing_support::AppFolderTest;

QAccessibleInterface* reader(QWidget* control) {
    return QAccessible::queryAccessibleInterface(control);
}

class AccessibilityTest : public AppFolderTest {
  protected:
    AccessibilityTest() {
        window = makeWindow();
        window->Form_Load();
    }
    std::unique_ptr<app::FrmFM> window;
};

// A picture that is not announced as a button cannot be found by a screen reader user at all.
TEST_F(AccessibilityTest, EveryControlAUserCanActOnHasANameAndAKind) {
    int checked = 0;
    for (QWidget* control : window->findChildren<QWidget*>()) {
        auto* box = qobject_cast<skins::PictureBox*>(control);
        const bool actionable = (box != nullptr && box->isButton()) ||
                                qobject_cast<app::ClickLabel*>(control) != nullptr ||
                                (control->focusPolicy() & Qt::TabFocus) != 0;
        if (!actionable || control->isWindow()) {
            continue;
        }
        ++checked;
        QAccessibleInterface* a = reader(control);
        ASSERT_NE(a, nullptr) << qPrintable(control->objectName());
        const QAccessible::Role role = a->role();
        // The player's video picture is a plain area; its controls are checked on their own.
        if (control != window->WM()) {
            EXPECT_NE(role, QAccessible::Client) << qPrintable(control->objectName());
        }
        EXPECT_NE(role, QAccessible::NoRole) << qPrintable(control->objectName());
        // Labels that show changing values (the counter, the headline) may be empty for a while.
        if (role != QAccessible::StaticText) {
            EXPECT_FALSE(a->text(QAccessible::Name).isEmpty()) << qPrintable(control->objectName());
        }
    }
    EXPECT_GT(checked, 30);
    EXPECT_EQ(reader(window->LstStations())->role(), QAccessible::List);
    EXPECT_EQ(reader(window->LstStations())->text(QAccessible::Name), QStringLiteral("Stations"));
    EXPECT_EQ(reader(window->LstSkins())->text(QAccessible::Name), QStringLiteral("Skins"));
    EXPECT_EQ(reader(window->LstManageStations())->text(QAccessible::Name),
              QStringLiteral("Manage Stations"));
    EXPECT_EQ(reader(window->ChkNews())->role(), QAccessible::CheckBox);
    EXPECT_EQ(reader(window->ChkNews())->text(QAccessible::Name),
              QStringLiteral("Show Indian News Headlines"));
    EXPECT_EQ(reader(window->WM())->text(QAccessible::Name), QStringLiteral("Player"));
    EXPECT_EQ(reader(window->LblMessage())->text(QAccessible::Name),
              QStringLiteral("DEVELOPED BY :- VELMO TARSK"))
        << "the status line is readable";
}

TEST_F(AccessibilityTest, PictureButtonsArePushButtonsDescribedByTheirStatusTexts) {
    struct Expected {
        skins::PictureBox* box;
        const char* name;
        const char* description;
    };
    const Expected buttons[] = {
        {window->PicPlay(), "Play", "Click to Start Playing."},
        {window->PicStop(), "Stop", "Click to Stop Playing."},
        {window->PicRecord(), "Record", "Record it to a MP3 file."},
        {window->PicRecordStop(), "Stop Recording", "Click to Stop the Recording"},
        {window->PicSettings(), "Settings", "Click to Change the Settings."},
        {window->PicOK(), "Save and Close the Settings", "Click to Save & Close the Settings."},
        {window->PicManageOK(), "Save and Close the Stations",
         "Click to Save & Close the Settings."},
        {window->PicUp(), "Scroll Up", "Click & Hold to Scroll Up."},
        {window->PicDown(), "Scroll Down", "Click & Hold to Scroll Down."},
        {window->PicMin(), "Minimize", "Minimize the application."},
        {window->PicClose(), "Close", "Close the application."},
        {window->PicAbout(), "About", "About the Developer."},
        {window->PicCloseW(), "Close About", "Close"},
        {window->PicAdvanceRec(), "Advance Sound Recorder", "Open Advance Sound Recorder."},
    };
    for (const Expected& e : buttons) {
        QAccessibleInterface* a = reader(e.box);
        EXPECT_EQ(a->role(), QAccessible::Button) << e.name;
        EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8(e.name));
        EXPECT_EQ(a->text(QAccessible::Description), QString::fromUtf8(e.description));
        ASSERT_NE(a->actionInterface(), nullptr) << e.name;
        EXPECT_TRUE(
            a->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()))
            << e.name;
    }
    EXPECT_EQ(reader(window->PicPlayRoll())->role(), QAccessible::Pane)
        << "rollover twins are pictures, not buttons";
    EXPECT_EQ(reader(window->PicAboutMe())->role(), QAccessible::Pane);
}

TEST_F(AccessibilityTest, TheReadersPressActionOpensTheAboutPanel) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_FALSE(window->PicAboutMe()->isVisible());
    reader(window->PicAbout())
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(window->PicAboutMe()->isVisible());
    reader(window->PicCloseW())
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(window->PicAboutMe()->isVisible());
}

// A link read as a button sends a screen reader user to the wrong expectation (a press that
// stays in the window); one read without its caption says nothing of where it leads.
TEST_F(AccessibilityTest, LinksAreReadAsLinksByTheCaptionsBesideThem) {
    struct Expected {
        QWidget* link;
        const char* name;
        const char* description;
    };
    const Expected links[] = {
        {window->ImgMail(), "Write to me", "Click to send me an email"},
        {window->ImgURL(), "My personal website", "Click to visit my personal website"},
        {window->ImgFAQ(), "Questions and answers", "Click to visit the Zorvita FAQ page"},
        {window->ImgMoreSkins(), "Click here to download more Skins.",
         "Click to download more skins for your Zorvita Player."},
        {window->LbldownloadSkins(), "Download more skins", ""},
    };
    for (const Expected& e : links) {
        QAccessibleInterface* a = reader(e.link);
        EXPECT_EQ(a->role(), QAccessible::Link) << e.name;
        EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8(e.name));
        EXPECT_EQ(a->text(QAccessible::Description), QString::fromUtf8(e.description)) << e.name;
        EXPECT_TRUE(e.link->focusPolicy() & Qt::TabFocus) << e.name;
    }
    EXPECT_EQ(reader(window->LblManageStations())->role(), QAccessible::Button);
    EXPECT_EQ(reader(window->LblManageStations())->text(QAccessible::Name),
              QStringLiteral("Manage the stations"));
    EXPECT_EQ(reader(window->LblEmail())->role(), QAccessible::StaticText)
        << "the captions themselves stay text";

    shell.opened.clear();
    reader(window->ImgFAQ())
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    reader(window->LbldownloadSkins())
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(shell.opened, QStringList({chrome::FaqUrl(), chrome::SkinsUrl()}));
    window->LblManageStations()->press();
    EXPECT_FALSE(window->PicManageStations()->isHidden())
        << "the button opens the management panel";
}

}  // namespace
