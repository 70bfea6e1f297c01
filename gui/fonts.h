#pragma once

#include <QFont>

namespace gui {

// The windows' designed font, "MS Sans Serif", at a height in pixels. Where it is not installed
// Liberation Sans stands in, so the layout looks the same on every machine.
QFont msSansSerif(int pixelSize, bool bold = false);

} // namespace gui
