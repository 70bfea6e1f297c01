#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace provisioning {

class Connection;

// A table (or view) of the registry database and the rows it holds; no count for a view, which
// holds no rows of its own.
struct TableRows {
    std::string name;
    std::optional<std::uint64_t> rows;

    bool operator==(const TableRows&) const = default;
};

// A registry database that holds something the program did not put there.
struct RegistryInUse {
    std::vector<TableRows> registryTables;  // those of the eight present, in creation order
    std::vector<TableRows> otherTables;     // everything else in the database, by name
};

// Finds out, with read-only statements, whether the registry database `zelmora` is in use: it
// holds a table, view, trigger, routine or event other than the eight registry tables, a
// registry table's columns are not the program's own, or a row is not one of the create
// sequence's sample rows as it made them (fewer sample rows are fine). Empty when it is not (or
// does not exist), so that neither operation loses anything the program did not make; when it
// is, every table's rows counted. Reads at most one row past each table's sample for the
// decision. Raises the connection's Failure.
std::optional<RegistryInUse> findRegistryInUse(Connection& connection);

// About how many rows the registry database's base tables hold, from the server's table
// statistics (exact for MyISAM, an estimate for InnoDB), for a copy's progress; none when there is
// no registry database. Reads only; raises the connection's Failure.
std::optional<std::uint64_t> registryRowsEstimate(Connection& connection);

// The name as an SQL identifier between backticks.
std::string quotedIdentifier(const std::string& name);

} // namespace provisioning
