#pragma once

#include <QFont>
#include <QLabel>
#include <QRect>

class QListWidget;

namespace skins {
class PictureBox;
}

namespace app {

// A label that reports clicks: the link labels and the status label of the main window.
class ClickLabel : public QLabel {
    Q_OBJECT
  public:
    enum class Kind { Text, Button, Link };

    ClickLabel(QWidget* parent, const QString& name, const QString& caption);

    // Makes the label a push button or a link for the keyboard and for screen readers: it takes
    // focus, shows a focus mark in its text colour, Space and Enter press it, and it is announced
    // by the name given.
    void makeButton(const QString& name);
    void makeLink(const QString& name);
    Kind kind() const { return kind_; }
    // What a press from the keyboard or a screen reader does: a click.
    void press();

  Q_SIGNALS:
    void Click();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void makePressable(Kind kind, const QString& name);

    Kind kind_ = Kind::Text;
};

// The design's controls as the window and its panels create them.
QFont designFont(int pointSize, bool bold = false);
// A picture box that takes its picture's size.
skins::PictureBox* designPictureBox(QWidget* parent, const char* name);
// A picture button's hidden twin that holds its rollover picture.
skins::PictureBox* designRolloverTwin(QWidget* parent, const char* name);
// A borderless single-selection list without scroll bars.
QListWidget* designListBox(QWidget* parent, const char* name);
ClickLabel* designLabel(QWidget* parent, const char* name, const QString& caption, QRect at);

}  // namespace app
