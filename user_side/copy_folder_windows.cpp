#include "user_side/copy_folder.h"

#include "provisioning/copies/copy_file_source.h"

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

// Windows starts no write-back of a range: syncToDisk does it all.
void startWriteBack(QFileDevice& /*file*/, std::uint64_t /*from*/, std::uint64_t /*length*/) {}

// The file has its hidden temporary name here; opened again by it, with every sharing allowed,
// so the writer's handle goes on writing and the file may be renamed.
std::unique_ptr<provisioning::CopySource> readBack(QFileDevice& file)
{
    return std::make_unique<provisioning::FileCopySource>(std::filesystem::path(file.fileName().toStdWString()));
}

} // namespace user_side::copy_folder
