#include "provisioning/registry_use.h"

#include "provisioning/connection.h"
#include "provisioning/failure.h"
#include "provisioning/registry_schema.h"
#include "provisioning/result_fields.h"

#include <algorithm>

namespace provisioning {
namespace {

struct TableFound {
    std::string name;
    bool view = false;
};

// A table to count, and the count at which to stop reading (none: count every row).
struct Count {
    std::string table;
    std::optional<int> stopAt;
};

std::vector<TableFound> tablesOfRegistry(Connection& connection)
{
    const std::vector<ResultRow> rows =
        connection.query({"SELECT TABLE_NAME, TABLE_TYPE FROM information_schema.TABLES",
                          "WHERE TABLE_SCHEMA = 'zelmora' ORDER BY TABLE_NAME"});
    std::vector<TableFound> tables(rows.size());
    std::transform(rows.begin(), rows.end(), tables.begin(), [](const ResultRow& row) {
        return TableFound{row.at(0).value_or(""), row.at(1).value_or("") == "VIEW"};
    });
    return tables;
}

// The rows of each table, in the list's order, from one statement: "SELECT k, COUNT(*) ..." per
// table, joined with UNION ALL. The table names come from the server and enter only as quoted
// identifiers; k says which row answers which table.
std::vector<std::uint64_t> countRows(Connection& connection, const std::vector<Count>& counts)
{
    if (counts.empty())
        return {};
    StatementText statement;
    for (std::size_t k = 0; k < counts.size(); ++k) {
        const std::string table = "`zelmora`." + quotedIdentifier(counts[k].table);
        const std::optional<int> stopAt = counts[k].stopAt;
        statement.push_back((k == 0 ? "SELECT " : "UNION ALL SELECT ") + std::to_string(k)
                            + ", COUNT(*) FROM "
                            + (stopAt ? "(SELECT 1 FROM " + table + " LIMIT "
                                            + std::to_string(*stopAt) + ") AS probe"
                                      : table));
    }
    std::vector<std::uint64_t> rows(counts.size());
    for (const ResultRow& row : connection.query(statement))
        rows.at(unsignedField(row.at(0))) = unsignedField(row.at(1));
    return rows;
}

// Whether a registry table holds more rows than its sample; reads at most one row past it.
bool holdsMoreThanTheSample(Connection& connection, const std::vector<std::string>& registryTables)
{
    std::vector<Count> probes(registryTables.size());
    std::transform(registryTables.begin(), registryTables.end(), probes.begin(), [](const std::string& name) {
        return Count{name, registry::findTable(name)->sampleRows + 1};
    });
    const std::vector<std::uint64_t> rows = countRows(connection, probes);
    for (std::size_t k = 0; k < rows.size(); ++k)
        if (rows[k] > static_cast<std::uint64_t>(registry::findTable(probes[k].table)->sampleRows))
            return true;
    return false;
}

} // namespace

std::string quotedIdentifier(const std::string& name)
{
    std::string quoted = "`";
    for (char c : name) {
        quoted += c;
        if (c == '`')
            quoted += '`';
    }
    return quoted + "`";
}

std::optional<RegistryInUse> findRegistryInUse(Connection& connection)
{
    const std::vector<TableFound> found = tablesOfRegistry(connection);
    std::vector<std::string> registryTables;  // those present, in creation order
    for (const registry::Table& table : registry::kTables)
        if (std::any_of(found.begin(), found.end(), [&](const TableFound& t) { return t.name == table.name; }))
            registryTables.emplace_back(table.name);
    const bool othersPresent = found.size() > registryTables.size();
    if (!othersPresent && !holdsMoreThanTheSample(connection, registryTables))
        return std::nullopt;

    // In use: what would be lost, counted in full. A view holds no rows of its own.
    RegistryInUse inUse;
    std::vector<Count> counts;
    for (const std::string& name : registryTables) {
        inUse.registryTables.push_back({name, std::nullopt});
        counts.push_back({name, std::nullopt});
    }
    for (const TableFound& table : found) {
        if (registry::findTable(table.name) != nullptr)
            continue;
        inUse.otherTables.push_back({table.name, std::nullopt});
        if (!table.view)
            counts.push_back({table.name, std::nullopt});
    }
    const std::vector<std::uint64_t> rows = countRows(connection, counts);
    auto rowsOf = [&](const std::string& name) {
        for (std::size_t k = 0; k < counts.size(); ++k)
            if (counts[k].table == name)
                return std::optional(rows[k]);
        return std::optional<std::uint64_t>();
    };
    for (TableRows& table : inUse.registryTables)
        table.rows = rowsOf(table.name);
    for (TableRows& table : inUse.otherTables)
        table.rows = rowsOf(table.name);
    return inUse;
}

} // namespace provisioning
