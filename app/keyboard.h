#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace app {

class FrmFM;

// The main window for keyboard users: shortcuts that work from any of its controls, Enter on the
// station list, and Tab and Shift+Tab going through the visible controls in the order the window
// shows them (top to bottom, left to right; the controls of a panel together, where the panel
// lies). Keys a focused text field or button needs stay with it.
class Keyboard final : public QObject {
  public:
    explicit Keyboard(FrmFM& window);
    ~Keyboard() override;
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    // F1 shows the recording-help window through this.
    void setHelp(std::function<void()> showHelp) { showHelp_ = std::move(showHelp); }

    // The controls Tab goes through now, in order.
    QList<QWidget*> tabChain() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void shortcut(const QKeySequence& key, std::function<void()> run);
    void playStop();
    void record();
    bool moveFocus(bool forward);

    FrmFM& w_;
    std::function<void()> showHelp_;
};

}  // namespace app
