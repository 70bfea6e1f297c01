#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace provisioning {

class Connection;

// How far a copy has got: the table being copied, its rows written so far, and all rows so far.
struct CopyProgress {
    std::string table;
    std::uint64_t tableRows = 0;
    std::uint64_t rowsInAll = 0;
};

// Writes the registry database `zelmora` as one SQL script that the standard client
// (`mariadb < file`, `mysql < file`) or a web administration tool's import restores: the
// database, every table with the definition the server gives and every row (binary values in
// hex), then the views, triggers, stored routines and events. Reads only. The base tables are
// locked for reading while their rows are read, within the session's lock wait timeout, so the
// copy is consistent; rows are handed to write as they arrive, in pieces of about 1 MB, never
// held all at once. progress is called at each table's start and every few thousand rows; an
// exception from write or progress ends the copy and goes on to the caller. Raises the
// connection's Failure, and a Failure for an object it cannot copy faithfully.
void writeRegistryCopy(Connection& connection, const std::function<void(std::string_view)>& write,
                       const std::function<void(const CopyProgress&)>& progress);

} // namespace provisioning
