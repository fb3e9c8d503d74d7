#include "history/history_recorder.h"

#include "history/history_store.h"

namespace history {

void HistoryRecorder::played(const QDateTime& when, const QString& station, const QString& url,
                             const QString& title) {
    if (url.isEmpty()) {
        stopped();
        return;
    }
    const bool sameSession = url == url_;
    if (title.isEmpty()) {
        if (!sameSession) {
            url_ = url;
            title_.clear();
            sessionId_ = store_.add(when, station, url, QString());
        }
        return;
    }
    if (sameSession && title == title_) {
        return;
    }
    if (sameSession && sessionId_ != 0) {
        store_.remove(sessionId_);
    }
    url_ = url;
    title_ = title;
    sessionId_ = 0;
    store_.add(when, station, url, title);
}

void HistoryRecorder::stopped() {
    url_.clear();
    title_.clear();
    sessionId_ = 0;
}

}  // namespace history
