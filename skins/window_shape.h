#pragma once

#include <QRegion>

class QImage;
class QString;
class QWidget;

namespace skins {

class PictureBox;

// Colours as the system numbers them: red + 256 x green + 65536 x blue.
long colourNumber(unsigned int rgb);

// The window region cut from a picture: every run of pixels of a row that are not of the key
// colour becomes a rectangle one row lower than the run and without the run's first two pixels.
// All rectangles are handed to the region at once.
QRegion regionFromPicture(const QImage& picture, long keyColour);

// How a row's pixels are compared with the key colour. Every way gives the same region; the
// default is the fastest one the processor has.
enum class RowScan { Plain, Sse2, Avx2 };
bool rowScanAvailable(RowScan scan);
QRegion regionFromPicture(const QImage& picture, long keyColour, RowScan scan);

// How the outline reaches the screen. Where the window system cuts a window to a region (X11's
// shape extension; the offscreen platform, where the screenshots apply the mask), the mask alone
// does it: Cut. Wayland cuts nothing, so the window is translucent and draws only what the
// outline shows, and the mask there only says where the window takes the pointer: Drawn.
enum class Outline { Cut, Drawn };
// The way for a Qt platform plugin's name (QGuiApplication::platformName()).
Outline outlineFor(const QString& platformName);

// The background picture of a Drawn window: the picture where the region covers it and its pixel
// is not of the key colour, transparent everywhere else, so exactly what Cut shows of the picture
// shows, less the key colour that the outline's offset lets through there.
QImage drawnPicture(const QImage& picture, const QRegion& region, long keyColour);

// The background picture of a Cut window: the picture, with each key-coloured pixel outside the
// region that touches a pixel of another colour given that pixel's colour. A scaled screen's
// smooth scaling then blends the outline's edge with its own colour, never with the key colour;
// what the region shows is the picture's own pixels.
QImage cutPicture(const QImage& picture, const QRegion& region, long keyColour);

// Sizes the window to the picture box's picture, makes that picture the window's background, cuts
// the window's outline from it and shows the window. A key colour below 1 means "the colour of
// the top-left pixel", which is then written back to keyColour. The outline is applied the way
// the running platform needs, or as `outline` says.
void ShapeWindowFromPicture(QWidget& window, PictureBox& pictureBox, long& keyColour);
void ShapeWindowFromPicture(QWidget& window, PictureBox& pictureBox, long& keyColour,
                            Outline outline);

}  // namespace skins
