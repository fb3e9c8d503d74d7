#pragma once

#include <QObject>
#include <QPoint>

#include <functional>
#include <utility>

class QWidget;
class QWindow;

namespace platform {
class MessageBoxes;
}

namespace chrome {

// Dragging the borderless window: a press of any mouse button on the window's own surface hands
// the move to the window system, which moves the window with the pointer on X11 and Wayland
// alike. Where the window system refuses, the window follows the pointer by hand until the
// button is released.
//
// The right button also opens the main menu, so its press waits: once the pointer has moved the
// desktop's drag distance (QStyleHints::startDragDistance) with the button held, the move is
// handed over; a release before that is a click. The window system's move has to start while
// the button is down, so it cannot wait for the release.
class WindowDrag final : public QObject {
  public:
    // systemMove asks the window system to move the window and says whether it agreed; the
    // default is QWindow::startSystemMove.
    using SystemMove = std::function<bool(QWindow*)>;
    WindowDrag(QWidget& window, platform::MessageBoxes& boxes, SystemMove systemMove = {});

    // A right-button click that did not drag, at its position on the screen.
    void setRightClick(std::function<void(QPoint)> rightClick) {
        rightClick_ = std::move(rightClick);
    }

    // The press on the window's surface, at a position on the screen.
    void Form_MouseDown(QPoint globalPosition);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The right button has moved far enough: the move starts from where it was pressed.
    void startPendingMove(QPoint globalPosition);

    QWidget& window_;
    platform::MessageBoxes& boxes_;
    SystemMove systemMove_;
    std::function<void(QPoint)> rightClick_;
    bool draggingByHand_ = false;
    // A right-button press that has not yet moved far enough to be a drag.
    bool rightPending_ = false;
    QPoint pressedAt_;
    // Where the pointer was pressed, relative to the window's top-left corner.
    QPoint grabOffset_;
};

}  // namespace chrome
