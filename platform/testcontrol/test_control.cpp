#include "platform/testcontrol/test_control.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace platform {

namespace {

// A caption as it reads, without the mark of its keyboard mnemonic.
QString withoutMnemonic(QString text) {
    return text.remove(QLatin1Char('&'));
}

// What a screen reader calls the control: its caption or accessible name, or the label a form
// gives it (a combo box's accessible name is its current item; the label names it by relation),
// with no mnemonic and no colon.
bool calledSo(QWidget* w, const QString& wanted) {
    const auto clean = [](QString text) {
        text = withoutMnemonic(text).trimmed();
        if (text.endsWith(QLatin1Char(':'))) {
            text.chop(1);
        }
        return text;
    };
    if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        a != nullptr && clean(a->text(QAccessible::Name)) == wanted) {
        return true;
    }
    if (QWidget* parent = w->parentWidget()) {
        for (QLabel* label : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
            if (label->buddy() == w && clean(label->text()) == wanted) {
                return true;
            }
        }
    }
    return false;
}

// A name can be used by hidden twins (a picture button's rollover picture): the visible one is
// the control a user would meet. Object names come first; accessible names are looked up only
// among visible controls.
QWidget* findControl(const QString& name) {
    QWidget* hidden = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        QList<QWidget*> candidates = top->findChildren<QWidget*>(name);
        if (top->objectName() == name) {
            candidates.prepend(top);
        }
        for (QWidget* w : candidates) {
            if (w->isVisible()) {
                return w;
            }
            if (hidden == nullptr) {
                hidden = w;
            }
        }
    }
    if (hidden != nullptr) {
        return hidden;
    }
    // The dialog waiting for an answer first, as only it takes input then; then the window a
    // user is in.
    QList<QWidget*> tops = QApplication::topLevelWidgets();
    for (QWidget* first : {QApplication::activeWindow(), QApplication::activeModalWidget()}) {
        if (first != nullptr && tops.removeOne(first)) {
            tops.prepend(first);
        }
    }
    for (QWidget* top : tops) {
        if (!top->isVisible()) {
            continue;
        }
        // A window's accessible name is its title.
        QList<QWidget*> candidates = top->findChildren<QWidget*>();
        candidates.prepend(top);
        for (QWidget* w : candidates) {
            // A form's label carries the name of the field it labels.
            if (w->isVisible() && qobject_cast<QLabel*>(w) == nullptr && calledSo(w, name)) {
                return w;
            }
        }
    }
    return nullptr;
}

QString pressActionOf(QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    QAccessibleActionInterface* actions = a != nullptr ? a->actionInterface() : nullptr;
    if (actions == nullptr) {
        return {};
    }
    const QStringList names = actions->actionNames();
    for (const QString& wanted :
         {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::toggleAction()}) {
        if (names.contains(wanted)) {
            return wanted;
        }
    }
    return {};
}

QMessageBox* shownMessage() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(top); box != nullptr && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

constexpr int kTickMs = 20;

QEvent::Type stampType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

struct Stamp final : QEvent {
    Stamp() : QEvent(stampType()) {}
    const std::chrono::steady_clock::time_point posted = std::chrono::steady_clock::now();
};

}  // namespace

std::unique_ptr<TestControl> TestControl::fromEnvironment(const QString& program) {
    if (qEnvironmentVariableIsEmpty(kVariable)) {
        return nullptr;
    }
    auto control = std::make_unique<TestControl>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    control->service_ = QStringLiteral("org.zorvita.TestControl.") + program;
    if (!bus.isConnected() ||
        !bus.registerObject(QLatin1String(kPath), control.get(), QDBusConnection::ExportAllSlots) ||
        !bus.registerService(control->service_)) {
        std::fprintf(stderr, "%s: the test control could not be put on the session bus\n",
                     kVariable);
        return nullptr;
    }
    return control;
}

TestControl::TestControl(QObject* parent) : QObject(parent) {
    sinceStamp_.start();
    stamper_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        while (
            !wake_.wait_for(lock, std::chrono::milliseconds(kTickMs), [this] { return ending_; })) {
            QCoreApplication::postEvent(this, new Stamp);
        }
    });
}

TestControl::~TestControl() {
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_all();
    stamper_.join();
    QCoreApplication::removePostedEvents(this, stampType());
    if (!service_.isEmpty()) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService(service_);
        bus.unregisterObject(QLatin1String(kPath));
    }
}

bool TestControl::Press(const QString& name) {
    QWidget* w = findControl(name);
    if (w == nullptr || !w->isEnabled()) {
        return false;
    }
    const QString action = pressActionOf(w);
    if (action.isEmpty()) {
        return false;
    }
    QTimer::singleShot(0, this, [target = QPointer<QWidget>(w), action] {
        if (target == nullptr) {
            return;
        }
        if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(target)) {
            if (QAccessibleActionInterface* actions = a->actionInterface()) {
                actions->doAction(action);
            }
        }
    });
    return true;
}

bool TestControl::Select(const QString& list, const QString& text) {
    QWidget* w = findControl(list);
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        const int index = combo->findText(text);
        if (index < 0 || !combo->isEnabled()) {
            return false;
        }
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
        return true;
    }
    auto* box = qobject_cast<QListWidget*>(w);
    if (box == nullptr) {
        return false;
    }
    const QList<QListWidgetItem*> items = box->findItems(text, Qt::MatchExactly);
    if (items.isEmpty()) {
        return false;
    }
    box->setCurrentItem(items.first());
    items.first()->setSelected(true);
    return true;
}

QStringList TestControl::Items(const QString& list) {
    QStringList items;
    QWidget* w = findControl(list);
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        for (int i = 0; i < combo->count(); ++i) {
            items.append(combo->itemText(i));
        }
    } else if (auto* box = qobject_cast<QListWidget*>(w)) {
        for (int i = 0; i < box->count(); ++i) {
            items.append(box->item(i)->text());
        }
    } else if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            items.append(tree->topLevelItem(i)->text(0));
        }
    }
    return items;
}

bool TestControl::SetText(const QString& name, const QString& text) {
    QWidget* w = findControl(name);
    if (w == nullptr || !w->isEnabled()) {
        return false;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(w); edit != nullptr && !edit->isReadOnly()) {
        edit->setText(text);
        return true;
    }
    if (auto* box = qobject_cast<QDateTimeEdit*>(w)) {
        const QDateTime value = QDateTime::fromString(text, box->displayFormat());
        if (!value.isValid()) {
            return false;
        }
        // A time box keeps its date and a date box its time.
        if (box->displayedSections() & QDateTimeEdit::DateSections_Mask) {
            box->setDate(value.date());
        }
        if (box->displayedSections() & QDateTimeEdit::TimeSections_Mask) {
            box->setTime(value.time());
        }
        return true;
    }
    if (auto* spin = qobject_cast<QSpinBox*>(w)) {
        bool ok = false;
        const int value = text.toInt(&ok);
        if (!ok || value < spin->minimum() || value > spin->maximum()) {
            return false;
        }
        spin->setValue(value);
        return true;
    }
    return false;
}

bool TestControl::Trigger(const QString& entry) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // Recursive: also the entries a menu's keeper object owns.
        for (QAction* action : top->findChildren<QAction*>()) {
            if (action->isSeparator() || withoutMnemonic(action->text()) != entry) {
                continue;
            }
            if (!action->isEnabled()) {
                return false;
            }
            QTimer::singleShot(0, this, [target = QPointer<QAction>(action)] {
                if (target != nullptr) {
                    target->trigger();
                }
            });
            return true;
        }
    }
    return false;
}

bool TestControl::Close(const QString& window) {
    QWidget* w = findControl(window);
    if (w == nullptr || !w->isWindow()) {
        return false;
    }
    QTimer::singleShot(0, this, [target = QPointer<QWidget>(w)] {
        if (target != nullptr) {
            target->close();
        }
    });
    return true;
}

bool TestControl::Shown(const QString& name) {
    const QWidget* w = findControl(name);
    return w != nullptr && w->isVisible();
}

QString TestControl::Text(const QString& name) {
    QWidget* w = findControl(name);
    if (auto* label = qobject_cast<QLabel*>(w)) {
        return label->text();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        return edit->text();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        return button->text();
    }
    return {};
}

QString TestControl::Message() {
    QMessageBox* box = shownMessage();
    return box != nullptr ? box->text() : QString();
}

bool TestControl::Answer(const QString& button) {
    QMessageBox* box = shownMessage();
    if (box == nullptr) {
        return false;
    }
    for (QAbstractButton* b : box->buttons()) {
        if (withoutMnemonic(b->text()) == button) {
            QTimer::singleShot(0, this, [target = QPointer<QAbstractButton>(b)] {
                if (target != nullptr) {
                    target->click();
                }
            });
            return true;
        }
    }
    return false;
}

bool TestControl::event(QEvent* event) {
    if (event->type() != stampType()) {
        return QObject::event(event);
    }
    const auto late = std::chrono::steady_clock::now() - static_cast<Stamp*>(event)->posted;
    worstLateMs_ = std::max<qint64>(
        worstLateMs_, std::chrono::duration_cast<std::chrono::milliseconds>(late).count());
    sinceStamp_.restart();
    return true;
}

int TestControl::Stall() {
    // The time since the last stamp counts too: the thread may be answering in the middle of it.
    const qint64 worst = std::max(worstLateMs_, sinceStamp_.elapsed() - kTickMs);
    worstLateMs_ = 0;
    return static_cast<int>(std::max<qint64>(worst, 0));
}

QStringList TestControl::Windows() {
    QStringList shown;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->isWindow()) {
            QString name = top->objectName().isEmpty()
                               ? QString::fromLatin1(top->metaObject()->className())
                               : top->objectName();
            if (top->isMinimized()) {
                name += QStringLiteral(" (minimised)");
            }
            shown.append(name);
        }
    }
    return shown;
}

}  // namespace platform
