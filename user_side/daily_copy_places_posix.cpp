#include "user_side/daily_copy.h"
#include "user_side/daily_copy_places.h"

#include "user_side/copy_folder.h"

#include <QDir>

namespace user_side::daily_copy {

namespace places {

// Settings an administrator edits go with the system's own under /etc; what a run leaves is
// state, under /var/lib, as Debian keeps them.
QString settingsFolder()
{
    return QStringLiteral("/etc/zelmora-setup");
}

QString statusFolder()
{
    return QStringLiteral("/var/lib/zelmora-setup");
}

} // namespace places

// A folder of its own under the copy folder, so that the pruning never even looks at the copies
// made before a loss.
QString defaultFolder()
{
    return QDir(copy_folder::standard()).filePath(QStringLiteral("napi"));
}

} // namespace user_side::daily_copy
