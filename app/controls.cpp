#include "app/controls.h"

#include "skins/picture_box.h"
#include "stations/StationListView.h"

#include <QListWidget>
#include <QMouseEvent>

namespace app {

ClickLabel::ClickLabel(QWidget* parent, const QString& name, const QString& caption)
    : QLabel(caption, parent) {
    setObjectName(name);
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

namespace {

template <typename List>
List* designList(QWidget* parent, const char* name) {
    auto* list = new List(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return list;
}

}  // namespace

QListWidget* designListBox(QWidget* parent, const char* name) {
    return designList<QListWidget>(parent, name);
}

StationListView* designStationList(QWidget* parent, const char* name) {
    return designList<StationListView>(parent, name);
}

ClickLabel* designLabel(QWidget* parent, const char* name, const QString& caption, QRect at) {
    auto* l = new ClickLabel(parent, QString::fromLatin1(name), caption);
    l->setGeometry(at);
    return l;
}

}  // namespace app
