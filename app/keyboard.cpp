#include "app/keyboard.h"

#include "app/controls.h"
#include "app/frm_fm.h"
#include "session/radio_session.h"
#include "skins/picture_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QShortcut>

#include <algorithm>
#include <utility>
#include <vector>

namespace app {

namespace {

struct Placed {
    QWidget* widget;
    QRect at;
};

// Rows first, then left to right within a row: a control joins the row while it starts above the
// bottom of the row's first control, so buttons a few pixels apart read as one row.
void orderByRows(std::vector<Placed>& items) {
    std::stable_sort(items.begin(), items.end(),
                     [](const Placed& a, const Placed& b) { return a.at.top() < b.at.top(); });
    auto rowStart = items.begin();
    while (rowStart != items.end()) {
        const int rowBottom = rowStart->at.top() + std::max(1, rowStart->at.height() / 2);
        auto rowEnd = std::find_if(rowStart, items.end(), [rowBottom](const Placed& p) {
            return p.at.top() >= rowBottom;
        });
        std::stable_sort(rowStart, rowEnd, [](const Placed& a, const Placed& b) {
            return a.at.left() < b.at.left();
        });
        rowStart = rowEnd;
    }
}

bool takesTab(const QWidget* w) {
    return (w->focusPolicy() & Qt::TabFocus) != 0 && w->isVisible() && w->isEnabled() &&
           w->focusProxy() == nullptr;
}

// A key a focused control acts on itself: Space and Enter press buttons.
bool buttonKey(const QWidget* focus, const QKeyEvent* key) {
    const bool pressKey =
        key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (!pressKey || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        return false;
    }
    const auto* box = qobject_cast<const skins::PictureBox*>(focus);
    const auto* label = qobject_cast<const ClickLabel*>(focus);
    return (box != nullptr && box->isButton()) ||
           (label != nullptr && label->kind() != ClickLabel::Kind::Text) ||
           qobject_cast<const QAbstractButton*>(focus);
}

}  // namespace

Keyboard::Keyboard(FrmFM& window) : QObject(&window), w_(window) {
    shortcut(QKeySequence(Qt::Key_Space), [this] { playStop(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_R), [this] { record(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), [this] { w_.PicSettings()->press(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_M), [this] { w_.PicMin()->press(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { w_.PicClose()->press(); });
    shortcut(QKeySequence(Qt::Key_F1), [this] {
        if (showHelp_) {
            showHelp_();
        }
    });
    w_.LstStations()->installEventFilter(this);
    // Tab and the keys of focused buttons reach the focused control before the window sees them.
    qApp->installEventFilter(this);
}

Keyboard::~Keyboard() {
    qApp->removeEventFilter(this);
}

void Keyboard::shortcut(const QKeySequence& key, std::function<void()> run) {
    auto* s = new QShortcut(key, &w_);
    connect(s, &QShortcut::activated, this, std::move(run));
}

void Keyboard::playStop() {
    if (w_.session().playback().IsPlaying()) {
        w_.PicStop()->press();
    } else {
        w_.PicPlay()->press();
    }
}

void Keyboard::record() {
    if (w_.session().recording()) {
        w_.PicRecordStop()->press();
    } else {
        w_.PicRecord()->press();
    }
}

QList<QWidget*> Keyboard::tabChain() const {
    // Grouped by the window's own children: a panel's controls stay together where it lies.
    std::vector<Placed> groups;
    std::vector<std::vector<Placed>> members;
    for (QWidget* control : w_.findChildren<QWidget*>()) {
        if (!takesTab(control) || control->window() != &w_) {
            continue;
        }
        QWidget* group = control;
        while (group->parentWidget() != &w_) {
            group = group->parentWidget();
        }
        auto found = std::find_if(groups.begin(), groups.end(),
                                  [group](const Placed& p) { return p.widget == group; });
        if (found == groups.end()) {
            groups.push_back({group, group->geometry()});
            members.emplace_back();
            found = groups.end() - 1;
        }
        const QPoint at = control->mapTo(&w_, QPoint(0, 0));
        members[static_cast<std::size_t>(found - groups.begin())].push_back(
            {control, QRect(at, control->size())});
    }
    std::vector<Placed> ordered = groups;
    orderByRows(ordered);
    QList<QWidget*> chain;
    for (const Placed& g : ordered) {
        const auto index = static_cast<std::size_t>(
            std::find_if(groups.begin(), groups.end(),
                         [&g](const Placed& p) { return p.widget == g.widget; }) -
            groups.begin());
        orderByRows(members[index]);
        for (const Placed& m : members[index]) {
            chain.append(m.widget);
        }
    }
    return chain;
}

bool Keyboard::moveFocus(bool forward) {
    const QList<QWidget*> chain = tabChain();
    if (chain.isEmpty()) {
        return false;
    }
    const qsizetype at = chain.indexOf(QApplication::focusWidget());
    qsizetype next = 0;
    if (at < 0) {
        next = forward ? 0 : chain.size() - 1;
    } else {
        next = (at + (forward ? 1 : chain.size() - 1)) % chain.size();
    }
    chain.at(next)->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool Keyboard::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == w_.LstStations() && type == QEvent::KeyPress &&
        (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        // Enter on a station plays it, as a double click does.
        if (QListWidgetItem* item = w_.LstStations()->currentItem()) {
            Q_EMIT w_.LstStations()->itemDoubleClicked(item);
            return true;
        }
        return false;
    }
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr || watched != focus || focus->window() != &w_) {
        return false;
    }
    if (type == QEvent::ShortcutOverride) {
        // The focused button takes its own Space and Enter instead of the window's shortcut.
        if (buttonKey(focus, key)) {
            event->accept();
        }
        return false;
    }
    const bool tab = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ControlModifier);
    const bool backtab = key->key() == Qt::Key_Backtab ||
                         (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
    if (backtab) {
        return moveFocus(false);
    }
    if (tab) {
        return moveFocus(true);
    }
    return false;
}

}  // namespace app
