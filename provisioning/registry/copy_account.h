#pragma once

#include "provisioning/connection/statement_text.h"
#include "provisioning/registry/account_grant.h"

#include <string>
#include <string_view>
#include <vector>

namespace provisioning {

class Connection;

// The account the daily copy logs in with on Windows: it may read the registry, nothing more.
inline constexpr std::string_view kCopyAccountUser = "zelmora_masolat";

// The statements that create the copy account 'zelmora_masolat'@'localhost' if missing, make
// the password its password, take back whatever it was granted before, and grant it what the
// registry's copy (writeRegistryCopy) reads with: SELECT, LOCK TABLES, SHOW VIEW, TRIGGER and
// EVENT on `zelmora`.*, and what shows a stored routine's definition to an account that did not
// make it: SHOW CREATE ROUTINE on `zelmora`.* on MariaDB 11.3 and later, SHOW_ROUTINE on MySQL
// 8.0.20 and later (a global privilege: the definitions of every database's routines, none of
// their data), and before those SELECT on `mysql`.`proc`, where those servers keep the
// definitions. MySQL 8.0.0 to 8.0.19 show them only to a global SELECT, which is not granted.
// escapedPassword must already be escaped for the connection; it is placed in single quotes.
std::vector<StatementText> copyAccountStatements(const ServerVersion& version, std::string_view escapedPassword);

// Sends copyAccountStatements with the password escaped for the connection. Raises the first
// Failure at once.
void runCopyAccountSetup(Connection& connection, std::string_view password);

// A new password for the copy account from the platform's random source (std::random_device):
// 32 characters, with small and capital letters, digits and signs, as the servers' password
// policies ask.
std::string newCopyAccountPassword();

// The option file that logs a MySQL client in as the copy account: "[client]", "user=" and
// "password=" with the password quoted and escaped as the option files' readers take it.
std::string copyAccountOptionFileText(std::string_view password);

} // namespace provisioning
