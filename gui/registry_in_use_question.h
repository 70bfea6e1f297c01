#pragma once

#include <QString>

namespace provisioning {
struct RegistryInUse;
}

namespace gui {

enum class RegistryOperation { create, removal };

// The question asked before an operation that would destroy data of a registry in use: what
// will be lost, table by table with its rows, what takes its place, and that a copy of the
// database goes to copyFolder first.
QString registryInUseQuestion(RegistryOperation operation, const provisioning::RegistryInUse& inUse,
                              const QString& copyFolder);

} // namespace gui
