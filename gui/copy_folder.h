#pragma once

#include <QString>

// Where the copies of the registry made before data is lost are kept; what differs between the
// platforms. One implementation file per platform, chosen by the build.
namespace gui::copy_folder {

// "Zelmora mentések" in the user's Documents folder (the Known Folder on Windows, the XDG one
// elsewhere); on Linux, for root (the program elevates itself), /var/backups/zelmora-setup, as
// Debian keeps its own backups, never a folder in a user's home written by root.
QString standard();

// Makes the folder when it is missing; one under /var/backups only root may enter (0700).
// False when that fails.
bool prepare(const QString& folder);

// Lets only the owner read a finished copy (0600); the folder already keeps others out where
// it is root's.
void keepPrivate(const QString& file);

} // namespace gui::copy_folder
