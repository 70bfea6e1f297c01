#include "user_side/copy_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "provisioning/connection/failure.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace user_side::copy_folder {

namespace {
constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr auto kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
    | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
}

QString standard()
{
    if (::geteuid() == 0)
        return QStringLiteral("/var/backups/zelmora-setup");
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("Zelmora mentések"));
}

bool prepare(const QString& folder, Owner owner)
{
    const QFileInfo info(folder);
    if (!info.exists()) {
        // Made 0700 by mkdir itself, so no other user ever finds it open; the folders above it
        // as the user's umask has them.
        return QDir().mkpath(info.absolutePath()) && QDir().mkdir(folder, kOwnerOnly);
    }
    if (owner == Owner::user)
        return info.isDir();
    if (folder.startsWith(QStringLiteral("/var/backups/"))) {
        // Root's own: a real folder that only root enters.
        return info.isDir() && !info.isSymLink() && info.ownerId() == ::geteuid()
            && QFile::setPermissions(folder, kOwnerOnly);
    }
    if (!info.isDir())
        return false;
    // Made wider by an earlier version or by hand: narrowed where the user may. The copies are
    // 0600 themselves, so a folder that cannot be narrowed (a read-only disk) still keeps
    // their contents private.
    if (info.ownerId() == ::geteuid() && (info.permissions() & kOthers))
        QFile::setPermissions(folder, kOwnerOnly);
    return true;
}

bool syncToDisk(QFileDevice& file)
{
    return file.flush() && ::fsync(file.handle()) == 0;
}

void startWriteBack(QFileDevice& file, std::uint64_t from, std::uint64_t length)
{
    // A failure shows in syncToDisk.
    ::sync_file_range(file.handle(), static_cast<off64_t>(from), static_cast<off64_t>(length), SYNC_FILE_RANGE_WRITE);
}

namespace {

// pread() on the file's descriptor, which leaves the writer's offset alone.
class ReadBack final : public provisioning::CopySource {
public:
    explicit ReadBack(int descriptor) : descriptor_(descriptor) {}

    void rewind() override { offset_ = 0; }
    std::size_t read(char* buffer, std::size_t size) override
    {
        for (;;) {
            const ssize_t got = ::pread(descriptor_, buffer, size, static_cast<off_t>(offset_));
            if (got >= 0) {
                offset_ += static_cast<std::uint64_t>(got);
                return static_cast<std::size_t>(got);
            }
            if (errno != EINTR)
                throw provisioning::Failure(std::string("A másolat fájlja nem olvasható vissza: ") + std::strerror(errno));
        }
    }

private:
    int descriptor_;
    std::uint64_t offset_ = 0;
};

} // namespace

std::unique_ptr<provisioning::CopySource> readBack(QFileDevice& file)
{
    return std::make_unique<ReadBack>(file.handle());
}

} // namespace user_side::copy_folder
