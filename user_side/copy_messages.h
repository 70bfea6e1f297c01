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

// The user stopped the copy: nothing was deleted.
QString copyStoppedMessage();

} // namespace user_side
