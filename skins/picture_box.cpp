#include "skins/picture_box.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace skins {

namespace {

// Picture buttons are read as push buttons (or links) that can be pressed; the other boxes are
// panels. The role is asked each time: a box becomes a button after it is made.
class PictureBoxAccessible final : public QAccessibleWidget {
  public:
    explicit PictureBoxAccessible(PictureBox* box) : QAccessibleWidget(box) {}

    QAccessible::Role role() const override {
        if (box()->isLink()) {
            return QAccessible::Link;
        }
        return box()->isButton() ? QAccessible::Button : QAccessible::Pane;
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (box()->isButton()) {
            names.prepend(pressAction());
        }
        return names;
    }

    void doAction(const QString& actionName) override {
        if (actionName == pressAction() && box()->isButton()) {
            box()->press();
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }

  private:
    PictureBox* box() const { return static_cast<PictureBox*>(widget()); }
};

QAccessibleInterface* pictureBoxFactory(const QString&, QObject* object) {
    if (auto* box = qobject_cast<PictureBox*>(object)) {
        return new PictureBoxAccessible(box);
    }
    return nullptr;
}

}  // namespace

PictureBox::PictureBox(QWidget* parent, const QString& name) : QWidget(parent) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(pictureBoxFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(name);
    setMouseTracking(true);
}

void PictureBox::makeButton(const QString& name, const QString& description) {
    button_ = true;
    setAccessibleName(name);
    setAccessibleDescription(description);
    setFocusPolicy(Qt::StrongFocus);
}

void PictureBox::makeLink(const QString& name, const QString& description) {
    link_ = true;
    makeButton(name, description);
}

void PictureBox::press() {
    const QPoint centre = rect().center();
    Q_EMIT MouseDown(Qt::LeftButton, centre);
    Q_EMIT MouseUp(Qt::LeftButton, centre);
    Q_EMIT Click();
}

void PictureBox::setPicture(const QPixmap& picture) {
    picture_ = picture;
    if (autoSize_ && !picture_.isNull()) {
        resize(picture_.deviceIndependentSize().toSize());
    }
    update();
}

void PictureBox::setAutoSize(bool on) {
    autoSize_ = on;
    if (autoSize_ && !picture_.isNull()) {
        resize(picture_.deviceIndependentSize().toSize());
    }
}

void PictureBox::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) {
        return;
    }
    QPainter p(this);
    p.drawPixmap(0, 0, picture_);
    if (button_ && hasFocus()) {
        QPen pen(palette().color(QPalette::WindowText), 1, Qt::DotLine);
        p.setPen(pen);
        p.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

void PictureBox::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    Q_EMIT MouseDown(event->button(), event->position().toPoint());
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    Q_EMIT MouseUp(event->button(), event->position().toPoint());
    if (click) {
        Q_EMIT Click();
    }
}

void PictureBox::mouseMoveEvent(QMouseEvent* event) {
    Q_EMIT MouseMove(event->buttons(), event->position().toPoint());
}

void PictureBox::keyPressEvent(QKeyEvent* event) {
    const bool pressKey = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
                          event->key() == Qt::Key_Enter;
    if (button_ && pressKey && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        press();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The focus mark comes and goes with the focus.
void PictureBox::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void PictureBox::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

// Option buttons and check boxes draw their indicator with the base and text colours; those are
// left alone so the indicator stays visible whatever the skin's colours.
void applyBackColor(QWidget& control, const QColor& colour) {
    QPalette pal = control.palette();
    pal.setColor(QPalette::Window, colour);
    pal.setColor(QPalette::Button, colour);
    if (qobject_cast<QAbstractButton*>(&control) == nullptr) {
        pal.setColor(QPalette::Base, colour);
    }
    control.setPalette(pal);
    control.setAutoFillBackground(true);
}

void applyForeColor(QWidget& control, const QColor& colour) {
    QPalette pal = control.palette();
    pal.setColor(QPalette::WindowText, colour);
    pal.setColor(QPalette::ButtonText, colour);
    if (qobject_cast<QAbstractButton*>(&control) == nullptr) {
        pal.setColor(QPalette::Text, colour);
    }
    control.setPalette(pal);
}

}  // namespace skins
