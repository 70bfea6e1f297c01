#pragma once

#include <QString>

class QFileDevice;

// Where the copies of the registry made before data is lost are kept; what differs between the
// platforms. One implementation file per platform, chosen by the build.
namespace gui::copy_folder {

// "Zelmora mentések" in the user's Documents folder (the Known Folder on Windows, the XDG one
// elsewhere); on Linux, for root (the program elevates itself), /var/backups/zelmora-setup, as
// Debian keeps its own backups, never a folder in a user's home written by root.
QString standard();

// Makes the folder when it is missing. On Linux only its owner may enter it (0700): one found
// wider is narrowed; one under /var/backups must be a real folder of root's that can be
// narrowed. False when that fails.
bool prepare(const QString& folder);

// Has the system put what was written to the open file on the disk. False when it cannot.
bool syncToDisk(QFileDevice& file);

} // namespace gui::copy_folder
