// The copy made before data is lost restores on the other vendor's server too: a registry in
// use, copied on each of the three servers (the machine's MariaDB 10.11, MySQL 9.7 and MariaDB
// 11.8 from their chroots), restored with each server's own client, gives back the same rows,
// column types, chosen collations, views and triggers; where the source had its server's
// default collation, the restored registry has its own server's default.
#include "local_server.h"
#include "office_registry.h"
#include "provisioning/connection/client_connection.h"
#include "provisioning/registry/create_sequence.h"
#include "provisioning/copies/copy_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include <unistd.h>

using namespace provisioning;
using local_server::Row;
using local_server::Server;

namespace {

Server serverOf(const std::string& name)
{
    return name == "machine" ? local_server::machineServer() : local_server::chrootServer(name);
}

// An environment variable set (or unset, for an empty value) for the scope's lifetime.
class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, const std::string& value) : name_(name)
    {
        if (const char* before = std::getenv(name))
            before_ = before;
        if (value.empty())
            ::unsetenv(name);
        else
            ::setenv(name, value.c_str(), 1);
    }
    ~EnvironmentVariable()
    {
        if (before_)
            ::setenv(name_, before_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> before_;
};

// The program's own connection to a server, through its built-in login, as CTest points it at
// a chroot's server: the client library takes the socket from MYSQL_UNIX_PORT when it logs in.
class ProgramConnection {
public:
    explicit ProgramConnection(const Server& server)
        : socket_("MYSQL_UNIX_PORT", server.socket),
          port_("MYSQL_TCP_PORT", server.kind.empty() ? std::string() : std::to_string(server.port))
    {
        connection.open();
    }
    ClientConnection connection;

private:
    EnvironmentVariable socket_;
    EnvironmentVariable port_;
};

std::string joined(std::vector<Row> rows, bool sorted)
{
    if (sorted)
        std::sort(rows.begin(), rows.end());
    std::string text;
    for (const Row& row : rows) {
        for (const std::string& field : row)
            text += field + "\t";
        text += "\n";
    }
    return text;
}

// What must come back on any server, in terms that do not depend on the vendor: the rows of
// every table and view (sorted here, since the servers' default collations sort differently;
// binary values in hex, times in UTC), each column's type and character set, its collation or
// "(default)" where it is its character set's default on that server, each table's engine and
// default collation the same way, and the triggers' and routines' definitions with the sql_mode
// and literals' collation each was made under.
std::map<std::string, std::string> registryOn(const Server& server)
{
    const auto rows = [&](const std::string& sql) { return local_server::query(server, sql); };
    // MariaDB 11 lists its UCA 14.0 collations without their character set; their full names
    // are the character sets' defaults here.
    const auto collation = [](const std::string& name) {
        return "IF(" + name + " IN (SELECT DEFAULT_COLLATE_NAME FROM information_schema.CHARACTER_SETS), '(default)', "
            + name + ")";
    };
    std::map<std::string, std::string> state;
    state["database"] = joined(
        rows("SELECT DEFAULT_CHARACTER_SET_NAME, " + collation("DEFAULT_COLLATION_NAME")
             + " FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = 'zelmora'"),
        false);
    for (const Row& table : rows("SELECT TABLE_NAME, TABLE_TYPE, IFNULL(ENGINE, ''), IFNULL(" + collation("TABLE_COLLATION") + ", '')"
                                 " FROM information_schema.TABLES WHERE TABLE_SCHEMA = 'zelmora'")) {
        std::string quoted = "`";
        for (const char c : table.at(0))
            quoted += c == '`' ? std::string("``") : std::string(1, c);
        const std::string name = "`zelmora`." + quoted + "`";
        const std::string nameLiteral = "'" + table.at(0) + "'";  // no quote or backslash in these names
        std::string select;
        for (const Row& column : rows("SELECT COLUMN_NAME, DATA_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA"
                                      " = 'zelmora' AND TABLE_NAME = " + nameLiteral + " ORDER BY ORDINAL_POSITION")) {
            const bool binary = column.at(1).find("blob") != std::string::npos || column.at(1).find("binary") != std::string::npos;
            select += std::string(select.empty() ? "" : ", ") + (binary ? "HEX(`" + column.at(0) + "`)" : "`" + column.at(0) + "`");
        }
        state["rows " + table.at(0)] = joined(rows("SET time_zone = '+00:00'; SELECT " + select + " FROM " + name), true);
        if (table.at(1) == "VIEW") {
            state["view " + table.at(0)] = joined(
                rows("SELECT DEFINER, SECURITY_TYPE, CHECK_OPTION, " + collation("COLLATION_CONNECTION")
                     + " FROM information_schema.VIEWS"
                     " WHERE TABLE_SCHEMA = 'zelmora' AND TABLE_NAME = " + nameLiteral), false);
            continue;
        }
        state["table " + table.at(0)] = table.at(2) + " " + table.at(3);
        state["columns " + table.at(0)] = joined(
            rows("SELECT c.COLUMN_NAME, c.DATA_TYPE, IFNULL(c.CHARACTER_MAXIMUM_LENGTH, ''), IFNULL(c.NUMERIC_SCALE, ''),"
                 " c.IS_NULLABLE, IFNULL(c.CHARACTER_SET_NAME, ''), IFNULL(" + collation("c.COLLATION_NAME") + ", '')"
                 " FROM information_schema.COLUMNS c WHERE c.TABLE_SCHEMA = 'zelmora' AND c.TABLE_NAME = " + nameLiteral
                 + " ORDER BY c.ORDINAL_POSITION"),
            false);
    }
    state["triggers"] = joined(rows("SELECT TRIGGER_NAME, EVENT_OBJECT_TABLE, ACTION_TIMING, EVENT_MANIPULATION,"
                                    " ACTION_STATEMENT, SQL_MODE, " + collation("COLLATION_CONNECTION")
                                    + " FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = 'zelmora'"),
                               true);
    state["routines"] = joined(rows("SELECT ROUTINE_NAME, ROUTINE_TYPE, ROUTINE_DEFINITION, SQL_MODE, "
                                    + collation("COLLATION_CONNECTION")
                                    + " FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = 'zelmora'"),
                               true);
    return state;
}

void forgetRegistry(const Server& server)
{
    local_server::query(server, "DROP DATABASE IF EXISTS zelmora; DROP USER IF EXISTS 'zelmora'@'localhost'");
}

struct Pair {
    const char* source;
    const char* target;
};

void PrintTo(const Pair& pair, std::ostream* out) { *out << "copy made on " << pair.source << ", restored on " << pair.target; }

class RegistryCopyAcrossServers : public testing::TestWithParam<Pair> {
protected:
    void SetUp() override
    {
        source = serverOf(GetParam().source);
        target = serverOf(GetParam().target);
        forgetRegistry(source);
        forgetRegistry(target);
    }
    void TearDown() override
    {
        std::remove(file.c_str());
        forgetRegistry(source);
        forgetRegistry(target);
    }

    Server source;
    Server target;
    // The process's own.
    std::string file = testing::TempDir() + "zelmora-copy-across-" + std::to_string(::getpid()) + ".sql";
};

} // namespace

TEST_P(RegistryCopyAcrossServers, RestoresWithTheTargetServersOwnClient)
{
    std::string script;
    {
        ProgramConnection program(source);
        runCreateSequence(program.connection, "registry-copy-test", [](int, const std::string&) {});
        local_server::query(source, kOfficeRows);
        writeRegistryCopy(program.connection, [&](std::string_view piece) { script += piece; }, [](const CopyProgress&) {});
    }
    const auto before = registryOn(source);
    ASSERT_EQ(before.at("table iratok"), "InnoDB (default)") << "a utf8mb4 table with its server's default collation";
    ASSERT_NE(before.at("columns berlo").find("latin2\tlatin2_hungarian_ci"), std::string::npos);
    ASSERT_NE(before.at("triggers").find("ANSI_QUOTES,STRICT_ALL_TABLES"), std::string::npos) << before.at("triggers");
    std::ofstream(file, std::ios::binary) << script;
    // The session the trigger and procedure were made in comes along, but for the mode that
    // MariaDB alone knows. A collation the source named that is the target's default shows there
    // as "(default)".
    auto expected = before;
    for (const Row& row : local_server::query(target, "SELECT DEFAULT_COLLATE_NAME FROM information_schema.CHARACTER_SETS"))
        for (auto& [what, text] : expected)
            for (std::size_t at = 0; (at = text.find(row.at(0), at)) != std::string::npos;) {
                const std::size_t end = at + row.at(0).size();
                const auto bounds = [](char c) { return c == '\t' || c == ' ' || c == '\n'; };
                if ((at == 0 || bounds(text[at - 1])) && (end == text.size() || bounds(text[end])))
                    text.replace(at, row.at(0).size(), "(default)");
                else
                    at = end;
            }
    const bool mysql = source.kind == "mysql";
    if (!mysql)
        for (const char* key : {"triggers", "routines"}) {
            const std::string mariaDbOnly = ",SIMULTANEOUS_ASSIGNMENT";
            std::string& text = expected.at(key);
            ASSERT_NE(text.find(mariaDbOnly), std::string::npos) << text;
            if (target.kind == "mysql")
                for (std::size_t at; (at = text.find(mariaDbOnly)) != std::string::npos;)
                    text.erase(at, mariaDbOnly.size());
        }
    if (source.kind != target.kind)
        forgetRegistry(source);

    local_server::query(target, "DROP DATABASE IF EXISTS zelmora");
    local_server::runScript(target, file);
    const auto after = registryOn(target);
    for (const auto& [what, value] : expected)
        EXPECT_EQ(after.count(what) ? after.at(what) : "(missing)", value) << what;
    EXPECT_EQ(after.size(), expected.size());

    // The trigger works there as it did here.
    local_server::query(target, "INSERT INTO zelmora.iratok (szoveg) VALUES ('új irat')");
    EXPECT_EQ(local_server::query(target, "SELECT osszeg FROM zelmora.iratok WHERE szoveg = 'új irat'").at(0).at(0), "0.00");
}

INSTANTIATE_TEST_SUITE_P(
    Servers, RegistryCopyAcrossServers,
    testing::Values(Pair{"machine", "machine"}, Pair{"machine", "mysql"}, Pair{"machine", "mariadb"},
                    Pair{"mysql", "machine"}, Pair{"mysql", "mysql"}, Pair{"mysql", "mariadb"},
                    Pair{"mariadb", "machine"}, Pair{"mariadb", "mysql"}, Pair{"mariadb", "mariadb"}),
    [](const testing::TestParamInfo<Pair>& info) {
        return std::string(info.param.source) + "_to_" + info.param.target;
    });
