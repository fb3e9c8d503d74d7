#include "app/main_menu.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QShortcut>
#include <QWidget>

#include <utility>

namespace app {

MainMenu::MainMenu(QWidget& window, Handlers handlers)
    : QObject(&window),
      window_(window),
      handlers_(std::move(handlers)),
      menu_(new QMenu(&window)),
      trayMenu_(new QMenu(QStringLiteral("Menu"), &window)) {
    menu_->setObjectName(QStringLiteral("mnuMain"));
    trayMenu_->setObjectName(QStringLiteral("mnuTrayMain"));
    const auto run = [this](std::function<void()> Handlers::*handler) {
        return [this, handler] { (handlers_.*handler)(); };
    };
    add(QStringLiteral("Play"), run(&Handlers::play));
    add(QStringLiteral("Stop"), run(&Handlers::stop));
    record_ = add(QStringLiteral("Record"), run(&Handlers::record));
    add(QStringLiteral("Settings"), run(&Handlers::settings));
    add(QStringLiteral("Advanced Recorder"), run(&Handlers::advancedRecorder));
    add(QStringLiteral("About"), run(&Handlers::about));
    // Features come between two separators; with none, the menu shows the two as one.
    addSeparator();
    featuresEnd_ = addSeparator();
    add(QStringLiteral("Minimise"), run(&Handlers::minimise));
    add(QStringLiteral("Close"), run(&Handlers::close));

    for (QMenu* m : {menu_, trayMenu_}) {
        connect(m, &QMenu::aboutToShow, this, &MainMenu::updateTexts);
    }
    // Opened from the keyboard, the menu shows over the window's middle.
    for (const QKeySequence& key :
         {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)}) {
        auto* shortcut = new QShortcut(key, &window_);
        connect(shortcut, &QShortcut::activated, this,
                [this] { popup(window_.mapToGlobal(window_.rect().center())); });
    }
}

QAction* MainMenu::add(const QString& text, std::function<void()> trigger) {
    auto* action = new QAction(text, this);
    connect(action, &QAction::triggered, this, [trigger = std::move(trigger)] { trigger(); });
    for (QMenu* m : {menu_, trayMenu_}) {
        m->addAction(action);
    }
    return action;
}

QAction* MainMenu::addSeparator() {
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    for (QMenu* m : {menu_, trayMenu_}) {
        m->addAction(separator);
    }
    return separator;
}

QAction* MainMenu::addFeature(const QString& text, std::function<void()> trigger) {
    auto* action = new QAction(text, this);
    connect(action, &QAction::triggered, this, [trigger = std::move(trigger)] { trigger(); });
    for (QMenu* m : {menu_, trayMenu_}) {
        m->insertAction(featuresEnd_, action);
    }
    return action;
}

void MainMenu::popup(const QPoint& globalPos) {
    menu_->popup(globalPos);
}

void MainMenu::updateTexts() {
    const bool recording = handlers_.recording && handlers_.recording();
    record_->setText(recording ? QStringLiteral("Stop Recording") : QStringLiteral("Record"));
}

}  // namespace app
