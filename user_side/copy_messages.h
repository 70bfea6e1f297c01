#pragma once

#include "provisioning/operation/registry_operation.h"
#include "user_side/registry_busy_messages.h"

#include <QString>

namespace user_side {

// Below an operation's completion message or failure: where the copy made before it is, or
// nothing when no copy was needed (copyPath empty).
QString copyNote(const QString& copyPath, provisioning::RegistryOperation operation);

// The copy could not be made: what failed and where, that nothing was deleted, and what to do.
QString copyFailedMessage(const QString& folder, const QString& failure, Retry retry = Retry::button);

// A copy made on request: where it is, then each table with its rows ("bérlők: 3 sor").
QString copyMadeMessage(const QString& copyPath, const provisioning::CopyContents& contents);

// A copy asked for could not be made: what failed and where; the registry is as it was.
QString requestedCopyFailedMessage(const QString& folder, const QString& failure, Retry retry = Retry::button);

// A copy was asked for, and the server holds no registry database.
QString noRegistryToCopyMessage();

// The user stopped the copy: nothing was deleted.
QString copyStoppedMessage();

// Where a copy asked for in the window goes: the program's copy folder, or one the user chooses.
QString copyPlaceQuestion(const QString& copyFolder);

// The user stopped a copy asked for: no file was left.
QString requestedCopyStoppedMessage();

} // namespace user_side
