#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

// For tests and benchmarks only: the program's controls on the session bus, pressed the way a
// screen reader presses them (their accessible press or toggle action), so that a benchmark
// drives the real window's handlers with no pointer automation. It exists only when the
// environment variable ZORVITA_TEST_CONTROL is set; a user's program never has it.
//   service "org.zorvita.TestControl.<program>", object "/TestControl",
//   interface "org.zorvita.TestControl":
//   A control is named by its object name or, as a screen reader names it, by its accessible
//   name (a button's caption, a form field's label without its colon).
//   Press(name) -> bool        the control with that name, in any window (deferred: the call is
//                              answered first, as a handler may run a loop of its own)
//   Select(list, text) -> bool makes the item with that text current in a list, or chooses it
//                              in a combo box as a user does (its "activated" handlers run)
//   Items(list) -> strings     the items of a list, a combo box or a tree's first column
//   SetText(name, text) -> bool  the value of an edit, a spin box or a date or time box (in
//                              the box's own display format), as an accessible value is set
//   Trigger(entry) -> bool     the menu entry with that text, in any menu (deferred)
//   Close(window) -> bool      closes that window as its title bar's close button does
//   Shown(name) -> bool        whether the control is on screen (a user can see and press it)
//   Text(name) -> string       a label's, an edit's or a button's text
//   Message() -> string        the text of the message box shown, "" when none is
//   Answer(button) -> bool     presses the message box's button with that caption ("No")
//   Windows() -> strings       the visible windows' object names (class names for unnamed
//                              ones, such as "QMessageBox"), " (minimised)" after a minimised one
//   Stall() -> int             the longest time in ms the window's thread was kept from its
//                              events since the last call (or the start): how late a repaint
//                              or a key press could have been served
class TestControl final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.zorvita.TestControl")

  public:
    static constexpr const char* kVariable = "ZORVITA_TEST_CONTROL";
    static constexpr const char* kPath = "/TestControl";

    // Null unless the variable is set; with no session bus it says so on stderr and is null.
    static std::unique_ptr<TestControl> fromEnvironment(const QString& program);

    explicit TestControl(QObject* parent = nullptr);
    ~TestControl() override;

    // The bus name this object was registered under.
    const QString& service() const { return service_; }

  public Q_SLOTS:
    bool Press(const QString& name);
    bool Select(const QString& list, const QString& text);
    QStringList Items(const QString& list);
    bool SetText(const QString& name, const QString& text);
    bool Trigger(const QString& entry);
    bool Close(const QString& window);
    bool Shown(const QString& name);
    QString Text(const QString& name);
    QString Message();
    bool Answer(const QString& button);
    QStringList Windows();
    int Stall();

  protected:
    bool event(QEvent* event) override;

  private:
    QString service_;
    // A thread of its own posts a stamped event every 20 ms: how late each is handled is how long
    // the window's thread was kept from its events. Posted events, not a timer: a wait that lets
    // the window repaint but runs no timers (a recording's stop) is not a stall.
    std::thread stamper_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool ending_ = false;
    QElapsedTimer sinceStamp_;  // since the last stamp was handled
    qint64 worstLateMs_ = 0;
};

}  // namespace platform
