#include "app/tray/mod_sys_tray.h"

#include "platform/ui/report_error.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

namespace app {

bool QtTrayIcon::restores(int activationReason, bool statusNotifierHost) {
    return activationReason == QSystemTrayIcon::DoubleClick ||
           (statusNotifierHost && activationReason == QSystemTrayIcon::Trigger);
}

bool QtTrayIcon::statusNotifierHost() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() != nullptr &&
           bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

// Qt picks the kind of tray when the icon is made, by the same test.
QtTrayIcon::QtTrayIcon(QMenu* menu)
    : icon_(std::make_unique<QSystemTrayIcon>()), statusNotifier_(statusNotifierHost()) {
    icon_->setContextMenu(menu);
    connect(icon_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (restores(reason, statusNotifier_)) {
                    Q_EMIT DoubleClicked();
                }
            });
}

QtTrayIcon::~QtTrayIcon() {
    icon_->hide();
}

bool QtTrayIcon::available() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool QtTrayIcon::visible() const {
    return icon_->isVisible();
}

void QtTrayIcon::add(const QIcon& icon, const QString& tip) {
    icon_->setIcon(icon);
    icon_->setToolTip(tip);
    icon_->show();
}

// The icon flashes five times a second while a station plays, mostly to the icon it already
// shows: each real change converts every size of it and tells the desktop again.
void QtTrayIcon::modify(const QIcon& icon, const QString& tip) {
    if (icon.cacheKey() != icon_->icon().cacheKey()) {
        icon_->setIcon(icon);
    }
    if (tip != icon_->toolTip()) {
        icon_->setToolTip(tip);
    }
}

void QtTrayIcon::remove() {
    icon_->hide();
}

ModSysTray::ModSysTray(QWidget& window, std::unique_ptr<TrayIcon> icon,
                       platform::MessageBoxes& boxes, Sources sources)
    : window_(window), boxes_(boxes), sources_(std::move(sources)) {
    replaceIcon(std::move(icon));
}

ModSysTray::~ModSysTray() {
    UpdateTrayIcon(2);
}

void ModSysTray::replaceIcon(std::unique_ptr<TrayIcon> icon) {
    if (icon_) {
        UpdateTrayIcon(2);
    }
    icon_ = std::move(icon);
    connect(icon_.get(), &TrayIcon::DoubleClicked, this, &ModSysTray::mnuShow_Click);
}

QString ModSysTray::TrayTip(bool playing, const QString& station) {
    QString tip = QStringLiteral("Velmo's Online Radio");
    if (playing) {
        tip += QStringLiteral(" is Playing : ") + station;
    }
    return CutTip(tip);
}

QString ModSysTray::CutTip(const QString& tip, int maxBytes) {
    int bytes = 0;
    int i = 0;
    while (i < tip.size()) {
        const QChar c = tip.at(i);
        int units = 1;
        int size = 3;
        if (c.unicode() < 0x80) {
            size = 1;
        } else if (c.unicode() < 0x800) {
            size = 2;
        } else if (c.isHighSurrogate() && i + 1 < tip.size() && tip.at(i + 1).isLowSurrogate()) {
            units = 2;
            size = 4;
        }
        if (bytes + size > maxBytes) {
            break;
        }
        bytes += size;
        i += units;
    }
    return tip.left(i);
}

QString ModSysTray::tip() const {
    const QString first = TrayTip(sources_.playing(), sources_.currentStation());
    const QString more = tipLines_ ? tipLines_() : QString();
    return more.isEmpty() ? first : first + QLatin1Char('\n') + more;
}

void ModSysTray::UpdateTrayIcon(int message) {
    // The desktop's answer is not looked at: a missing or busy notification area is no error.
    platform::ignoreErrors([&] {
        switch (message) {
            case 0:
                if (icon_->available()) {
                    icon_->add(window_.windowIcon(), tip());
                }
                break;
            case 1:
                if (icon_->visible()) {
                    icon_->modify(window_.windowIcon(), tip());
                }
                break;
            case 2:
                if (icon_->visible()) {
                    icon_->remove();
                }
                break;
            default:
                break;
        }
    });
}

void ModSysTray::PicMin_Click() {
    platform::trapErrors(boxes_, [this] {
        if (sources_.endRollover) {
            sources_.endRollover();
        }
        window_.setWindowState(window_.windowState() | Qt::WindowMinimized);
    });
}

// Without a notification area the window only minimises to the taskbar: hidden, it could not
// be brought back.
void ModSysTray::Form_Resize() {
    platform::trapErrors(boxes_, [this] {
        if (!window_.isMinimized() || !icon_->available() || icon_->visible()) {
            return;
        }
        UpdateTrayIcon(0);
        window_.hide();
    });
}

void ModSysTray::mnuShow_Click() {
    platform::trapErrors(boxes_, [this] {
        window_.setWindowState(window_.windowState() & ~Qt::WindowMinimized);
        window_.show();
        window_.raise();
        window_.activateWindow();
        UpdateTrayIcon(2);
    });
}

}  // namespace app
