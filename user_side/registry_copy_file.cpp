#include "user_side/registry_copy_file.h"

#include "provisioning/connection/server_refusals.h"
#include "provisioning/connection/failure.h"
#include "provisioning/copies/copy_check_alongside.h"
#include "provisioning/copies/copy_writer.h"
#include "user_side/copy_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace user_side {
namespace {

// "zelmora-2026-12-16-0412.sql" for n = 1, then "…-2.sql", "…-3.sql" ….
QString nameOf(const QString& stem, const QDateTime& at, int n)
{
    const QString timed = stem + QLatin1Char('-') + at.toString(QStringLiteral("yyyy-MM-dd-HHmm"));
    return n == 1 ? timed + QStringLiteral(".sql") : QStringLiteral("%1-%2.sql").arg(timed).arg(n);
}

// More copies in one minute than anyone makes by hand.
constexpr int kNamesPerMinute = 999;

CopyFailure unwritable(const QString& path, const QString& reason)
{
    return CopyFailure(QStringLiteral("A másolat fájlja nem írható: %1\n(%2)")
                           .arg(QDir::toNativeSeparators(path), reason));
}

// The bytes after which the system is asked to start putting the file on the disk, so that the
// sync at the end has little left to wait for.
constexpr std::uint64_t kWriteBackBytes = 8u << 20;

// Raised by the writing once the check alongside it has refused the copy.
struct CheckRefused {};

// A copy counts once the restore's own check has read it back whole from the file, every
// statement and each table's rows as its closing line says: one it would refuse is removed and
// reported. The check reads the file while it is written (CopyCheckAlongside), each piece once
// it is in the file.
provisioning::CopyContents writeAndCheck(provisioning::Connection& connection, QFileDevice& file, const QString& path,
                                         const std::function<void(const provisioning::CopyProgress&)>& progress)
{
    const std::unique_ptr<provisioning::CopySource> readBack = copy_folder::readBack(file);
    provisioning::CopyCheckAlongside check(*readBack);
    std::uint64_t written = 0;
    std::uint64_t writtenBack = 0;  // the disk has been asked for the bytes before
    try {
        provisioning::writeRegistryCopy(
            connection,
            [&](std::string_view piece) {
                if (file.write(piece.data(), static_cast<qint64>(piece.size())) != static_cast<qint64>(piece.size())
                    || !file.flush())
                    throw unwritable(path, file.errorString());
                written += piece.size();
                if (written - writtenBack >= kWriteBackBytes) {
                    copy_folder::startWriteBack(file, writtenBack, written - writtenBack);
                    writtenBack = written;
                }
                if (!check.written(written))
                    throw CheckRefused{};
            },
            progress);
    } catch (const CheckRefused&) {
        // finish() raises the refusal
    }
    try {
        return check.finish();
    } catch (const provisioning::Failure& refusal) {
        throw CopyFailure(QStringLiteral("A másolat elkészült, de a program nem tudná visszaállítani, ezért "
                                         "törölte (%1):\n%2")
                              .arg(QDir::toNativeSeparators(path), QString::fromStdString(refusal.what())));
    }
}

} // namespace

CopyFile writeCopyFile(provisioning::Connection& connection, const QString& folder, const QDateTime& at,
                      const std::function<void(const provisioning::CopyProgress&)>& progress,
                      copy_folder::Owner owner, const QString& stem)
{
    if (!copy_folder::prepare(folder, owner))
        throw CopyFailure(QStringLiteral("A másolatok mappája nem hozható létre, vagy nem használható: %1")
                              .arg(QDir::toNativeSeparators(folder)));
    const QDir directory(folder);
    const QString firstName = directory.filePath(nameOf(stem, at, 1));
    // Only the owner may read the file from its creation on (QTemporaryFile makes it 0600,
    // whatever the umask): on Linux without a name until it is complete, elsewhere under a
    // hidden temporary name. Dropped unnamed, it is removed.
    QTemporaryFile file(directory.filePath(QStringLiteral(".zelmora-XXXXXX.sql.part")));
    if (!file.open())
        throw unwritable(firstName, file.errorString());
    provisioning::CopyContents contents = writeAndCheck(connection, file, firstName, progress);
    if (!copy_folder::syncToDisk(file))
        throw unwritable(firstName, file.errorString());
    // Named only once it is whole and on the disk, with the first number free. The rename never
    // replaces a file (one made meanwhile ends the copy with its error instead); two copies of
    // the program never copy at once, since each holds the operation lock.
    for (int n = 1; n <= kNamesPerMinute; ++n) {
        const QString path = directory.filePath(nameOf(stem, at, n));
        if (QFileInfo::exists(path))
            continue;
        if (!file.rename(path))
            throw unwritable(path, file.errorString());
        file.setAutoRemove(false);
        return {path, std::move(contents)};
    }
    throw unwritable(firstName, QStringLiteral("minden név foglalt"));
}

provisioning::CopyOutcome copyToFolder(provisioning::Connection& connection, const QString& folder,
                                        const std::function<void(const provisioning::CopyProgress&)>& progress,
                                        copy_folder::Owner owner, const QString& stem)
{
    using Result = provisioning::CopyOutcome::Result;
    try {
        CopyFile copy = writeCopyFile(connection, folder, QDateTime::currentDateTime(), progress, owner, stem);
        return {Result::made, copy.path.toStdString(), {}, std::move(copy.contents)};
    } catch (const provisioning::OperationStopped&) {
        throw;  // no file is left; the operation ends as stopped
    } catch (const CopyFailure& failure) {
        return {Result::failed, {}, failure.what(), std::nullopt};
    } catch (const provisioning::Failure& failure) {
        if (provisioning::isRightsRefusal(failure))
            throw;
        return {Result::failed, {}, "A szerver nem adta ki az adatokat: " + std::string(failure.what()), std::nullopt};
    } catch (const std::exception& failure) {
        return {Result::failed, {}, failure.what(), std::nullopt};
    }
}

} // namespace user_side
