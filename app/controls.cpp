#include "app/controls.h"

#include "skins/picture_box.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>

namespace app {

namespace {

// Labels made buttons or links are read as such, with a press action; plain labels keep Qt's own
// reading as text.
class ClickLabelAccessible final : public QAccessibleWidget {
  public:
    explicit ClickLabelAccessible(ClickLabel* label)
        : QAccessibleWidget(label, label->kind() == ClickLabel::Kind::Link ? QAccessible::Link
                                                                           : QAccessible::Button) {}

    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& actionName) override {
        if (actionName == pressAction()) {
            static_cast<ClickLabel*>(widget())->press();
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }
};

QAccessibleInterface* clickLabelFactory(const QString&, QObject* object) {
    auto* label = qobject_cast<ClickLabel*>(object);
    if (label != nullptr && label->kind() != ClickLabel::Kind::Text) {
        return new ClickLabelAccessible(label);
    }
    return nullptr;
}

}  // namespace

ClickLabel::ClickLabel(QWidget* parent, const QString& name, const QString& caption)
    : QLabel(caption, parent) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(clickLabelFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(name);
}

void ClickLabel::makeButton(const QString& name) {
    makePressable(Kind::Button, name);
}

void ClickLabel::makeLink(const QString& name) {
    makePressable(Kind::Link, name);
}

void ClickLabel::makePressable(Kind kind, const QString& name) {
    kind_ = kind;
    setAccessibleName(name);
    setFocusPolicy(Qt::StrongFocus);
}

void ClickLabel::press() {
    Q_EMIT Click();
}

void ClickLabel::keyPressEvent(QKeyEvent* event) {
    const bool pressKey = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
                          event->key() == Qt::Key_Enter;
    if (kind_ != Kind::Text && pressKey &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        press();
        return;
    }
    QLabel::keyPressEvent(event);
}

void ClickLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (kind_ != Kind::Text && hasFocus()) {
        QPainter p(this);
        p.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
        p.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT Click();
    }
}

QFont designFont(int pointSize, bool bold) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSize(pointSize);
    f.setBold(bold);
    return f;
}

skins::PictureBox* designPictureBox(QWidget* parent, const char* name) {
    auto* box = new skins::PictureBox(parent, QString::fromLatin1(name));
    box->setAutoSize(true);
    return box;
}

skins::PictureBox* designRolloverTwin(QWidget* parent, const char* name) {
    skins::PictureBox* twin = designPictureBox(parent, name);
    twin->hide();
    return twin;
}

QListWidget* designListBox(QWidget* parent, const char* name) {
    auto* list = new QListWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return list;
}

ClickLabel* designLabel(QWidget* parent, const char* name, const QString& caption, QRect at) {
    auto* l = new ClickLabel(parent, QString::fromLatin1(name), caption);
    l->setGeometry(at);
    return l;
}

}  // namespace app
