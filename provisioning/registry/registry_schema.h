#pragma once

#include "provisioning/connection/statement_text.h"

#include <array>
#include <numeric>
#include <string_view>
#include <vector>

// The registry database's eight tables and the linked sample rows, as the statement texts that
// create and fill them. Texts are UTF-8.
namespace provisioning::registry {

// One of the eight registry tables: its name, what it holds (Hungarian, plural) and how many
// sample rows the create sequence puts into it.
struct Table {
    std::string_view name;
    std::string_view contents;
    int sampleRows;
};

// In the order the create sequence creates them and numbers its progress reports.
inline constexpr std::array<Table, 8> kTables = {{
    {"berlo", "bérlők", 1},
    {"dij", "díjak", 0},
    {"egyenleg", "egyenlegek", 0},
    {"hanyad", "hányadok", 1},
    {"kifiz", "kifizetések", 1},
    {"meghatalm", "meghatalmazások", 0},
    {"tulaj", "tulajdonosok", 1},
    {"hrsz", "helyrajzi számok", 1},
}};

// How many sample rows the create sequence puts into the registry in all.
inline constexpr int kSampleRowTotal = std::accumulate(
    kTables.begin(), kTables.end(), 0, [](int sum, const Table& table) { return sum + table.sampleRows; });

// The registry table of that name, or null.
const Table* findTable(std::string_view name);

// What the create sequence leaves in a registry table: its columns in order, and its sample rows
// with every value as the server gives it back as text (integers in decimal, floats with their
// declared decimals, dates as YYYY-MM-DD, text in UTF-8). No value of a sample row is NULL.
struct TableShape {
    std::vector<std::string_view> columns;
    std::vector<std::vector<std::string_view>> sampleRows;
};

// The shape of the registry table of that name, or null.
const TableShape* findShape(std::string_view name);

extern const StatementText berloTable;
extern const StatementText berloSampleRow;
extern const StatementText dijTable;
extern const StatementText egyenlegTable;
extern const StatementText hanyadTable;
extern const StatementText hanyadSampleRow;
extern const StatementText kifizTable;
extern const StatementText kifizSampleRow;
extern const StatementText meghatalmTable;
extern const StatementText tulajTable;
extern const StatementText tulajSampleRow;
extern const StatementText hrszTable;
extern const StatementText hrszSampleRow;

} // namespace provisioning::registry
