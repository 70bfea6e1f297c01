#pragma once

#include <optional>
#include <string>
#include <vector>

namespace provisioning {

class Connection;

// A trigger, stored routine or event of the registry database, as SHOW CREATE gives it, with the
// session it was made in.
struct RegistryProgram {
    std::string kind;  // TRIGGER, FUNCTION, PROCEDURE, EVENT
    std::string name;
    std::string text;       // its CREATE statement
    std::string sqlMode;
    std::string collation;  // of its string literals
    std::optional<std::string> timeZone;  // an event's
};

// The registry's triggers (by table, in the order they fire), functions, procedures and events,
// read with read-only statements. Raises Failure when the server withholds a definition.
std::vector<RegistryProgram> registryPrograms(Connection& connection);

} // namespace provisioning
