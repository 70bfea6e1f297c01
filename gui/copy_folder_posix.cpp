/*
 * Chooses the folder for copies by the effective user, and makes or checks it before use.
 */
#include "gui/copy_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace gui::copy_folder {

namespace {
constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}

QString standard()
{
    // The effective id counts, so a program elevated to root gets this path whoever started it.
    if (::geteuid() == 0)
        return QStringLiteral("/var/backups/zelmora-setup");
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("Zelmora mentések"));
}

bool prepare(const QString& folder)
{
    if (folder.startsWith(QStringLiteral("/var/backups/"))) {
        // Root's own: made 0700, and one found there must be a real folder that only root enters.
        const QFileInfo info(folder);
        // mkdir makes one level only, so /var/backups itself must already exist.
        if (!info.exists())
            return QDir().mkdir(folder, kOwnerOnly | QFileDevice::ExeOwner);
        // isDir() follows links, hence the separate link test. Permissions come last, so nothing
        // that fails the checks is altered.
        return info.isDir() && !info.isSymLink() && info.ownerId() == ::geteuid()
            && QFile::setPermissions(folder, kOwnerOnly | QFileDevice::ExeOwner);
    }
    return QDir().mkpath(folder);
}

void keepPrivate(const QString& file)
{
    QFile::setPermissions(file, kOwnerOnly);
}

} // namespace gui::copy_folder
