/*
 * Writes a copy of the registry into a new .sql file named after the given time. The folder is
 * prepared first, then a free name is picked, and writeRegistryCopy hands over the text piece by
 * piece to a QSaveFile. The final name appears at commit(), so an exception before it leaves no
 * half-written copy there.
 */
#include "gui/registry_copy_file.h"

#include "gui/copy_folder.h"
#include "provisioning/registry_copy.h"

#include <QDir>
#include <QSaveFile>

namespace gui {
namespace {

// A second copy within the minute of zelmora-2026-12-16-0412.sql becomes
// zelmora-2026-12-16-0412-2.sql, so the earlier one is kept.
QString freeName(const QDir& folder, const QDateTime& at)
{
    const QString stem = QStringLiteral("zelmora-") + at.toString(QStringLiteral("yyyy-MM-dd-HHmm"));
    QString name = stem + QStringLiteral(".sql");
    for (int n = 2; folder.exists(name); ++n)
        name = QStringLiteral("%1-%2.sql").arg(stem).arg(n);
    return folder.filePath(name);
}

CopyFailure unwritable(const QString& path, const QString& reason)
{
    return CopyFailure(QStringLiteral("A másolat fájlja nem írható: %1\n(%2)")
                           .arg(QDir::toNativeSeparators(path), reason));
}

} // namespace

QString writeCopyFile(provisioning::Connection& connection, const QString& folder, const QDateTime& at,
                      const std::function<void(const provisioning::CopyProgress&)>& progress)
{
    if (!copy_folder::prepare(folder))
        throw CopyFailure(QStringLiteral("A másolatok mappája nem hozható létre, vagy nem használható: %1")
                              .arg(QDir::toNativeSeparators(folder)));
    const QString path = freeName(QDir(folder), at);
    // Writes to a temporary file beside the final one; commit() flushes it, has the system put
    // it on the disk and renames it. Dropped unwritten, it removes the temporary file.
    QSaveFile file(path);
    // When no temporary file can be made in the folder, open() fails instead of writing straight
    // to the final name.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw unwritable(path, file.errorString());
    provisioning::writeRegistryCopy(
        connection,
        [&](std::string_view piece) {
            // A short write counts as a failure too; the throw skips commit().
            if (file.write(piece.data(), static_cast<qint64>(piece.size())) != static_cast<qint64>(piece.size()))
                throw unwritable(path, file.errorString());
        },
        progress);
    if (!file.commit())
        throw unwritable(path, file.errorString());
    copy_folder::keepPrivate(path);
    return path;
}

} // namespace gui
