#include "skins/shared_palette_style.h"

#include <QComboBox>
#include <QCommonStyle>
#include <QImage>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Notes the key and colour group of every palette it is asked to draw with.
class NotingStyle : public QCommonStyle {
  public:
    struct Drawn {
        qint64 key;
        QPalette::ColorGroup group;
        QColor button;
    };
    std::vector<Drawn>* drawn = nullptr;

    void drawControl(ControlElement, const QStyleOption* option, QPainter*,
                     const QWidget*) const override {
        note(option);
    }
    void drawComplexControl(ComplexControl, const QStyleOptionComplex* option, QPainter*,
                            const QWidget*) const override {
        note(option);
    }

  private:
    void note(const QStyleOption* option) const {
        drawn->push_back({option->palette.cacheKey(), option->palette.currentColorGroup(),
                          option->palette.color(QPalette::Button)});
    }
};

QPalette coloured(const QColor& button) {
    QPalette palette;
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::Window, button.darker());
    return palette;
}

TEST(SharedPaletteStyleTest, WindowsOfTheSameColoursDrawWithOnePalette) {
    std::vector<NotingStyle::Drawn> drawn;
    auto* noting = new NotingStyle;
    noting->drawn = &drawn;
    skins::SharedPaletteStyle style(noting);
    QImage image(10, 10, QImage::Format_ARGB32);
    QPainter painter(&image);

    // Each window is given the skin's colours on its own, as after every skin change.
    QWidget first, second, other, disabled;
    first.setPalette(coloured(Qt::red));
    second.setPalette(coloured(Qt::red));
    other.setPalette(coloured(Qt::blue));
    disabled.setPalette(coloured(Qt::red));
    disabled.setEnabled(false);
    ASSERT_NE(first.palette().cacheKey(), second.palette().cacheKey());

    QStyleOptionHeaderV2 header;
    header.initFrom(&first);
    style.drawControl(QStyle::CE_Header, &header, &painter, &first);
    header.initFrom(&second);
    style.drawControl(QStyle::CE_Header, &header, &painter, &second);
    QStyleOptionSlider scrollBar;
    scrollBar.initFrom(&second);
    style.drawComplexControl(QStyle::CC_ScrollBar, &scrollBar, &painter, &second);
    QStyleOptionComboBox combo;
    combo.initFrom(&other);
    style.drawComplexControl(QStyle::CC_ComboBox, &combo, &painter, &other);
    combo.initFrom(&disabled);
    style.drawComplexControl(QStyle::CC_ComboBox, &combo, &painter, &disabled);

    ASSERT_EQ(drawn.size(), 5u);
    EXPECT_EQ(drawn[0].key, drawn[1].key);
    EXPECT_EQ(drawn[0].key, drawn[2].key);
    EXPECT_NE(drawn[0].key, drawn[3].key);
    EXPECT_EQ(drawn[3].button, QColor(Qt::blue));
    // The same colours, drawn disabled: one palette still, in the widget's colour group.
    EXPECT_EQ(drawn[4].key, drawn[0].key);
    EXPECT_EQ(drawn[4].group, QPalette::Disabled);
    EXPECT_EQ(drawn[0].group, QPalette::Active);
}

// A form of lists, a combo box and a disabled one, in the skin's colours, as the feature windows
// are, drawn by the given style.
QImage drawnForm(QStyle* style) {
    QWidget form;
    form.setPalette(coloured(QColor(0x30, 0x60, 0x90)));
    auto* layout = new QVBoxLayout(&form);
    auto* table = new QTableWidget(30, 3);
    table->setHorizontalHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Country"), QStringLiteral("Bitrate")});
    layout->addWidget(table);
    for (bool enabled : {true, false}) {
        auto* combo = new QComboBox;
        combo->addItem(QStringLiteral("Any country"));
        combo->setEnabled(enabled);
        layout->addWidget(combo);
    }
    for (QWidget* widget : form.findChildren<QWidget*>()) {
        widget->setStyle(style);
    }
    form.setStyle(style);
    form.resize(320, 240);
    return form.grab().toImage();
}

TEST(SharedPaletteStyleTest, DrawsExactlyAsThePlatformStyle) {
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    skins::SharedPaletteStyle shared(QStyleFactory::create(QStringLiteral("Fusion")));
    const QImage expected = drawnForm(fusion.get());
    EXPECT_EQ(drawnForm(&shared), expected);
    // Again, now that its palettes are kept.
    EXPECT_EQ(drawnForm(&shared), expected);
}

}  // namespace
