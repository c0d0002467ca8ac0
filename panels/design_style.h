#pragma once
#include <QColor>
#include <QFont>

// Colours and fonts of the window design. Colours are given as the design's TColor numbers,
// which store blue in the high byte: 3488061 (0x35393D) is RGB(61, 57, 53).
QColor DesignColor(unsigned tcolor);

namespace DesignColors {
inline const unsigned FormBackground = 3488061; // 0x35393D, dark grey-brown
inline const unsigned DisplayGrey = 7039851;    // 0x6B6B6B, memos and the position panels
} // namespace DesignColors

// The design's "MS Sans Serif"; elsewhere the system sans font at the same pixel height.
QFont SansFont(int pixelSize);
// The monitor's "Courier New"; elsewhere the system fixed-pitch font.
QFont MonoFont(int pixelSize);
