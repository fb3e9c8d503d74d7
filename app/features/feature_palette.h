#pragma once

#include <QPalette>

namespace app {

class FrmFM;

// The palette of the features' windows: the current skin's colours, as its station list wears
// them (background, text, and the chosen entry in reverse).
QPalette featurePalette(const FrmFM& window);

}  // namespace app
