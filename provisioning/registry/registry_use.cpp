#include "provisioning/registry/registry_use.h"

#include "provisioning/connection/connection.h"
#include "provisioning/connection/failure.h"
#include "provisioning/registry/registry_schema.h"
#include "provisioning/connection/result_fields.h"

#include <algorithm>
#include <map>

namespace provisioning {
namespace {

struct TableFound {
    std::string name;
    bool view = false;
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
std::vector<std::uint64_t> countRows(Connection& connection, const std::vector<std::string>& tables)
{
    if (tables.empty())
        return {};
    StatementText statement;
    for (std::size_t k = 0; k < tables.size(); ++k)
        statement.push_back((k == 0 ? "SELECT " : "UNION ALL SELECT ") + std::to_string(k)
                            + ", COUNT(*) FROM `zelmora`." + quotedIdentifier(tables[k]));
    std::vector<std::uint64_t> rows(tables.size());
    for (const ResultRow& row : connection.query(statement))
        rows.at(unsignedField(row.at(0))) = unsignedField(row.at(1));
    return rows;
}

// Whether the database holds a trigger, stored routine or event: nothing the program makes.
bool holdsOtherObjects(Connection& connection)
{
    const std::vector<ResultRow> rows = connection.query(
        {"SELECT COUNT(*) FROM (",
         "SELECT 1 AS o FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = 'zelmora'",
         "UNION ALL SELECT 1 FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = 'zelmora'",
         "UNION ALL SELECT 1 FROM information_schema.EVENTS WHERE EVENT_SCHEMA = 'zelmora'",
         ") AS objects"});
    return !rows.empty() && unsignedField(rows.front().at(0)) > 0;
}

// Whether each registry table present still has exactly the program's columns, in its order.
bool columnsAreTheProgramsOwn(Connection& connection, const std::vector<std::string>& registryTables)
{
    std::map<std::string, std::vector<std::string>> columns;
    for (const ResultRow& row : connection.query(
             {"SELECT TABLE_NAME, COLUMN_NAME FROM information_schema.COLUMNS",
              "WHERE TABLE_SCHEMA = 'zelmora' ORDER BY TABLE_NAME, ORDINAL_POSITION"}))
        columns[row.at(0).value_or("")].push_back(row.at(1).value_or(""));
    return std::all_of(registryTables.begin(), registryTables.end(), [&](const std::string& table) {
        const auto& own = registry::findShape(table)->columns;
        const auto& found = columns[table];
        return std::equal(own.begin(), own.end(), found.begin(), found.end());
    });
}

// Whether every row of the table is one of its sample rows, unchanged, each at most once; reads
// at most one row more than the sample has.
bool holdsOnlyItsSample(Connection& connection, const std::string& table)
{
    const registry::TableShape& shape = *registry::findShape(table);
    std::string columns;
    for (const std::string_view column : shape.columns)
        columns += (columns.empty() ? "" : ", ") + quotedIdentifier(std::string(column));
    const std::vector<ResultRow> rows = connection.query(
        {"SELECT " + columns + " FROM `zelmora`." + quotedIdentifier(table) + " LIMIT "
         + std::to_string(shape.sampleRows.size() + 1)});
    const auto isSample = [](const std::vector<std::string_view>& sample, const ResultRow& row) {
        return std::equal(sample.begin(), sample.end(), row.begin(), row.end(),
                          [](std::string_view value, const std::optional<std::string>& field) {
                              return field && *field == value;
                          });
    };
    std::vector<bool> matched(shape.sampleRows.size(), false);
    return std::all_of(rows.begin(), rows.end(), [&](const ResultRow& row) {
        for (std::size_t k = 0; k < shape.sampleRows.size(); ++k)
            if (!matched[k] && isSample(shape.sampleRows[k], row)) {
                matched[k] = true;
                return true;
            }
        return false;
    });
}

// Whether the registry holds only what the create sequence put there, or less of it: no other
// object, the program's own columns, and no row but an unchanged sample row.
bool holdsOnlyTheSample(Connection& connection, const std::vector<std::string>& registryTables,
                        bool otherTablesPresent)
{
    return !otherTablesPresent && !holdsOtherObjects(connection)
        && columnsAreTheProgramsOwn(connection, registryTables)
        && std::all_of(registryTables.begin(), registryTables.end(),
                       [&](const std::string& table) { return holdsOnlyItsSample(connection, table); });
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

std::optional<std::uint64_t> registryRowsEstimate(Connection& connection)
{
    const std::vector<ResultRow> rows = connection.query(
        {"SELECT (SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = 'zelmora'),",
         "(SELECT SUM(TABLE_ROWS) FROM information_schema.TABLES",
         "WHERE TABLE_SCHEMA = 'zelmora' AND TABLE_TYPE = 'BASE TABLE')"});
    if (rows.empty() || unsignedField(rows.front().at(0)) == 0)
        return std::nullopt;
    return rows.front().at(1) ? unsignedField(rows.front().at(1)) : 0;
}

std::optional<RegistryInUse> findRegistryInUse(Connection& connection)
{
    const std::vector<TableFound> found = tablesOfRegistry(connection);
    std::vector<std::string> registryTables;  // those present, in creation order
    for (const registry::Table& table : registry::kTables)
        if (std::any_of(found.begin(), found.end(), [&](const TableFound& t) { return t.name == table.name; }))
            registryTables.emplace_back(table.name);
    if (holdsOnlyTheSample(connection, registryTables, found.size() > registryTables.size()))
        return std::nullopt;

    // In use: what would be lost, counted in full. A view holds no rows of its own.
    RegistryInUse inUse;
    std::vector<std::string> counts;
    for (const std::string& name : registryTables) {
        inUse.registryTables.push_back({name, std::nullopt});
        counts.push_back(name);
    }
    for (const TableFound& table : found) {
        if (registry::findTable(table.name) != nullptr)
            continue;
        inUse.otherTables.push_back({table.name, std::nullopt});
        if (!table.view)
            counts.push_back(table.name);
    }
    const std::vector<std::uint64_t> rows = countRows(connection, counts);
    auto rowsOf = [&](const std::string& name) {
        for (std::size_t k = 0; k < counts.size(); ++k)
            if (counts[k] == name)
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
