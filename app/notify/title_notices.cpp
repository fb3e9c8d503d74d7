#include "app/notify/title_notices.h"

#include "session/radio_session.h"

#include <utility>

namespace app {

TitleNotices::TitleNotices(std::unique_ptr<platform::Notifications> notifications, Sources sources)
    : notifications_(std::move(notifications)), sources_(std::move(sources)) {}

TitleNotices::~TitleNotices() = default;

void TitleNotices::titleChanged(const QString& title) {
    if (title == last_) {
        return;
    }
    last_ = title;
    if (title.isEmpty() || !sources_.outOfSight() || !sources_.enabled()) {
        return;
    }
    if (actionPressed_ && actionOffered_()) {
        notifications_->notifyWithActions(
            title, sources_.station(),
            {platform::NoticeAction{QStringLiteral("title-action"), actionLabel_}},
            [pressed = actionPressed_](const QString&) { pressed(); });
        return;
    }
    notifications_->notify(title, sources_.station());
}

void TitleNotices::offerAction(const QString& label, std::function<bool()> offered,
                               std::function<void()> pressed) {
    actionLabel_ = label;
    actionOffered_ = std::move(offered);
    actionPressed_ = std::move(pressed);
}

std::unique_ptr<TitleNotices> noticeTitles(session::RadioSession& radio,
                                           std::function<bool()> outOfSight,
                                           std::function<bool()> enabled) {
    session::RadioSession* r = &radio;
    auto notices = std::make_unique<TitleNotices>(
        std::make_unique<platform::DesktopNotifications>(
            QStringLiteral("Zorvita"), QStringLiteral("zorvita"), QStringLiteral("zorvita")),
        TitleNotices::Sources{std::move(outOfSight), std::move(enabled),
                              [r] { return r->currentStation(); }});
    QObject::connect(r, &session::RadioSession::titleChanged, notices.get(),
                     [n = notices.get()](const QString& title) { n->titleChanged(title); });
    return notices;
}

}  // namespace app
