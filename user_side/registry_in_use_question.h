#pragma once

#include "provisioning/operation/registry_operation.h"

#include <QString>

#include <cstdint>
#include <string>

namespace user_side {

using provisioning::RegistryOperation;

// "3 sor", with the Hungarian thousands separator.
QString rowCount(std::uint64_t rows);

// What a table holds, as the questions name it: "bérlők" for a registry table, "„sajat” tábla"
// for any other.
QString tableContents(const std::string& tableName);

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
