#pragma once

#include "provisioning/operation/registry_operation.h"

#include <QString>

namespace user_side {

// What the plain box says when an operation has run to its end.
QString completionMessage(provisioning::RegistryOperation operation);

} // namespace user_side
