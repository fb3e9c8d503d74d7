#include "app/features/feature_palette.h"

#include "app/frm_fm.h"

#include <QListWidget>

namespace app {

QPalette featurePalette(const FrmFM& window) {
    QPalette pal = window.LstStations()->palette();
    const QColor back = pal.color(QPalette::Base);
    const QColor fore = pal.color(QPalette::Text);
    for (const auto role : {QPalette::Window, QPalette::Button}) {
        pal.setColor(role, back);
    }
    for (const auto role : {QPalette::WindowText, QPalette::ButtonText}) {
        pal.setColor(role, fore);
    }
    pal.setColor(QPalette::AlternateBase,
                 back.lightness() < 128 ? back.lighter(130) : back.darker(110));
    QColor placeholder = fore;
    placeholder.setAlpha(128);
    pal.setColor(QPalette::PlaceholderText, placeholder);
    return pal;
}

}  // namespace app
