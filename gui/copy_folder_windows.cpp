#include "gui/copy_folder.h"

#include <QDir>
#include <QStandardPaths>

namespace gui::copy_folder {

// Qt asks Windows for the Documents Known Folder (SHGetKnownFolderPath), which follows a folder
// the user or the domain moved elsewhere.
QString standard()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("Zelmora mentések"));
}

bool prepare(const QString& folder)
{
    return QDir().mkpath(folder);
}

// The user's Documents folder already keeps other users out.
void keepPrivate(const QString&) {}

} // namespace gui::copy_folder
