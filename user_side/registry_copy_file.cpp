#include "user_side/registry_copy_file.h"

#include "provisioning/connection/server_refusals.h"
#include "provisioning/connection/failure.h"
#include "provisioning/copies/copy_check.h"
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

// The copy as written, read back through the open file (which may have no name yet).
class WrittenCopy final : public provisioning::CopySource {
public:
    explicit WrittenCopy(QIODevice& file) : file_(file) {}

    void rewind() override
    {
        if (!file_.seek(0))
            throw provisioning::Failure("A másolat fájlja nem olvasható vissza: " + file_.errorString().toStdString());
    }
    std::size_t read(char* buffer, std::size_t size) override
    {
        const qint64 got = file_.read(buffer, static_cast<qint64>(size));
        if (got < 0)
            throw provisioning::Failure("A másolat fájlja nem olvasható vissza: " + file_.errorString().toStdString());
        return static_cast<std::size_t>(got);
    }
    std::optional<std::uint64_t> size() override { return static_cast<std::uint64_t>(file_.size()); }

private:
    QIODevice& file_;
};

// A copy counts once the restore's own check reads it back whole, every statement and each
// table's rows as its closing line says: one it would refuse is removed and reported.
provisioning::CopyContents checkWrittenCopy(QIODevice& file, const QString& path)
{
    WrittenCopy written(file);
    try {
        return provisioning::checkRegistryCopy(written);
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
    provisioning::writeRegistryCopy(
        connection,
        [&](std::string_view piece) {
            if (file.write(piece.data(), static_cast<qint64>(piece.size())) != static_cast<qint64>(piece.size()))
                throw unwritable(firstName, file.errorString());
        },
        progress);
    if (!copy_folder::syncToDisk(file))
        throw unwritable(firstName, file.errorString());
    provisioning::CopyContents contents = checkWrittenCopy(file, firstName);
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
