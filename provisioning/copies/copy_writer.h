#pragma once

#include "provisioning/copies/copy_progress.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace provisioning {

class Connection;


// Writes the registry database `zelmora` as one SQL script that the standard client
// (`mariadb < file`, `mysql < file`) or a web administration tool's import restores: the
// database, every table with the definition the server gives and every row (binary values in
// hex), then the views, triggers, stored routines and events (each of the last three after a SET
// of the sql_mode, literals' collation and time zone it was made in), and last a line that counts each
// table's rows ("-- Sorok: `berlo`=3, `dij`=1"). The definitions are made portable
// (portableDefinition, with this server's default collations), so the copy restores on MySQL
// and MariaDB servers of other versions too. Reads only. The copy is one moment of the
// registry while other sessions go on writing: every base table but the InnoDB ones is locked
// for reading at once (within the sessions' lock wait timeout, else a Failure of its own), the
// InnoDB tables are read in a consistent snapshot taken under that lock in a second session
// (Connection::anotherSession), and the lock goes as soon as the locked tables' rows are read;
// readers never wait, writers of InnoDB tables neither. Rows are handed to write as they arrive, in pieces of about 1 MB, never
// held all at once; write is called on a thread of the copy's own (one call at a time, in order,
// all of them before writeRegistryCopy returns), so the next rows are read meanwhile. The rows'
// text is read unconverted and put into UTF-8 by the copy where its character set has one byte a
// character, as the server would. progress is called on the caller's thread at each table's start
// and every few thousand rows; an exception from write or progress ends the copy and goes on to
// the caller (one from write at the next piece or at the end). Raises the connection's Failure,
// and a Failure for an object it cannot copy faithfully.
void writeRegistryCopy(Connection& connection, const std::function<void(std::string_view)>& write,
                       const std::function<void(const CopyProgress&)>& progress);

// Each character set's default collation on one server, by the character set's name (lower case).
using DefaultCollations = std::map<std::string, std::string, std::less<>>;

// The default collations of the connected server: what it takes for a character set named
// without a collation (MariaDB 11's @@character_set_collations where it names one).
DefaultCollations defaultCollations(Connection& connection);

// A definition as SHOW CREATE gives it, made portable across MySQL and MariaDB: a character
// set followed by its default collation on the server that gave it keeps the character set
// alone, so the server that restores it takes its own default; in a table's definition,
// MariaDB's own table options that MySQL refuses go into comments only MariaDB reads
// (/*M!100000 ... */). Any other collation, and every string literal, quoted name and comment,
// stays as it is.
std::string portableDefinition(std::string_view definition, const DefaultCollations& defaults);

} // namespace provisioning
