#include "skins/shared_palette_style.h"

#include <QStyleOption>

#include <algorithm>

namespace skins {

namespace {

// Enough for the colours of several skins in all the windows that follow them; a palette beyond
// it is dropped the longest unused, which costs at worst the names of its pictures again.
constexpr std::size_t kKeptPalettes = 48;

// Hands `with` a copy of the option as its own type T, when it is exactly one (a later version of
// a type counts as it: the first type listed that fits is taken).
template <typename T, typename With>
bool copyAs(const QStyleOption* option, With& with) {
    if (option->type != T::Type || option->version < T::Version) {
        return false;
    }
    with(T(*static_cast<const T*>(option)));
    return true;
}

template <typename... Types, typename With>
bool copyAsAny(const QStyleOption* option, With& with) {
    return (copyAs<Types>(option, with) || ...);
}

// Draws with a copy of the option, of its own type, that carries the shared palette. Option types
// the style does not cache pictures for, or does not know, are drawn as they are.
template <typename Draw>
void drawShared(const SharedPaletteStyle& style, const QStyleOption* option, Draw&& draw) {
    auto with = [&](auto copy) {
        copy.palette = style.shared(copy.palette);
        draw(&copy);
    };
    const bool drawn =
        option != nullptr &&
        copyAsAny<QStyleOption, QStyleOptionHeaderV2, QStyleOptionHeader, QStyleOptionSlider,
                  QStyleOptionComboBox, QStyleOptionSpinBox, QStyleOptionButton, QStyleOptionFrame,
                  QStyleOptionProgressBar, QStyleOptionTab, QStyleOptionToolButton,
                  QStyleOptionGroupBox>(option, with);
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
