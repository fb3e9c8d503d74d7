#include "skins/shared_palette_style.h"

#include <QStyleOption>

#include <algorithm>
#include <utility>

namespace skins {

namespace {

// Enough for the colours of several skins in all the windows that follow them; a palette beyond
// it is dropped the longest unused, which costs at worst the names of its pictures again.
constexpr std::size_t kKeptPalettes = 48;

// Hands `with` a copy of the option as its own type T, when it is one.
template <typename T, typename With>
bool copyAs(const QStyleOption* option, With&& with) {
    if (const auto* typed = qstyleoption_cast<const T*>(option)) {
        with(T(*typed));
        return true;
    }
    return false;
}

// Draws with a copy of the option, of its own type, that carries the shared palette. Option types
// the style does not cache pictures for, or does not know, are drawn as they are.
template <typename Draw>
void drawShared(const SharedPaletteStyle& style, const QStyleOption* option, Draw&& draw) {
    const auto with = [&](auto copy) {
        copy.palette = style.shared(copy.palette);
        draw(&copy);
    };
    bool drawn = false;
    switch (option ? option->type : int(QStyleOption::SO_CustomBase)) {
        case QStyleOption::SO_Default:
            drawn = copyAs<QStyleOption>(option, with);
            break;
        case QStyleOption::SO_Header:
            drawn = copyAs<QStyleOptionHeaderV2>(option, with) ||
                    copyAs<QStyleOptionHeader>(option, with);
            break;
        case QStyleOption::SO_Slider:
            drawn = copyAs<QStyleOptionSlider>(option, with);
            break;
        case QStyleOption::SO_ComboBox:
            drawn = copyAs<QStyleOptionComboBox>(option, with);
            break;
        case QStyleOption::SO_SpinBox:
            drawn = copyAs<QStyleOptionSpinBox>(option, with);
            break;
        case QStyleOption::SO_Button:
            drawn = copyAs<QStyleOptionButton>(option, with);
            break;
        case QStyleOption::SO_Frame:
            drawn = copyAs<QStyleOptionFrame>(option, with);
            break;
        case QStyleOption::SO_ProgressBar:
            drawn = copyAs<QStyleOptionProgressBar>(option, with);
            break;
        case QStyleOption::SO_Tab:
            drawn = copyAs<QStyleOptionTab>(option, with);
            break;
        case QStyleOption::SO_ToolButton:
            drawn = copyAs<QStyleOptionToolButton>(option, with);
            break;
        case QStyleOption::SO_GroupBox:
            drawn = copyAs<QStyleOptionGroupBox>(option, with);
            break;
        default:
            break;
    }
    if (!drawn) {
        draw(option);
    }
}

}  // namespace

SharedPaletteStyle::SharedPaletteStyle(QStyle* base) : QProxyStyle(base) {}

QPalette SharedPaletteStyle::shared(const QPalette& palette) const {
    const auto same = std::find_if(palettes_.begin(), palettes_.end(), [&](const QPalette& kept) {
        return kept.resolveMask() == palette.resolveMask() && kept == palette;
    });
    if (same == palettes_.end()) {
        palettes_.push_front(palette);
        if (palettes_.size() > kKeptPalettes) {
            palettes_.pop_back();
        }
    } else if (same != palettes_.begin()) {
        std::rotate(palettes_.begin(), same, same + 1);
    }
    QPalette result = palettes_.front();
    result.setCurrentColorGroup(palette.currentColorGroup());
    return result;
}

void SharedPaletteStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                       QPainter* painter, const QWidget* widget) const {
    drawShared(*this, option, [&](const QStyleOption* shared) {
        QProxyStyle::drawPrimitive(element, shared, painter, widget);
    });
}

void SharedPaletteStyle::drawControl(ControlElement element, const QStyleOption* option,
                                     QPainter* painter, const QWidget* widget) const {
    drawShared(*this, option, [&](const QStyleOption* shared) {
        QProxyStyle::drawControl(element, shared, painter, widget);
    });
}

void SharedPaletteStyle::drawComplexControl(ComplexControl control,
                                            const QStyleOptionComplex* option, QPainter* painter,
                                            const QWidget* widget) const {
    drawShared(*this, option, [&](const QStyleOption* shared) {
        QProxyStyle::drawComplexControl(control, static_cast<const QStyleOptionComplex*>(shared),
                                        painter, widget);
    });
}

}  // namespace skins
