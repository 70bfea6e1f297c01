#pragma once

#include "provisioning/operation/registry_operation.h"
#include "user_side/copy_folder.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <stdexcept>

namespace provisioning {
class Connection;
struct CopyProgress;
}

namespace user_side {

// A copy that could not be written: what failed and where, in Hungarian, for the box.
class CopyFailure : public std::runtime_error {
public:
    explicit CopyFailure(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// A copy written and named: its full path, and what it holds as the restore's check read it.
struct CopyFile {
    QString path;
    provisioning::CopyContents contents;
};

// Writes the registry's copy (provisioning::writeRegistryCopy) to a new file in folder, named
// after its stem and the time ("zelmora-2026-12-16-0412.sql", the daily copies'
// "zelmora-napi-…"; "-2", "-3" … when that name is taken: an
// earlier copy is never overwritten). Only its owner may read the file from its creation on
// (0600 on Linux, in a folder of 0700). It is written without a name (or under a temporary one)
// and named only once it is complete, on the disk and read back whole by the restore's own check
// (provisioning::checkRegistryCopy), so a file with the final name is always a copy the program
// restores; after a failure, a copy the check refuses, or an exception from progress, no file is
// left. The folder is made
// or kept as copy_folder::prepare does for its owner.
// Raises CopyFailure, the connection's provisioning::Failure, or what progress raises.
CopyFile writeCopyFile(provisioning::Connection& connection, const QString& folder, const QDateTime& at,
                      const std::function<void(const provisioning::CopyProgress&)>& progress,
                      copy_folder::Owner owner = copy_folder::Owner::program,
                      const QString& stem = QStringLiteral("zelmora"));

// Writes the copy as writeCopyFile does, now, and says how it ended: made with its path, or
// failed with what failed in Hungarian. A stop (provisioning::OperationStopped from progress)
// goes on to the caller, no file left; so does the server's refusal of the reading for the
// account's rights: another login may mend it.
provisioning::CopyOutcome copyToFolder(provisioning::Connection& connection, const QString& folder,
                                        const std::function<void(const provisioning::CopyProgress&)>& progress,
                                        copy_folder::Owner owner = copy_folder::Owner::program,
                                        const QString& stem = QStringLiteral("zelmora"));

} // namespace user_side
