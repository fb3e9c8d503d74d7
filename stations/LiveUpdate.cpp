#include "stations/LiveUpdate.h"

#include "common/VendorSite.h"
#include "platform/ui/error.h"
#include "platform/ui/message_box.h"
#include "platform/ui/report_error.h"
#include "stations/StationFile.h"
#include "stations/StationListModel.h"
#include "stations/StationLists.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QUrl>
#include <QWidget>

#include <utility>

namespace {

// The wait pointer over the whole application for as long as the update runs, also when it
// fails: a pointer set on the window would lose to the hand of the panel's buttons.
class WaitPointer {
  public:
    WaitPointer() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitPointer() { QGuiApplication::restoreOverrideCursor(); }
    WaitPointer(const WaitPointer&) = delete;
    WaitPointer& operator=(const WaitPointer&) = delete;
};

// While the download waits, clicks and keys are dropped for the window: they are not kept for
// later either, so a click on "update" during the wait does not start a second one. Closing the
// window is refused and noted, so that the window closes once the update has ended: a close let
// through here would end the program in the middle of the update.
class IgnoreUserInput final : public QObject {
  public:
    IgnoreUserInput(QWidget* window, bool& closeAsked) : window_(window), closeAsked_(closeAsked) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~IgnoreUserInput() override { QCoreApplication::instance()->removeEventFilter(this); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Wheel:
            case QEvent::ContextMenu:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd: {
                const auto* widget = qobject_cast<const QWidget*>(watched);
                return widget && window_ && widget->window() == window_->window();
            }
            case QEvent::Close:
                // A close event that is eaten still counts as accepted: it must be ignored.
                if (window_ && watched == window_->window()) {
                    event->ignore();
                    closeAsked_ = true;
                    return true;
                }
                return false;
            default:
                return false;
        }
    }

  private:
    QWidget* window_;
    bool& closeAsked_;
};

// Update.dll is a temporary file: it never outlives the update, whatever happened.
class RemoveOnExit {
  public:
    explicit RemoveOnExit(QString path) : path_(std::move(path)) {}
    ~RemoveOnExit() { QFile::remove(path_); }
    RemoveOnExit(const RemoveOnExit&) = delete;
    RemoveOnExit& operator=(const RemoveOnExit&) = delete;

  private:
    QString path_;
};

}  // namespace

LiveUpdate::LiveUpdate(StationLists& lists, platform::MessageBoxes& boxes, QString appFolder,
                       QWidget* window, DownloadLimits limits)
    : lists_(lists),
      boxes_(boxes),
      appFolder_(std::move(appFolder)),
      window_(window),
      limits_(limits) {}

QString LiveUpdate::updateFile() const {
    return appFolder_ + QStringLiteral("/Update.dll");
}

void LiveUpdate::CmdLive_Click() {
    platform::trapErrors(boxes_, [this] {
        if (boxes_.show(QStringLiteral("This will download new radio stations that are available "
                                       "on Velmo's website.\r\n"
                                       "Are you sure you want to downlaod and update your stations "
                                       "list?"),
                        platform::MsgQuestion + platform::MsgYesNo,
                        platform::kAppTitle) != platform::MsgAnswer::Yes) {
            return;
        }
        const WaitPointer wait;
        const RemoveOnExit removeUpdateFile(updateFile());
        if (!DownloadStationUpdate()) {
            return;
        }
        MergeFiles();
        lists_.LoadStations();
    });
    if (std::exchange(closeAsked_, false) && window_) {
        // After this handler has returned, as if the close came now.
        QMetaObject::invokeMethod(window_->window(), &QWidget::close, Qt::QueuedConnection);
    }
}

bool LiveUpdate::DownloadStationUpdate() {
    QByteArray text;
    {
        const IgnoreUserInput ignoreInput(window_, closeAsked_);
        text = DownloadFile(QUrl(VendorUrl(QStringLiteral("/FM/Player.dll"))), limits_);
    }
    if (text.trimmed().isEmpty()) {
        return true;
    }
    // What a browser would have wrapped around a plain file; a plain download has none of it.
    for (const char* wrapping : {"<HEAD></HEAD>", "<BODY><PRE>", "</PRE></BODY>"}) {
        text.replace(wrapping, "");
    }
    QFile file(updateFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size() ||
        !file.flush()) {
        throw platform::Error(75, platform::programName(),
                              QStringLiteral("The file \"%1\" could not be written: %2")
                                  .arg(updateFile(), file.errorString()));
    }
    file.close();
    return LoadStationUpdate();
}

bool LiveUpdate::LoadStationUpdate() {
    QFile file(updateFile());
    if (!file.exists()) {
        boxes_.show(QStringLiteral("Update.dll file not found. Please make sure the file is "
                                   "present at the below path\r\n") +
                        appFolder_,
                    platform::MsgCritical, platform::kAppTitle);
        return false;
    }
    LstManageStations2.clear();
    LstURLS2.clear();
    if (!file.open(QIODevice::ReadOnly)) {
        throw platform::Error(75, platform::programName(),
                              QStringLiteral("The file \"%1\" could not be read: %2")
                                  .arg(updateFile(), file.errorString()));
    }
    for (const StationEntry& s : ParseStationFile(file.readAll())) {
        LstManageStations2.append(s.name);
        LstURLS2.append(s.url);
    }
    file.close();
    file.remove();
    return true;
}

void LiveUpdate::MergeFiles() {
    LstManageStations3.clear();
    LstURLS3.clear();
    QStringList existing;
    for (const StationEntry& s : lists_.model().stations()) {
        LstManageStations3.append(s.name.trimmed());
        LstURLS3.append(s.url.trimmed());
        existing.append(LstURLS3.back());
    }
    int added = 0;
    for (qsizetype k = 0; k < LstURLS2.size(); ++k) {
        const QString url = LstURLS2[k].trimmed();
        if (existing.contains(url)) {
            continue;
        }
        LstManageStations3.append(LstManageStations2.value(k).trimmed());
        LstURLS3.append(url);
        ++added;
    }
    if (added == 0) {
        boxes_.show(QStringLiteral("No new stations available for update, your stations list is "
                                   "up-to-date."),
                    platform::MsgInformation, platform::kAppTitle);
        return;
    }
    WriteStationFile(lists_.stationFile(), LstManageStations3, LstURLS3);
    boxes_.show(QStringLiteral("Successfully created the new stations file.\r\n\r\n") +
                    QString::number(added) + QStringLiteral(" new station(s) added."),
                platform::MsgInformation, platform::kAppTitle);
    lists_.LstManageStations_Click();
}
