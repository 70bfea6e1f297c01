#include "user_side/copy_folder.h"

#include <QDir>
#include <QFileDevice>
#include <QStandardPaths>

#include <io.h>

namespace user_side::copy_folder {

// Qt asks Windows for the Documents Known Folder (SHGetKnownFolderPath), which follows a folder
// the user or the domain moved elsewhere.
QString standard()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("Zelmora mentések"));
}

// The user's Documents folder already keeps other users out; a folder the user named keeps
// what it has.
bool prepare(const QString& folder, Owner /*owner*/)
{
    return QDir().mkpath(folder);
}

// _commit flushes the file's Windows handle (FlushFileBuffers).
bool syncToDisk(QFileDevice& file)
{
    return file.flush() && ::_commit(file.handle()) == 0;
}

} // namespace user_side::copy_folder
