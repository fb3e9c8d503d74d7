#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QWidget;

namespace app {

// The window's main menu, the home of every feature that has no button on the skin. It opens on
// a right-button click on the window's surface (see chrome::WindowDrag), on the keyboard's Menu
// key and on Shift+F10; the notification area's menu holds the same entries in a submenu.
//
// A feature adds its entry in the composition (MainServices::composeWindow, through
// FrmFM::mainMenu()) with addFeature; entries keep the order they were added in.
class MainMenu final : public QObject {
  public:
    // The handlers of the built-in entries: the same ones the window's buttons run.
    struct Handlers {
        std::function<void()> play;
        std::function<void()> stop;
        // Starts a recording, or stops the one under way (as the record button in its place does).
        std::function<void()> record;
        std::function<void()> settings;
        std::function<void()> advancedRecorder;
        std::function<void()> about;
        std::function<void()> minimise;
        std::function<void()> close;
        // Whether a recording is under way: the record entry then reads "Stop Recording".
        std::function<bool()> recording;
    };

    // The menus are owned by the window; the keyboard shortcuts work while it is active.
    MainMenu(QWidget& window, Handlers handlers);

    // Adds an entry of a feature between the existing actions and Minimise/Close; it shows in
    // the window's main menu and in the tray menu's submenu (the same QAction object).
    // Returns the action so the feature can make it checkable, give it a shortcut, update its text.
    QAction* addFeature(const QString& text, std::function<void()> trigger);
    QMenu* menu() const { return menu_; }          // the main menu
    QMenu* trayMenu() const { return trayMenu_; }  // the tray's submenu with the same entries
    void popup(const QPoint& globalPos);

    QAction* recordAction() const { return record_; }

  private:
    // Both menus share every action, separators included.
    QAction* add(const QString& text, std::function<void()> trigger);
    QAction* addSeparator();
    void updateTexts();

    QWidget& window_;
    Handlers handlers_;
    QMenu* menu_;
    QMenu* trayMenu_;
    QAction* record_ = nullptr;
    // Features go before this separator, which stands above Minimise and Close.
    QAction* featuresEnd_ = nullptr;
};

}  // namespace app
