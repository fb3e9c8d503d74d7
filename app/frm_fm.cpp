#include "app/frm_fm.h"
#include "app/startup_trace.h"

#include "app/tray/mod_sys_tray.h"

#include "app/chrome/window_drag.h"
#include "app/controls.h"
#include "app/main_menu.h"
#include "app/mpris/window_mpris.h"
#include "app/notify/title_notices.h"
#include "app/record_source_option.h"
#include "app/settings_panel.h"
#include "news/HeadlineTicker.h"
#include "news/NewsClient.h"
#include "platform/player/mpv_player.h"
#include "platform/registry/settings_store.h"
#include "platform/ui/error.h"
#include "platform/ui/message_box.h"
#include "platform/ui/report_error.h"
#include "session/radio_session.h"
#include "skins/builtin_skin.h"
#include "skins/picture_box.h"
#include "skins/skin_loader.h"
#include "skins/window_shape.h"
#include "stations/LiveUpdate.h"
#include "stations/StationLists.h"
#include "stations/StationManager.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cstdint>
#include <limits>
#include <utility>

namespace app {

namespace {

const QString kApp = QStringLiteral("Zorvita");
const QString kCredit = QStringLiteral("DEVELOPED BY :- VELMO TARSK");
const QString kCreditTip = QStringLiteral("Click to visit my Personal Website");
const QString kCrLf = QStringLiteral("\r\n");

// Distances the design gives in twips.
int gapX(int twips) {
    return platform::twipsToPixelsX(twips);
}
int gapY(int twips) {
    return platform::twipsToPixelsY(twips);
}

// A file counts as present only when it is a normal file: not a folder, and not hidden (a name
// listed in the folder's ".hidden" file, the desktop's way of hiding a file on Linux, or one
// starting with a dot).
bool isNormalFile(const QString& folder, const QString& name) {
    const QFileInfo info(folder + QLatin1Char('/') + name);
    if (!info.isFile() || info.isHidden()) {
        return false;
    }
    QFile hiddenList(folder + QStringLiteral("/.hidden"));
    if (hiddenList.open(QIODevice::ReadOnly | QIODevice::Text)) {
        while (!hiddenList.atEnd()) {
            if (QString::fromUtf8(hiddenList.readLine()).trimmed() == name) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

FrmFM::FrmFM(platform::MessageBoxes& boxes, platform::SettingsStore& settings,
             platform::Registry& registry, platform::Shell& shell, Radio radio, AppFolders folders,
             std::function<void()> endProgram)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Window),
      boxes_(boxes),
      settings_(settings),
      registry_(registry),
      shell_(shell),
      folders_(std::move(folders)),
      endProgram_(std::move(endProgram)) {
    setObjectName(QStringLiteral("FrmFM"));
    setWindowTitle(QStringLiteral("Zorvita"));
    StartupTrace::watchFirstPaint(this);
    setFont(designFont(8));
    CreateControls();
    skinLoader_ = std::make_unique<skins::SkinLoader>(
        settings_, boxes_, folders_,
        skins::SkinWindow{this, LstSkins(), backColorTargets(), foreColorTargets()});
    LoadDesign();
    StartupTrace::mark("window and skin design");
    player_ = std::make_unique<PlayerParts>(*this, std::move(radio));
    ComposeStations();
    chrome_ = std::make_unique<ChromeParts>(*this);
    newsTicker_ = std::make_unique<news::HeadlineTicker>(
        LblNews_, PicNews_, TmrNewsSlide_, [this] { session().news().RefreshHeadlines(); },
        [this] { NoHeadlines(); });
    connect(&session().news(), &news::NewsClient::ResponseReady, newsTicker_.get(),
            &news::HeadlineTicker::ParseHeadlines);
    ComposeTray();
    ComposeMainMenu();
    mpris_ = mpris::serveSession(session(), mpris::WindowActions{[this] { tray_->mnuShow_Click(); },
                                                                 [this] { mnuClose_Click(); }});
    notices_ = noticeTitles(
        session(), [this] { return isMinimized() || !isVisible(); },
        [this] {
            return settings_.GetSetting(kApp, QStringLiteral("Notify"), QStringLiteral("Show")) !=
                   QStringLiteral("0");
        });
}

void FrmFM::ComposeTray() {
    tray_ = std::make_unique<ModSysTray>(
        *this, std::make_unique<QtTrayIcon>(RCPopup_), boxes_,
        ModSysTray::Sources{[this] { return session().playing(); },
                            [this] { return session().currentStation(); },
                            [this] { UnhookHover(); }});
    connect(PicMin_, &skins::PictureBox::Click, tray_.get(), &ModSysTray::PicMin_Click);
    connect(mnuShow_, &QAction::triggered, tray_.get(), &ModSysTray::mnuShow_Click);
}

void FrmFM::ComposeMainMenu() {
    session::RadioSession* radio = &session();
    mainMenu_ = new MainMenu(
        *this, MainMenu::Handlers{
                   [radio] { radio->play(); }, [radio] { radio->stop(); },
                   [radio] {
                       if (radio->recording()) {
                           radio->stopRecording();
                       } else {
                           radio->record();
                       }
                   },
                   [this] { PicSettings_Click(); }, [radio] { radio->openAdvancedRecorder(); },
                   [this] { chrome_->PicAbout_Click(); }, [this] { tray_->PicMin_Click(); },
                   [this] { PicClose_Click(); }, [radio] { return radio->recording(); }});
    RCPopup_->insertMenu(mnusep_, mainMenu_->trayMenu());
    chrome_->drag().setRightClick([this](QPoint at) { mainMenu_->popup(at); });
}

void FrmFM::ComposeStations() {
    stations_ = std::make_unique<StationLists>(
        StationControls{LstStations_, LstManageStations_, LstURLS_, LblTot_, LblManageStations()},
        session().stations(), boxes_, [this] { session().stationSelected(); });
    stationManager_ = std::make_unique<StationManager>(
        StationManager::Controls{PicManageStations_, LstStations_, LstManageStations_}, *stations_,
        boxes_,
        StationManager::Actions{
            [this] { StopPlayback(); }, [this] { session().stationSelected(); }, {}},
        this);
    liveUpdate_ = std::make_unique<LiveUpdate>(*stations_, boxes_, folders_.data, this);
    listScroller_ = std::make_unique<ListScroller>(LstStations_, TmrList_);
    manageScroller_ = std::make_unique<ListScroller>(LstManageStations_, TmrManageList_);

    connect(LblManageStations(), &ClickLabel::Click, this,
            [this] { stationManager_->LblManageStations_Click(); });
    connect(CmdNew_, &QPushButton::clicked, this, [this] { stationManager_->CmdNew_Click(); });
    connect(CmdDelete_, &QPushButton::clicked, this,
            [this] { stationManager_->CmdDelete_Click(); });
    connect(cmdUp_, &QPushButton::clicked, this, [this] { stationManager_->cmdUp_Click(); });
    connect(CmdDown_, &QPushButton::clicked, this, [this] { stationManager_->CmdDown_Click(); });
    connect(CmdLive_, &QPushButton::clicked, this, [this] { liveUpdate_->CmdLive_Click(); });
    connect(PicManageOK_, &skins::PictureBox::Click, this,
            [this] { stationManager_->PicManageOK_Click(); });
    const auto holdToScroll = [this](skins::PictureBox* arrow, ListScroller* scroller,
                                     const QString& direction) {
        connect(arrow, &skins::PictureBox::MouseDown, this,
                [scroller, direction] { scroller->press(direction); });
        connect(arrow, &skins::PictureBox::MouseUp, this, [scroller] { scroller->release(); });
    };
    holdToScroll(PicUp_, listScroller_.get(), QStringLiteral("Up"));
    holdToScroll(PicDown_, listScroller_.get(), QStringLiteral("Down"));
    holdToScroll(PicManageUp_, manageScroller_.get(), QStringLiteral("Up"));
    holdToScroll(PicManageDown_, manageScroller_.get(), QStringLiteral("Down"));
}

FrmFM::~FrmFM() = default;

// ---------------------------------------------------------------------------------------------
// Controls

void FrmFM::CreateControls() {
    // Created bottom to top: the background first, the panels that lie over the window last.
    BackPic_ = designPictureBox(this, "BackPic");
    // The background is for the window's surface only; clicks on it belong to the window.
    BackPic_->setAttribute(Qt::WA_TransparentForMouseEvents);
    PicTemp_ = designPictureBox(this, "PicTemp");
    PicTemp_->hide();

    PicHolder_ = new skins::PictureBox(this, QStringLiteral("PicHolder"));
    PicMess_ = designPictureBox(this, "PicMess");

    PicUp_ = designPictureBox(this, "PicUp");
    PicUp_->setToolTip(QStringLiteral("Scroll Up"));
    PicUpRoll_ = designRolloverTwin(this, "PicUpRoll");
    PicLists_ = new skins::PictureBox(this, QStringLiteral("PicLists"));
    LstStations_ = designStationList(PicLists_, "LstStations");
    PicDown_ = designPictureBox(this, "PicDown");
    PicDown_->setToolTip(QStringLiteral("Scroll Down"));
    PicDownRoll_ = designRolloverTwin(this, "PicDownRoll");
    PicCount_ = new skins::PictureBox(this, QStringLiteral("PicCount"));
    LblCnt_ = designLabel(PicCount_, "LblCnt", QString(), QRect());
    LblCnt_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    PicNews_ = new skins::PictureBox(this, QStringLiteral("PicNews"));
    LblNews_ = designLabel(PicNews_, "LblNews", QString(), QRect());
    LblMessage_ = designLabel(PicNews_, "LblMessage", kCredit, QRect());
    LblMessage_->setAlignment(Qt::AlignCenter);
    LblMessage_->setFont(designFont(8, true));

    PicPlay_ = designPictureBox(this, "PicPlay");
    PicPlay_->setToolTip(QStringLiteral("Play"));
    PicPlayRoll_ = designRolloverTwin(this, "PicPlayRoll");
    PicStop_ = designPictureBox(this, "PicStop");
    PicStopRoll_ = designRolloverTwin(this, "PicStopRoll");
    PicRecord_ = designPictureBox(this, "PicRecord");
    PicRecordRoll_ = designRolloverTwin(this, "PicRecordRoll");
    PicRecordStop_ = designPictureBox(this, "PicRecordStop");
    PicRecordStop_->setToolTip(QStringLiteral("Stop Recording"));
    PicRecordStopRoll_ = designRolloverTwin(this, "PicRecordStopRoll");
    PicSettings_ = designPictureBox(this, "PicSettings");
    PicSettingsRoll_ = designRolloverTwin(this, "PicSettingsRoll");
    PicAdvanceRec_ = designPictureBox(this, "PicAdvanceRec");
    PicAdvanceRec_->setToolTip(QStringLiteral("Advance Sound Recorder"));
    PicAdvanceRecRoll_ = designRolloverTwin(this, "PicAdvanceRecRoll");
    PicAbout_ = designPictureBox(this, "PicAbout");
    PicAbout_->setToolTip(QStringLiteral("About the Developer"));
    PicAboutRoll_ = designRolloverTwin(this, "PicAboutRoll");
    PicMin_ = designPictureBox(this, "PicMin");
    PicMinRoll_ = designRolloverTwin(this, "PicMinRoll");
    PicClose_ = designPictureBox(this, "PicClose");
    PicCloseRoll_ = designRolloverTwin(this, "PicCloseRoll");

    CreateSettingsPanel();
    CreateAboutPanel();

    for (int i : {0, 1, 2, 3, 4, 6}) {
        Flash_.at(i) = skins::builtinFlashIcon(i);
    }

    TmrList_ = new QTimer(this);
    TmrList_->setInterval(100);
    TmrManageList_ = new QTimer(this);
    TmrManageList_->setInterval(100);
    TmrNewsSlide_ = new QTimer(this);
    TmrNewsSlide_->setInterval(23);

    CreateMenus();

    connect(PicClose_, &skins::PictureBox::Click, this, &FrmFM::PicClose_Click);
    connect(PicSettings_, &skins::PictureBox::Click, this, &FrmFM::PicSettings_Click);
    connect(mnuClose_, &QAction::triggered, this, &FrmFM::mnuClose_Click);
}

void FrmFM::CreateSettingsPanel() {
    settingsPanel_ = std::make_unique<SettingsPanel>(
        this, boxes_, settings_,
        SettingsPanel::Actions{
            [this] { UnhookHover(); },
            [this](int index, const QString& rate) { setRecordRate(index, rate); },
            [this] { return RecordRateIndex(); }, [this] { return RecordSampleRate(); },
            [this] { ShowHeadlines(); },
            [this] {
                NewNewsSocket();
                FetchHeadlines();
            },
            [this] { NoHeadlines(); }, [this] { return CurrentSkinName(); }, [this] { Reload(); }});
    CreateManagePanel();
}

skins::PictureBox* FrmFM::PicSettingsBox() const {
    return settingsPanel_->PicSettingsBox();
}
ClickLabel* FrmFM::LblRecSetting() const {
    return settingsPanel_->LblRecSetting();
}
ClickLabel* FrmFM::LblRecMsg() const {
    return settingsPanel_->LblRecMsg();
}
QRadioButton* FrmFM::OptSampleRate(int index) const {
    return settingsPanel_->OptSampleRate(index);
}
int FrmFM::OptSampleRateCount() const {
    return settingsPanel_->OptSampleRateCount();
}
ClickLabel* FrmFM::LblSkinHead() const {
    return settingsPanel_->LblSkinHead();
}
QListWidget* FrmFM::LstSkins() const {
    return settingsPanel_->LstSkins();
}
ClickLabel* FrmFM::LbldownloadSkins() const {
    return settingsPanel_->LbldownloadSkins();
}
QCheckBox* FrmFM::ChkNews() const {
    return settingsPanel_->ChkNews();
}
RecordSourceOption& FrmFM::recordSource() {
    return settingsPanel_->recordSource();
}
ClickLabel* FrmFM::LblShowNews() const {
    return settingsPanel_->LblShowNews();
}
ClickLabel* FrmFM::LblManageStations() const {
    return settingsPanel_->LblManageStations();
}
skins::PictureBox* FrmFM::PicOK() const {
    return settingsPanel_->PicOK();
}
skins::PictureBox* FrmFM::PicOKRoll() const {
    return settingsPanel_->PicOKRoll();
}

void FrmFM::CreateManagePanel() {
    PicManageStations_ =
        new skins::PictureBox(PicSettingsBox(), QStringLiteral("PicManageStations"));
    QWidget* panel = PicManageStations_;
    PicManageUp_ = designPictureBox(panel, "PicManageUp");
    PicManageUp_->setToolTip(QStringLiteral("Scroll Up"));
    PicManageUpRoll_ = designRolloverTwin(panel, "PicManageUpRoll");
    PicManageStationsHolder_ =
        new skins::PictureBox(panel, QStringLiteral("PicManageStationsHolder"));
    LstManageStations_ = designStationList(PicManageStationsHolder_, "LstManageStations");
    PicManageDown_ = designPictureBox(panel, "PicManageDown");
    PicManageDown_->setToolTip(QStringLiteral("Scroll Down"));
    PicManageDownRoll_ = designRolloverTwin(panel, "PicManageDownRoll");
    LblTot_ = designLabel(panel, "LblTot", QString(), QRect());
    LstURLS_ = designStationList(panel, "LstURLS");
    LstURLS_->hide();

    // The command buttons carry their own look; the sheet is set on each button only, so the
    // skin's colours of the panel and its list stay in force.
    const QString look = QStringLiteral(
        "QPushButton { color: white; border: 1px solid #DCE2EE; border-radius: 6px;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #3D5FC0, stop:0.5 #1C3F9A,"
        " stop:1 #0B183D); font-weight: bold; }"
        "QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
        " stop:0 #FF4A4F, stop:0.5 #C8161E, stop:1 #7E0B12); }"
        "QPushButton:pressed { background: #7E0B12; }");
    const auto command = [panel, &look](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, panel);
        b->setObjectName(QString::fromLatin1(name));
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(look);
        return b;
    };
    CmdNew_ = command("CmdNew", QStringLiteral("Add Station"));
    CmdDelete_ = command("CmdDelete", QStringLiteral("Delete"));
    cmdUp_ = command("cmdUp", QStringLiteral("Move Up"));
    CmdDown_ = command("CmdDown", QStringLiteral("Move Down"));
    CmdLive_ = command("CmdLive", QStringLiteral("Update from Web"));
    PicManageOK_ = designPictureBox(panel, "PicManageOK");
    PicManageOKRoll_ = designRolloverTwin(panel, "PicManageOKRoll");
}

void FrmFM::CreateAboutPanel() {
    PicAboutMe_ = designPictureBox(this, "PicAboutMe");
    QWidget* box = PicAboutMe_;
    PicPhoto_ = designPictureBox(box, "PicPhoto");
    LblDesigned_ = designLabel(box, "LblDesigned", QStringLiteral("Designed & Developed by"),
                               {100, 16, 300, 16});
    LblName_ = designLabel(box, "LblName", QStringLiteral("Velmo Tarsk"), {100, 34, 300, 24});
    LblName_->setFont(designFont(14, true));
    LblDesig_ =
        designLabel(box, "LblDesig", QStringLiteral("Software Developer"), {100, 60, 300, 16});
    LblAdd_ = designLabel(box, "LblAdd", QStringLiteral("Pune, India"), {100, 78, 300, 16});

    const auto link = [box](const char* name, const QString& tip) {
        skins::PictureBox* image = designPictureBox(box, name);
        image->setToolTip(tip);
        image->setCursor(Qt::PointingHandCursor);
        return image;
    };
    ImgMail_ = link("ImgMail", QStringLiteral("Click to send me an email"));
    ImgURL_ = link("ImgURL", QStringLiteral("Click to visit my personal website"));
    ImgFAQ_ = link("ImgFAQ", QStringLiteral("Click to visit the Zorvita FAQ page"));
    ImgMoreSkins_ = link("ImgMoreSkins",
                         QStringLiteral("Click to download more skins for your Zorvita Player."));
    LblEmail_ = designLabel(box, "LblEmail", QStringLiteral("Write to me"), {46, 118, 170, 18});
    LblURL_ = designLabel(box, "LblURL", QStringLiteral("My personal website"), {46, 146, 170, 18});
    LblFaq_ =
        designLabel(box, "LblFaq", QStringLiteral("Questions and answers"), {46, 174, 170, 18});
    LblMoreSkins_ =
        designLabel(box, "LblMoreSkins", QStringLiteral("Click here to download more Skins."),
                    {262, 112, 150, 40});
    LblMoreSkins_->setWordWrap(true);

    PicCloseW_ = designPictureBox(box, "PicCloseW");
    PicCloseWRoll_ = designRolloverTwin(box, "PicCloseWRoll");
}

void FrmFM::CreateMenus() {
    mnuView_ = new QMenu(QStringLiteral("View"), this);
    mnuView_->setObjectName(QStringLiteral("mnuView"));
    MnuSize_ = mnuView_->addMenu(QStringLiteral("Video Size"));
    MnuSize_->setObjectName(QStringLiteral("MnuSize"));
    mnuFull_ = MnuSize_->addAction(QStringLiteral("Full Screen"));
    mnuFull_->setObjectName(QStringLiteral("mnuFull"));
    mnuVolumeCtrl_ = mnuView_->addMenu(QStringLiteral("Volume Control"));
    mnuVolumeCtrl_->setObjectName(QStringLiteral("mnuVolumeCtrl"));
    mnuShowVol_ = mnuVolumeCtrl_->addAction(QStringLiteral("Show"));
    mnuShowVol_->setObjectName(QStringLiteral("mnuShowVol"));

    RCPopup_ = new QMenu(this);
    RCPopup_->setObjectName(QStringLiteral("RCPopup"));
    mnuShow_ = RCPopup_->addAction(QStringLiteral("Open"));
    mnuShow_->setObjectName(QStringLiteral("mnuShow"));
    MnuPause_ = RCPopup_->addAction(QStringLiteral("Stop"));
    MnuPause_->setObjectName(QStringLiteral("MnuPause"));
    mnusep_ = RCPopup_->addSeparator();
    mnusep_->setObjectName(QStringLiteral("mnusep"));
    mnuClose_ = RCPopup_->addAction(QStringLiteral("Close"));
    mnuClose_->setObjectName(QStringLiteral("mnuClose"));
}

// ---------------------------------------------------------------------------------------------
// The built-in design

void FrmFM::LoadDesign() {
    using skins::builtinPicture;
    const auto pictures = [](std::initializer_list<skins::PictureBox*> boxes, const char* file) {
        const QPixmap picture = builtinPicture(QString::fromLatin1(file));
        for (skins::PictureBox* box : boxes) {
            box->setPicture(picture);
        }
    };
    pictures({BackPic_}, "Main.bmp");
    pictures({PicMess_}, "Welcome.jpg");
    pictures({PicSettingsBox(), PicAboutMe_}, "Box.jpg");
    pictures({PicPlay_}, "Play.jpg");
    pictures({PicPlayRoll_}, "PlayR.jpg");
    pictures({PicStop_}, "Stop.jpg");
    pictures({PicStopRoll_}, "StopR.jpg");
    pictures({PicRecord_}, "Record.jpg");
    pictures({PicRecordRoll_}, "RecordR.jpg");
    pictures({PicRecordStop_}, "RecordStop.jpg");
    pictures({PicRecordStopRoll_}, "RecordStopR.jpg");
    pictures({PicSettings_}, "Settings.jpg");
    pictures({PicSettingsRoll_}, "SettingsR.jpg");
    pictures({PicAdvanceRec_}, "Advanced.jpg");
    pictures({PicAdvanceRecRoll_}, "AdvancedR.jpg");
    pictures({PicAbout_}, "About.jpg");
    pictures({PicAboutRoll_}, "AboutR.jpg");
    pictures({PicUp_, PicManageUp_}, "Up.jpg");
    pictures({PicUpRoll_, PicManageUpRoll_}, "UpR.jpg");
    pictures({PicDown_, PicManageDown_}, "Down.jpg");
    pictures({PicDownRoll_, PicManageDownRoll_}, "DownR.jpg");
    pictures({PicClose_}, "Exit.jpg");
    pictures({PicCloseRoll_}, "ExitR.jpg");
    pictures({PicMin_}, "Minimize.jpg");
    pictures({PicMinRoll_}, "MinimizeR.jpg");
    pictures({PicOK(), PicManageOK_, PicCloseW_}, "Close.jpg");
    pictures({PicOKRoll(), PicManageOKRoll_, PicCloseWRoll_}, "CloseR.jpg");
    pictures({PicPhoto_}, "Photo.jpg");
    pictures({ImgFAQ_}, "LinkFaq.png");
    pictures({ImgURL_}, "LinkWeb.png");
    pictures({ImgMail_}, "LinkMail.png");
    pictures({ImgMoreSkins_}, "LinkSkins.png");
    PicTemp_->setPicture(QPixmap());

    // Places, in pixels of the built-in pictures.
    BackPic_->move(0, 0);
    PicHolder_->setGeometry(20, 56, 180, 138);
    PicMess_->move(20, 56);
    PicUp_->move(218, 56);
    PicLists_->setGeometry(218, PicUp_->geometry().bottom() + 1 + gapY(50), 228, 124);
    LstStations_->setGeometry(4, 2, PicLists_->width() - 8, PicLists_->height() - 4);
    PicDown_->move(PicUp_->x(), PicLists_->geometry().bottom() + 1 + gapY(50));
    PicCount_->setGeometry(PicDown_->x() + gapX(450), PicDown_->y(), 198, PicDown_->height());
    LblCnt_->setGeometry(0, 0, PicCount_->width() - 4, PicCount_->height());

    PicPlay_->move(23, 267);
    skins::PictureBox* previous = PicPlay_;
    for (skins::PictureBox* next :
         {PicStop_, PicRecord_, PicSettings_, PicAdvanceRec_, PicAbout_}) {
        next->move(previous->x() + previous->width() + gapX(35), previous->y());
        previous = next;
    }
    PicRecordStop_->move(PicRecord_->pos());
    PicNews_->setGeometry(PicPlay_->x() - 3, 0, 424, 20);
    PicNews_->move(PicNews_->x(), PicPlay_->y() - PicNews_->height() - gapY(160));
    LblNews_->setGeometry(0, 0, PicNews_->width(), PicNews_->height());
    LblMessage_->setGeometry(0, 0, PicNews_->width(), PicNews_->height());
    PicMin_->move(392, 20);
    PicClose_->move(PicMin_->x() + PicMin_->width() + gapX(50), PicMin_->y());

    PicSettingsBox()->move(20, 48);
    PicAboutMe_->move(PicSettingsBox()->pos());
    const QSize panel = PicSettingsBox()->size();
    PicOK()->move(panel.width() - 14 - PicOK()->width(), panel.height() - 14 - PicOK()->height());
    PicManageStations_->setGeometry(0, 0, panel.width(), panel.height());
    PicManageUp_->move(14, 12);
    PicManageStationsHolder_->setGeometry(14, 31, 262, 138);
    LstManageStations_->setGeometry(4, 2, 254, 134);
    PicManageDown_->move(14, 172);
    LblTot_->setGeometry(46, 172, 228, 16);
    int y = 31;
    for (QPushButton* b : {CmdNew_, CmdDelete_, cmdUp_, CmdDown_, CmdLive_}) {
        b->setGeometry(292, y, 118, 22);
        y += 27;
    }
    PicManageOK_->move(PicOK()->pos());
    PicPhoto_->move(14, 14);
    ImgMail_->move(14, 115);
    ImgURL_->move(14, 143);
    ImgFAQ_->move(14, 171);
    ImgMoreSkins_->move(232, 115);
    PicCloseW_->move(PicOK()->pos());

    // Colours.
    for (QWidget* w : backColorTargets()) {
        skins::applyBackColor(*w, skins::kBuiltinBackColor);
    }
    for (QWidget* w : foreColorTargets()) {
        skins::applyForeColor(*w, skins::kBuiltinForeColor);
    }
    for (QAbstractItemView* list :
         std::initializer_list<QAbstractItemView*>{LstStations_, LstSkins(), LstManageStations_}) {
        QPalette pal = list->palette();
        pal.setColor(QPalette::Highlight, QColor(0xC8, 0x16, 0x1E));
        pal.setColor(QPalette::HighlightedText, Qt::white);
        list->setPalette(pal);
    }
    // The design's own touches, which skins do not change.
    for (QWidget* w : std::initializer_list<QWidget*>{LblRecSetting(), LblSkinHead(), LblName_}) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::WindowText, skins::kBuiltinAccentColor);
        w->setPalette(pal);
    }

    // What shows when the window is new.
    for (QWidget* hidden :
         std::initializer_list<QWidget*>{PicSettingsBox(), PicManageStations_, PicAboutMe_,
                                         PicRecordStop_, LblNews_, PicTemp_}) {
        hidden->hide();
    }
    for (QWidget* shown : std::initializer_list<QWidget*>{PicMess_, LblMessage_, PicRecord_}) {
        shown->show();
    }
    LstSkins()->clear();
    LblCnt_->clear();
    LblTot_->setText(QStringLiteral("Total : 0"));
    LblNews_->clear();
    LblMessage_->setText(kCredit);
    LblMessage_->setToolTip(kCreditTip);
    LblMessage_->setCursor(Qt::PointingHandCursor);
    ChkNews()->setChecked(false);
    OptSampleRate(7)->setChecked(true);
    for (QTimer* timer : {TmrList_, TmrManageList_, TmrNewsSlide_}) {
        timer->stop();
    }
    mnuShowVol_->setText(QStringLiteral("Show"));
    MnuPause_->setText(QStringLiteral("Stop"));
    setWindowIcon(Flash_.at(6));
    BackPic_->lower();
}

std::vector<QWidget*> FrmFM::backColorTargets() const {
    std::vector<QWidget*> targets = {
        LstStations_,       LstSkins(),         LblTot_,
        LstManageStations_, PicNews_,           PicLists_,
        PicCount_,          PicManageStations_, PicManageStationsHolder_};
    for (int i = 0; i < OptSampleRateCount(); ++i) {
        targets.push_back(OptSampleRate(i));
    }
    return targets;
}

std::vector<QWidget*> FrmFM::foreColorTargets() const {
    std::vector<QWidget*> targets = {LblMoreSkins_,
                                     LblNews_,
                                     LstStations_,
                                     LblMessage_,
                                     LblCnt_,
                                     LblTot_,
                                     LstSkins(),
                                     LstManageStations_,
                                     LblRecSetting(),
                                     LblSkinHead(),
                                     LblRecMsg(),
                                     LblShowNews(),
                                     settingsPanel_->recordSource().LblRecordOnlyPlayer(),
                                     LblManageStations(),
                                     LbldownloadSkins(),
                                     LblName_,
                                     LblDesig_,
                                     LblDesigned_,
                                     LblAdd_,
                                     LblEmail_,
                                     LblURL_,
                                     LblFaq_};
    for (int i = 0; i < OptSampleRateCount(); ++i) {
        targets.push_back(OptSampleRate(i));
    }
    return targets;
}

// ---------------------------------------------------------------------------------------------
// Load sequence

const std::array<QString, 6>& FrmFM::requiredFiles() {
    static const std::array<QString, 6> files = {
        QStringLiteral("/lame_enc.dll"), QStringLiteral("/Zorvita.dll"),
        QStringLiteral("/Process.dll"),  QStringLiteral("/Player.dll"),
        QStringLiteral("/Skin.dll"),     QStringLiteral("/Encoder.dll")};
    return files;
}

bool FrmFM::CheckRequiredFiles() {
    for (const QString& file : requiredFiles()) {
        if (isNormalFile(folders_.shipped, file.mid(1))) {
            continue;
        }
        boxes_.show(QStringLiteral("One of the files needed to run this application was not "
                                   "found.") +
                        kCrLf +
                        QStringLiteral("Please make sure the below file is present at the "
                                       "location.") +
                        kCrLf + folders_.shipped + file + kCrLf + kCrLf +
                        QStringLiteral("Note : If you are running this application directly from "
                                       "a zip file then please extract all the files to a folder "
                                       "on your hard disk and then run the Zorvita file from that "
                                       "folder."),
                    platform::MsgExclamation, platform::kAppTitle);
        ended_ = true;
        endProgram_();
        return false;
    }
    return true;
}

void FrmFM::Form_Load() {
    ++loadCount_;
    ended_ = false;
    const bool loaded = platform::trapErrors(boxes_, [this] {
        platform::doEvents();
        // A store that cannot be written is reported, and the window still loads.
        platform::trapErrors(boxes_, [this] {
            settings_.SaveSetting(kApp, QStringLiteral("Install"), QStringLiteral("Location"),
                                  folders_.shipped);
        });
        GetAvailableSkins();
        long keyColour = 0;
        skins::ShapeWindowFromPicture(*this, *BackPic_, keyColour);
        StartupTrace::mark("skin and shape");
        GetVolumeControlSettings();
        if (!CheckRequiredFiles()) {
            return;
        }
        StartupTrace::mark("required files");
        LoadStations();
        PrepareStationLists();
        StartupTrace::mark("station file");
        if (settings_.GetSetting(kApp, QStringLiteral("News"), QStringLiteral("Show")) ==
            QLatin1String("1")) {
            NewNewsSocket();
            FetchHeadlines();
            ChkNews()->setChecked(true);
            ShowHeadlines();
        } else {
            ChkNews()->setChecked(false);
            NoHeadlines();
        }
        recordSource().Load();
    });
    if (!loaded || ended_) {
        return;
    }

    platform::ignoreErrors([this] {
        if (LstStations_->count() > 0) {
            LstStations_->setCurrentRow(0);
        }
    });
    platform::ignoreErrors([this] { SetPlayerStartOptions(); });
    session().playback().SelectLastPlayed();
    settingsPanel_->LoadRecordRate();
}

int FrmFM::RecordRateIndex() const {
    return player_->session().recorder().RecordRateIndex;
}

const QString& FrmFM::RecordSampleRate() const {
    return player_->session().recorder().RecordSampleRate;
}

const QString& FrmFM::Tag() const {
    return player_->session().tag();
}

void FrmFM::setTag(const QString& tag) {
    session().setTag(tag);
}

const QTimer* FrmFM::TmrFlash() const {
    return &player_->session().playback().TmrFlash();
}

void FrmFM::setRecordRate(int index, const QString& sampleRate) {
    if (index < std::numeric_limits<std::int16_t>::min() ||
        index > std::numeric_limits<std::int16_t>::max()) {
        throw platform::Error(6, platform::programName(), QStringLiteral("Overflow"));
    }
    session().recorder().RecordRateIndex = static_cast<std::int16_t>(index);
    session().recorder().RecordSampleRate = sampleRate;
}

QString FrmFM::CurrentSkinName() const {
    return skinLoader_->CurrentSkinName();
}

// ---------------------------------------------------------------------------------------------
// Places where the subsystems plug in. Each runs at its place in the load sequence.

void FrmFM::GetAvailableSkins() {
    skinLoader_->GetAvailableSkins();
}

void FrmFM::GetVolumeControlSettings() {
    session().playback().GetVolumeControlSettings();
}

// A (re)load starts with an unchanged station list.
void FrmFM::LoadStations() {
    stations_->StationsChanged = false;
    stations_->LoadStations();
}
void FrmFM::PrepareStationLists() {
    stations_->PrepareStationLists();
}

// The news subsystem: a fresh socket as Winsock1, and the headline fetch.
void FrmFM::NewNewsSocket() {
    session().news().NewNewsSocket();
}
void FrmFM::FetchHeadlines() {
    session().news().FetchHeadlines();
}

void FrmFM::ShowHeadlines() {
    if (!ChkNews()->isChecked()) {
        return;
    }
    LblMessage_->hide();
    LblNews_->show();
    TmrNewsSlide_->start();
}

void FrmFM::NoHeadlines() {
    LblMessage_->show();
    LblNews_->hide();
    TmrNewsSlide_->stop();
}

void FrmFM::SetPlayerStartOptions() {
    session().playback().ApplyStartupSettings();
}

void FrmFM::ClosePlayer() {
    platform::ignoreErrors([this] { WM()->close(); });
}

void FrmFM::StopPlayback() {
    session().stop();
}

void FrmFM::DeleteTrayIcon() {
    tray_->UpdateTrayIcon(2);
}

// ---------------------------------------------------------------------------------------------
// Shutdown

void FrmFM::Form_QueryUnload() {
    // A recording waits inside the Record click: saving it now keeps what was recorded and lets
    // that wait end. Once its stop action has begun, the action finishes it.
    session().endRecording();
    ClosePlayer();
    DeleteTrayIcon();
}

void FrmFM::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        tray_->Form_Resize();
    }
}

void FrmFM::closeEvent(QCloseEvent* event) {
    Form_QueryUnload();
    event->accept();
    if (std::exchange(closingToEnd_, false)) {
        return;
    }
    // Closed from outside (the window manager, a close the update postponed): Qt no longer ends
    // the program with its last window, so this close ends it, as the Exit button does. The
    // program's other windows close first, so their close handlers run (the help window saves
    // its check box).
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* other : windows) {
        if (other != this && other->isVisible()) {
            other->close();
        }
    }
    endProgram_();
}

void FrmFM::PicClose_Click() {
    platform::trapErrors(boxes_, [this] {
        UnhookHover();
        closeToEnd();
    });
}

void FrmFM::mnuClose_Click() {
    platform::trapErrors(boxes_, [this] {
        DeleteTrayIcon();
        closeToEnd();
    });
}

void FrmFM::closeToEnd() {
    closingToEnd_ = true;
    if (!close()) {
        // Refused while a station update waits for its download: the update closes the window
        // once it has ended, and that close runs the close handler and ends the program.
        closingToEnd_ = false;
        return;
    }
    endProgram_();
}

// ---------------------------------------------------------------------------------------------
// Station list and settings panel

void FrmFM::PicSettings_Click() {
    settingsPanel_->PicSettings_Click();
}

void FrmFM::PicOK_Click() {
    settingsPanel_->PicOK_Click();
}

void FrmFM::LblShowNews_Click() {
    settingsPanel_->LblShowNews_Click();
}

void FrmFM::Reload() {
    // Hidden rather than closed: closing the program's only window would end the program.
    Form_QueryUnload();
    hide();
    LoadDesign();
    newsTicker_->Reset();
    session().playback().Reset();
    Form_Load();
}

}  // namespace app
