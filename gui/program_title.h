#pragma once

#include <QString>

namespace gui {

// The title from an executable's path: the file name cut before its first full stop, every
// letter after the first in lower case ("/opt/ZELMORA.EXE" gives "Zelmora").
QString programTitleFromPath(const QString& executablePath);

// The running program's title, used as caption of the plain box, the error box and dialogs.
QString programTitle();

} // namespace gui
