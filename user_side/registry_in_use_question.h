#pragma once

#include "provisioning/operation/registry_operation.h"

#include <QString>

namespace user_side {

using provisioning::RegistryOperation;

// The question asked before an operation that would destroy data of a registry in use: what
// will be lost, table by table with its rows, what takes its place, and that a copy of the
// database goes to copyFolder first; for create, what its account-only answer does.
QString registryInUseQuestion(RegistryOperation operation, const provisioning::RegistryInUse& inUse,
                              const QString& copyFolder);

// The same registry in use, for the command line without --yes: what would be lost, that
// nothing was changed, what --yes does (the copy to copyFolder first), and for create what
// --account-only does.
QString registryInUseRefusal(RegistryOperation operation, const provisioning::RegistryInUse& inUse,
                             const QString& copyFolder);

} // namespace user_side
