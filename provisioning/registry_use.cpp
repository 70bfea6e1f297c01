#include "provisioning/registry_use.h"

#include "provisioning/connection.h"
#include "provisioning/failure.h"
#include "provisioning/registry_schema.h"

#include <algorithm>
#include <charconv>
#include <map>

namespace provisioning {
namespace {

struct TableFound {
    std::string name;
    bool view = false;
};

std::uint64_t number(const std::optional<std::string>& field)
{
    std::uint64_t value = 0;
    if (!field || std::from_chars(field->data(), field->data() + field->size(), value).ec != std::errc())
        throw Failure("SQL Error: unexpected answer from the server: " + field.value_or("NULL"));
    return value;
}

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

// One statement that gives, for each table k of the list, the row "k, number of rows"; the
// count stops at limit(k) rows when that is given.
template <typename Limit>
std::map<std::size_t, std::uint64_t> countRows(Connection& connection,
                                               const std::vector<std::string>& names, Limit limit)
{
    if (names.empty())
        return {};
    StatementText statement;
    for (std::size_t k = 0; k < names.size(); ++k) {
        const std::string table = "`zelmora`." + quotedIdentifier(names[k]);
        const std::optional<int> stopAt = limit(names[k]);
        std::string line = (k == 0 ? "SELECT " : "UNION ALL SELECT ") + std::to_string(k) + ", COUNT(*) FROM ";
        line += stopAt ? "(SELECT 1 FROM " + table + " LIMIT " + std::to_string(*stopAt) + ") AS probe"
                       : table;
        statement.push_back(std::move(line));
    }
    std::map<std::size_t, std::uint64_t> counts;
    for (const ResultRow& row : connection.query(statement))
        counts[number(row.at(0))] = number(row.at(1));
    return counts;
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
    std::vector<std::string> registryNames;  // present, in creation order
    for (const registry::Table& table : registry::kTables)
        if (std::any_of(found.begin(), found.end(), [&](const TableFound& t) { return t.name == table.name; }))
            registryNames.emplace_back(table.name);
    const bool othersPresent = found.size() > registryNames.size();

    // Whether a registry table holds more than its sample: stops reading one row past it.
    if (!othersPresent) {
        const auto probed = countRows(connection, registryNames, [](const std::string& name) {
            return std::optional<int>(registry::findTable(name)->sampleRows + 1);
        });
        const bool beyondSample = std::any_of(probed.begin(), probed.end(), [&](const auto& entry) {
            return entry.second > static_cast<std::uint64_t>(registry::findTable(registryNames[entry.first])->sampleRows);
        });
        if (!beyondSample)
            return std::nullopt;
    }

    // In use: what the user would lose, counted in full.
    std::vector<std::string> counted = registryNames;
    for (const TableFound& table : found)
        if (!registry::findTable(table.name) && !table.view)
            counted.push_back(table.name);
    const auto counts = countRows(connection, counted, [](const std::string&) { return std::optional<int>(); });
    auto rowsOf = [&](const std::string& name) -> std::optional<std::uint64_t> {
        const auto k = std::find(counted.begin(), counted.end(), name) - counted.begin();
        const auto entry = counts.find(static_cast<std::size_t>(k));
        return entry != counts.end() ? std::optional(entry->second) : std::nullopt;
    };

    RegistryInUse inUse;
    for (const std::string& name : registryNames)
        inUse.registryTables.push_back({name, rowsOf(name)});
    for (const TableFound& table : found)
        if (!registry::findTable(table.name))
            inUse.otherTables.push_back({table.name, rowsOf(table.name)});
    return inUse;
}

} // namespace provisioning
