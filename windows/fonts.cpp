/*
 * Builds a font sized in pixels, with Liberation Sans as the substitute where MS Sans Serif is
 * missing.
 */
#include "windows/fonts.h"

#include <QStringList>

namespace windows {

QFont msSansSerif(int pixelSize, bool bold)
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

} // namespace windows
