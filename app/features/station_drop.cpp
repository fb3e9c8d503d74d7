#include "app/features/station_drop.h"

#include "playlists/station_import.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

namespace app {

StationDrop::StationDrop(
    QWidget& target, playlists::StationSink& sink,
    std::function<void(const playlists::ImportReport&, std::exception_ptr)> done)
    : QObject(&target), target_(target), sink_(sink), done_(std::move(done)) {
    target_.setAcceptDrops(true);
    target_.installEventFilter(this);
}

bool StationDrop::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &target_) {
        return false;
    }
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (drag->mimeData() != nullptr && playlists::canImportDrop(*drag->mimeData())) {
                drag->acceptProposedAction();
            } else {
                drag->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (drop->mimeData() == nullptr || !playlists::canImportDrop(*drop->mimeData())) {
                drop->ignore();
                return true;
            }
            drop->acceptProposedAction();
            // The report may open a message box: it runs after the drag has ended, so the
            // source program is not left waiting for the drop to finish.
            playlists::ImportReport report;
            std::exception_ptr failure;
            try {
                report = playlists::importDrop(*drop->mimeData(), sink_);
            } catch (...) {
                failure = std::current_exception();
            }
            QMetaObject::invokeMethod(
                this, [this, report, failure] { done_(report, failure); }, Qt::QueuedConnection);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace app
