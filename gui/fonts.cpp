/*
 * Qt tries the two families in order; the sans-serif hint guides its choice when neither is
 * installed.
 */
#include "gui/fonts.h"

#include <QStringList>

namespace gui {

QFont msSansSerif(int pixelSize, bool bold)
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

} // namespace gui
