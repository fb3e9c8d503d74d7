#pragma once

#include <QFont>
#include <QLabel>
#include <QRect>

class QListWidget;
class StationListView;

namespace skins {
class PictureBox;
}

namespace app {

// A label that reports clicks: the link labels and the status label of the main window.
class ClickLabel : public QLabel {
    Q_OBJECT
  public:
    ClickLabel(QWidget* parent, const QString& name, const QString& caption);

  Q_SIGNALS:
    void Click();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// The design's controls as the window and its panels create them.
QFont designFont(int pointSize, bool bold = false);
// A picture box that takes its picture's size.
skins::PictureBox* designPictureBox(QWidget* parent, const char* name);
// A picture button's hidden twin that holds its rollover picture.
skins::PictureBox* designRolloverTwin(QWidget* parent, const char* name);
// A borderless single-selection list without scroll bars.
QListWidget* designListBox(QWidget* parent, const char* name);
// The same, as a view of the station model.
StationListView* designStationList(QWidget* parent, const char* name);
ClickLabel* designLabel(QWidget* parent, const char* name, const QString& caption, QRect at);

}  // namespace app
