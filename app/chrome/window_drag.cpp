#include "app/chrome/window_drag.h"

#include "platform/ui/report_error.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace chrome {

WindowDrag::WindowDrag(QWidget& window, platform::MessageBoxes& boxes, SystemMove systemMove)
    : QObject(&window), window_(window), boxes_(boxes), systemMove_(std::move(systemMove)) {
    if (!systemMove_) {
        systemMove_ = [](QWindow* w) { return w != nullptr && w->startSystemMove(); };
    }
    window_.installEventFilter(this);
}

void WindowDrag::Form_MouseDown(QPoint globalPosition) {
    platform::trapErrors(boxes_, [&] {
        // A control that holds the pointer would keep the move from the window system.
        if (QWidget* grabber = QWidget::mouseGrabber()) {
            grabber->releaseMouse();
        }
        draggingByHand_ = !systemMove_(window_.windowHandle());
        grabOffset_ = globalPosition - window_.pos();
    });
}

void WindowDrag::startPendingMove(QPoint globalPosition) {
    rightPending_ = false;
    Form_MouseDown(pressedAt_);
    if (draggingByHand_) {
        window_.move(globalPosition - grabOffset_);
    }
}

bool WindowDrag::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &window_) {
        return false;
    }
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* press = static_cast<QMouseEvent*>(event);
            if (press->button() == Qt::RightButton) {
                rightPending_ = true;
                pressedAt_ = press->globalPosition().toPoint();
                return true;
            }
            Form_MouseDown(press->globalPosition().toPoint());
            return true;
        }
        case QEvent::MouseMove:
            if (rightPending_) {
                auto* move = static_cast<QMouseEvent*>(event);
                const QPoint at = move->globalPosition().toPoint();
                if (!(move->buttons() & Qt::RightButton)) {
                    rightPending_ = false;
                } else if ((at - pressedAt_).manhattanLength() >=
                           QGuiApplication::styleHints()->startDragDistance()) {
                    startPendingMove(at);
                }
                return true;
            }
            if (draggingByHand_) {
                auto* move = static_cast<QMouseEvent*>(event);
                if (move->buttons() == Qt::NoButton) {
                    draggingByHand_ = false;
                    return false;
                }
                window_.move(move->globalPosition().toPoint() - grabOffset_);
                return true;
            }
            return false;
        case QEvent::MouseButtonRelease: {
            draggingByHand_ = false;
            auto* release = static_cast<QMouseEvent*>(event);
            if (rightPending_ && release->button() == Qt::RightButton) {
                rightPending_ = false;
                if (rightClick_) {
                    rightClick_(release->globalPosition().toPoint());
                }
                return true;
            }
            return false;
        }
        default:
            return false;
    }
}

}  // namespace chrome
