#include "app/compose_chrome.h"

#include "app/chrome/links.h"
#include "app/chrome/window_drag.h"
#include "app/controls.h"
#include "app/frm_fm.h"
#include "app/keyboard.h"
#include "app/record_source_option.h"
#include "platform/ui/message_box.h"
#include "platform/ui/report_error.h"
#include "skins/picture_box.h"

#include <QCheckBox>
#include <QListWidget>

namespace app {

ChromeParts::ChromeParts(FrmFM& w)
    : w_(w),
      hover_(w.LblMessage(), w.PicTemp(), [&w] { w.repaint(); }),
      drag_(new chrome::WindowDrag(w, w.boxes())),
      keyboard_(new Keyboard(w)) {
    const auto button = [this](skins::PictureBox* box, skins::PictureBox* roll, const char* name,
                               const char* text, bool unhookOnPress = false) {
        hover_.addButton(box, roll, QString::fromUtf8(name), QString::fromUtf8(text),
                         unhookOnPress);
    };
    button(w.PicPlay(), w.PicPlayRoll(), "Play", "Click to Start Playing.");
    button(w.PicStop(), w.PicStopRoll(), "Stop", "Click to Stop Playing.");
    button(w.PicRecord(), w.PicRecordRoll(), "Record", "Record it to a MP3 file.");
    button(w.PicRecordStop(), w.PicRecordStopRoll(), "Stop Recording",
           "Click to Stop the Recording");
    button(w.PicSettings(), w.PicSettingsRoll(), "Settings", "Click to Change the Settings.");
    button(w.PicOK(), w.PicOKRoll(), "Save and Close the Settings",
           "Click to Save && Close the Settings.");
    button(w.PicManageOK(), w.PicManageOKRoll(), "Save and Close the Stations",
           "Click to Save && Close the Settings.");
    button(w.PicUp(), w.PicUpRoll(), "Scroll Up", "Click && Hold to Scroll Up.", true);
    button(w.PicDown(), w.PicDownRoll(), "Scroll Down", "Click && Hold to Scroll Down.", true);
    button(w.PicManageUp(), w.PicManageUpRoll(), "Scroll Up", "Click && Hold to Scroll Up.", true);
    button(w.PicManageDown(), w.PicManageDownRoll(), "Scroll Down", "Click && Hold to Scroll Down.",
           true);
    button(w.PicMin(), w.PicMinRoll(), "Minimize", "Minimize the application.");
    button(w.PicClose(), w.PicCloseRoll(), "Close", "Close the application.");
    button(w.PicAbout(), w.PicAboutRoll(), "About", "About the Developer.");
    button(w.PicCloseW(), w.PicCloseWRoll(), "Close About", "Close");
    button(w.PicAdvanceRec(), w.PicAdvanceRecRoll(), "Advance Sound Recorder",
           "Open Advance Sound Recorder.");
    // Lists have no caption of their own: screen readers announce them by these names.
    w.LstStations()->setAccessibleName(QStringLiteral("Stations"));
    w.LstManageStations()->setAccessibleName(QStringLiteral("Manage Stations"));
    w.LstSkins()->setAccessibleName(QStringLiteral("Skins"));
    w.LstURLS()->setAccessibleName(QStringLiteral("Station Addresses"));
    // The check boxes' captions are labels beside them.
    const auto caption = [](QCheckBox* check, QLabel* label) {
        label->setBuddy(check);
        check->setAccessibleName(label->text());
    };
    caption(w.ChkNews(), w.LblShowNews());
    caption(w.recordSource().ChkRecordOnlyPlayer(), w.recordSource().LblRecordOnlyPlayer());
    // The About panel's pictures are links named by the captions beside them; their tips say
    // where they lead.
    const auto aboutLink = [](skins::PictureBox* image, const QLabel* caption) {
        image->makeLink(caption->text(), image->toolTip());
    };
    aboutLink(w.ImgMail(), w.LblEmail());
    aboutLink(w.ImgURL(), w.LblURL());
    aboutLink(w.ImgFAQ(), w.LblFaq());
    aboutLink(w.ImgMoreSkins(), w.LblMoreSkins());
    // The angle brackets only decorate the captions; a screen reader would read them out.
    w.LbldownloadSkins()->makeLink(QStringLiteral("Download more skins"));
    w.LblManageStations()->makeButton(QStringLiteral("Manage the stations"));

    using skins::PictureBox;
    QObject::connect(w.PicAbout(), &PictureBox::Click, &hover_, [this] { PicAbout_Click(); });
    QObject::connect(w.PicCloseW(), &PictureBox::Click, &hover_, [this] { PicCloseW_Click(); });
    const auto link = [&w, this](auto* control, auto signal, QString (*target)()) {
        QObject::connect(control, signal, &hover_, [&w, target] {
            platform::trapErrors(w.boxes(),
                                 [&w, target] { chrome::OpenLink(w.shell(), target(), 3); });
        });
    };
    link(w.ImgFAQ(), &PictureBox::Click, chrome::FaqUrl);
    link(w.ImgURL(), &PictureBox::Click, chrome::HomeUrl);
    link(w.ImgMail(), &PictureBox::Click, chrome::MailUrl);
    link(w.ImgMoreSkins(), &PictureBox::Click, chrome::SkinsUrl);
    link(w.LbldownloadSkins(), &ClickLabel::Click, chrome::SkinsUrl);
    QObject::connect(w.LblMessage(), &ClickLabel::Click, &hover_, [&w] {
        platform::trapErrors(w.boxes(),
                             [&w] { chrome::LblMessage_Click(w.shell(), *w.LblMessage()); });
    });
}

void ChromeParts::PicAbout_Click() {
    platform::trapErrors(w_.boxes(), [this] {
        hover_.UnhookHover();
        w_.PicAboutMe()->show();
        w_.PicAboutMe()->raise();
    });
}

void ChromeParts::PicCloseW_Click() {
    platform::trapErrors(w_.boxes(), [this] {
        platform::doEvents();
        w_.PicAboutMe()->hide();
        platform::doEvents();
    });
}

}  // namespace app
