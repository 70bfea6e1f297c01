/*
 * Builds the SQL that sets up the application account, fitted to the server it goes to.
 * parseServerVersion turns the server's version text into a ServerVersion, knowsAccountStatements
 * compares that with the release where the newer statements begin, and accountGrantStatements
 * picks one of two statement lists by the answer. Nothing here talks to a server: the caller
 * escapes the password and sends the result.
 */
#include "provisioning/registry/account_grant.h"

#include "provisioning/connection/failure.h"

#include <charconv>
#include <string>
#include <tuple>

namespace provisioning {
namespace {

constexpr std::string_view kReplicationPrefix = "5.5.5-";

int readNumber(std::string_view& text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text without a leading number reads as 0 and is not consumed; "8.0" runs out after two
    // numbers and gives 8, 0, 0.
    if (error != std::errc())
        return 0;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    if (!text.empty() && text.front() == '.')
        text.remove_prefix(1);
    return value;
}

std::string quoted(std::string_view escapedPassword)
{
    return std::string("'").append(escapedPassword).append("'");
}

} // namespace

ServerVersion parseServerVersion(std::string_view versionText)
{
    ServerVersion version;
    version.mariadb = versionText.find("MariaDB") != std::string_view::npos;
    // Both conditions count: "5.5.5-10.6.5-MariaDB" loses the prefix and reads 10, 6, 5, while a
    // MySQL 5.5.5 keeps its own number.
    if (version.mariadb && versionText.starts_with(kReplicationPrefix))
        versionText.remove_prefix(kReplicationPrefix.size());
    version.major = readNumber(versionText);
    version.minor = readNumber(versionText);
    version.patch = readNumber(versionText);
    return version;
}

bool knowsAccountStatements(const ServerVersion& version)
{
    // Tuples compare from left to right, so MySQL 8.0.0 passes 5.7.8 on its major number alone.
    const auto number = std::tie(version.major, version.minor, version.patch);
    if (version.mariadb)
        return number >= std::make_tuple(10, 2, 0);
    return number >= std::make_tuple(5, 7, 8);
}

void checkApplicationPassword(std::string_view password)
{
    if (password.empty())
        throw Failure("Az alkalmazásfiók (zelmora) jelszava nem lehet üres");
    if (password.find('\0') != std::string_view::npos)
        throw Failure("Az alkalmazásfiók (zelmora) jelszava nem tartalmazhat NUL karaktert");
}

std::vector<StatementText> accountGrantStatements(const ServerVersion& version,
                                                  std::string_view escapedPassword)
{
    const std::string password = quoted(escapedPassword);
    // On these servers one GRANT both makes the account and sets its password.
    if (!knowsAccountStatements(version))
        return {{"GRANT ALL PRIVILEGES ON `zelmora`.* TO 'zelmora'@'localhost' IDENTIFIED BY "
                 + password}};
    // The account is created with the password, never without one, and ALTER USER makes the
    // password the valid one when the account already exists.
    return {
        {"CREATE USER IF NOT EXISTS 'zelmora'@'localhost' IDENTIFIED BY " + password},
        {"ALTER USER 'zelmora'@'localhost' IDENTIFIED BY " + password},
        {"GRANT ALL PRIVILEGES ON `zelmora`.* TO 'zelmora'@'localhost'"},
    };
}

} // namespace provisioning
