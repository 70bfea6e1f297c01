#pragma once

#include "provisioning/copies/copy_source.h"

#include <QString>

#include <cstdint>
#include <memory>

class QFileDevice;

// Where the copies of the registry made before data is lost are kept; what differs between the
// platforms. One implementation file per platform, chosen by the build.
namespace user_side::copy_folder {

// "Zelmora mentések" in the user's Documents folder (the Known Folder on Windows, the XDG one
// elsewhere); on Linux, for root (the program elevates itself), /var/backups/zelmora-setup, as
// Debian keeps its own backups, never a folder in a user's home written by root.
QString standard();

// Whose folder the copies go to: the program's own (standard(), or one a test gives), or one the
// user named for the command line (--copy-folder).
enum class Owner { program, user };

// Makes the folder when it is missing; on Linux only its owner may enter it (0700). A folder of
// the program's found wider is narrowed, and one under /var/backups must be a real folder of
// root's that can be narrowed. A folder the user named that exists is left as it is: it may be
// /tmp or a folder others share, and the copies are 0600 themselves. False when that fails.
bool prepare(const QString& folder, Owner owner = Owner::program);

// Has the system put what was written to the open file on the disk. False when it cannot.
bool syncToDisk(QFileDevice& file);

// Has the system start putting those bytes of the open file on the disk, without waiting, so
// that syncToDisk has less left to wait for; where the system has no such call, nothing.
void startWriteBack(QFileDevice& file, std::uint64_t from, std::uint64_t length);

// The open file (which may have no name yet) read from its start through a handle of its own,
// at an offset of its own: the bytes the system holds for it, not the writer's; its reads raise
// Failure when the file cannot be read back. The file stays open while it is in use.
std::unique_ptr<provisioning::CopySource> readBack(QFileDevice& file);

} // namespace user_side::copy_folder
