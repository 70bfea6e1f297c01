/*
 * Sets up the database account that the registry's copy logs in with, and supplies its password
 * and client option file. runCopyAccountSetup reads the server's version, escapes the password,
 * has copyAccountStatements build the list and sends it in order. newCopyAccountPassword and
 * copyAccountOptionFileText need no connection; the same password has to reach both the setup and
 * the option file for the login to succeed.
 */
#include "provisioning/registry/copy_account.h"

#include "provisioning/connection/connection.h"
#include "provisioning/connection/option_files.h"
#include "provisioning/connection/secret.h"

#include <algorithm>
#include <optional>
#include <random>
#include <tuple>

namespace provisioning {
namespace {

constexpr std::string_view kAccount = "'zelmora_masolat'@'localhost'";

std::string to(std::string_view text)
{
    return std::string(text).append(" TO ").append(kAccount);
}

// The grant that shows the registry's stored routines' definitions, by server (see the header).
std::optional<std::string> routineDefinitionsGrant(const ServerVersion& version)
{
    // MariaDB 10.11 gets SELECT on `mysql`.`proc` and MySQL 8.0.36 gets SHOW_ROUTINE; MySQL 8.0.19
    // matches neither MySQL test and ends as nullopt, so the caller adds no statement.
    const auto number = std::tie(version.major, version.minor, version.patch);
    if (version.mariadb)
        return number >= std::make_tuple(11, 3, 0) ? to("GRANT SHOW CREATE ROUTINE ON `zelmora`.*")
                                                   : to("GRANT SELECT ON `mysql`.`proc`");
    if (number >= std::make_tuple(8, 0, 20))
        return to("GRANT SHOW_ROUTINE ON *.*");
    if (version.major < 8)
        return to("GRANT SELECT ON `mysql`.`proc`");
    return std::nullopt;
}

bool hasAny(std::string_view text, std::string_view of)
{
    return text.find_first_of(of) != std::string_view::npos;
}

} // namespace

std::vector<StatementText> copyAccountStatements(const ServerVersion& version, std::string_view escapedPassword)
{
    const std::string password = std::string("'").append(escapedPassword).append("'");
    std::vector<StatementText> statements;
    if (knowsAccountStatements(version)) {
        statements.push_back({std::string("CREATE USER IF NOT EXISTS ").append(kAccount).append(" IDENTIFIED BY ")
                              + password});
        statements.push_back({std::string("ALTER USER ").append(kAccount).append(" IDENTIFIED BY ") + password});
    } else {
        // USAGE carries no privilege: the statement serves to make the account and set its
        // password where CREATE USER IF NOT EXISTS is not known.
        statements.push_back({to("GRANT USAGE ON *.*") + " IDENTIFIED BY " + password});
    }
    // Rights granted by hand since, or by an earlier version of the program, go.
    statements.push_back({std::string("REVOKE ALL PRIVILEGES, GRANT OPTION FROM ").append(kAccount)});
    // The grants must follow the REVOKE, which would otherwise take them away again; the REVOKE in
    // turn needs the account to exist.
    statements.push_back({to("GRANT SELECT, LOCK TABLES, SHOW VIEW, TRIGGER, EVENT ON `zelmora`.*")});
    if (const auto routines = routineDefinitionsGrant(version))
        statements.push_back({*routines});
    return statements;
}

void runCopyAccountSetup(Connection& connection, std::string_view password)
{
    const ServerVersion version = parseServerVersion(connection.serverVersion());
    std::string escaped = connection.escapeString(password);
    std::vector<StatementText> statements = copyAccountStatements(version, escaped);
    wipe(escaped);
    // The statements hold the password: wiped however they end.
    struct Wiped {
        // The guard is declared after the list, so it is destroyed first and this reference still
        // points at a live list, also when execute throws.
        std::vector<StatementText>& statements;
        ~Wiped()
        {
            for (StatementText& statement : statements)
                for (std::string& line : statement)
                    wipe(line);
        }
    } wiped{statements};
    for (const StatementText& statement : statements)
        connection.execute(statement);
}

std::string newCopyAccountPassword()
{
    // The look-alikes l, I, O, 0 and 1 are left out of the sets, and the signs hold no quote or
    // backslash.
    constexpr std::string_view kSmall = "abcdefghijkmnopqrstuvwxyz";
    constexpr std::string_view kCapital = "ABCDEFGHJKLMNPQRSTUVWXYZ";
    constexpr std::string_view kDigits = "23456789";
    constexpr std::string_view kSigns = "-_.,:;!%+=@#";
    const std::string alphabet = std::string(kSmall).append(kCapital).append(kDigits).append(kSigns);
    std::random_device source;
    // The upper bound is inclusive: 25 + 24 + 8 + 12 characters make 69, so the indexes run from 0
    // to 68.
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string password(32, ' ');
    // A draw that lacks one of the four kinds is thrown away whole and repeated, so no position is
    // tied to a kind.
    do {
        std::generate(password.begin(), password.end(), [&] { return alphabet[pick(source)]; });
    } while (!hasAny(password, kSmall) || !hasAny(password, kCapital) || !hasAny(password, kDigits)
             || !hasAny(password, kSigns));
    return password;
}

std::string copyAccountOptionFileText(std::string_view password)
{
    std::string value = optionFileValue(password);
    std::string text = std::string("[client]\nuser=").append(kCopyAccountUser).append("\npassword=") + value + "\n";
    // The returned text still holds the password, so the caller has to take care of that copy.
    wipe(value);
    return text;
}

} // namespace provisioning
