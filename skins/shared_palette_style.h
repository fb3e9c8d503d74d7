#pragma once

#include <QPalette>
#include <QProxyStyle>

#include <deque>

namespace skins {

// The application's style: the platform's own, except that every palette it draws with is
// replaced by one kept copy of equal colours. The style caches its pictures (header sections,
// scroll bars, combo boxes) under names that carry the palette's key, and each window that takes
// the skin's colours gets a palette with a new key. Qt keeps the name of every picture it drops
// from its cache, so without this each skin change leaves a set of names behind for good; with
// it, the names of one skin's colours are the same every time and are reused.
class SharedPaletteStyle : public QProxyStyle {
  public:
    // Null: the platform's default style.
    explicit SharedPaletteStyle(QStyle* base = nullptr);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;

    // The kept palette of the same colours (and the same roles set) as the given one, in its
    // colour group; the first palette of new colours is kept as it is.
    QPalette shared(const QPalette& palette) const;

  private:
    // Most recently used first; a few skins' worth of colours.
    mutable std::deque<QPalette> palettes_;
};

}  // namespace skins
