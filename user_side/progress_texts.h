#pragma once

#include <QString>

#include <cstdint>
#include <string>

namespace user_side {

// "3 sor", with the Hungarian thousands separator.
QString rowCount(std::uint64_t rows);

// What a table holds, as the questions name it: "bérlők" for a registry table, "„sajat” tábla"
// for any other.
QString tableContents(const std::string& tableName);

// A table with its rows, as the question, the copy's progress and the restore's list name them:
// "bérlők: 3 sor", "„sajat” tábla: 12 sor".
QString tableRows(const std::string& tableName, std::uint64_t rows);

// How far an operation that writes or reads rows has got, in per cent of all its rows: at most
// 100, and 100 when there are no rows at all.
int percentDone(std::uint64_t rowsDone, std::uint64_t rowsInAll);

} // namespace user_side
