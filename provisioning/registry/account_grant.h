#pragma once

#include "provisioning/connection/statement_text.h"

#include <string_view>
#include <vector>

namespace provisioning {

struct ServerVersion {
    bool mariadb = false;
    int major = 0;
    int minor = 0;
    int patch = 0;
};

// Reads "10.11.6-MariaDB-1", "5.5.5-10.6.5-MariaDB" (MariaDB behind the replication prefix)
// or "8.0.36-0ubuntu0.22.04.1". Missing numbers read as 0.
ServerVersion parseServerVersion(std::string_view versionText);

// Whether the server knows CREATE USER IF NOT EXISTS and ALTER USER ... IDENTIFIED BY
// (MariaDB 10.2 and later, MySQL 5.7.8 and later).
bool knowsAccountStatements(const ServerVersion& version);

// The application account as a DEFINER clause names it: the account that accountGrantStatements
// makes and grants its rights on `zelmora`.
inline constexpr std::string_view kApplicationDefiner = "`zelmora`@`localhost`";

// Raises Failure for a password that cannot be given to the application account: an empty one,
// or one with a NUL character.
void checkApplicationPassword(std::string_view password);

// The statements that create the application account 'zelmora'@'localhost' if missing, make
// the password its password, and grant it all privileges on `zelmora`.* (no grant option).
// escapedPassword must already be escaped for the connection; it is placed in single quotes.
std::vector<StatementText> accountGrantStatements(const ServerVersion& version,
                                                  std::string_view escapedPassword);

} // namespace provisioning
