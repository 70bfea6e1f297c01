/*
 * Runs the tests' SQL and server control through command-line programs: each query starts a client
 * process and splits its output into rows, and scripts in the source tree stop, start and locate
 * servers. The environment is read at each call to find the server under test. A command that
 * exits with an error becomes std::runtime_error. The scope classes act on the server in their
 * constructors and settle it in their destructors, which swallow what the clean-up throws.
 */
#include "local_server.h"

#include "provisioning/registry/registry_use.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace local_server {
namespace {

// A single quote cannot be escaped inside single quotes, so each one closes the string, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'. Everything else, backticks and dollar
// signs included, reaches the command unaltered.
std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

// Returns what the command writes to standard output; the error text is in it only when the
// command itself says 2>&1.
std::string run(const std::string& command)
{
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        throw std::runtime_error("cannot run " + command);
    std::string output;
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    // Read to the end before closing: a command still writing when its pipe is closed would be
    // ended by SIGPIPE and look failed.
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0)
        output.append(buffer.data(), n);
    // Closed by hand because the deleter would drop the exit status; release() keeps the deleter
    // from closing the pipe a second time.
    if (pclose(pipe.release()) != 0)
        throw std::runtime_error("failed: " + command + "\n" + output);
    return output;
}

// An unset variable reads as "", like an empty one: a std::string must not be made from a null
// pointer.
std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The machine's server through local-server.sh (stop, start); a chroot's through
// server-chroot.sh (pause, resume), which keep its data.
void runServerScript(const char* machineAction, const char* chrootAction)
{
    const std::string chrootServer = environment("ZELMORA_TEST_SERVER");
    const std::string script = chrootServer.empty()
        ? std::string("local-server.sh ") + machineAction
        : std::string("server-chroot.sh ") + chrootAction + " " + shellQuoted(chrootServer)
              + " --port " + std::to_string(tcpPort());
    // The script's output is discarded, so the exception below can name only the script and its
    // arguments.
    const std::string command =
        std::string("bash ") + ZELMORA_SOURCE_DIR + "/scripts/" + script + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error(script + " failed");
}

} // namespace

Server serverUnderTest()
{
    const std::string port = environment("MYSQL_TCP_PORT");
    return {environment("ZELMORA_TEST_SERVER"), environment("MYSQL_UNIX_PORT"),
            port.empty() ? 3306u : static_cast<unsigned>(std::stoul(port))};
}

// With neither kind nor socket, query and runScript add no --socket option, and the client's
// configuration decides.
Server machineServer() { return {}; }

Server chrootServer(const std::string& kind)
{
    // Port 0 rather than the usual 3306 marks "not found yet", which the check at the end relies
    // on.
    Server server{kind, {}, 0};
    const std::string address =
        run(std::string("bash ") + ZELMORA_SOURCE_DIR + "/scripts/server-chroot.sh env " + shellQuoted(kind));
    std::size_t start = 0;
    while (start < address.size()) {
        // A last line without a newline makes find return npos; min turns that into the text's
        // size, so start then passes the end and the loop stops.
        const std::size_t end = std::min(address.find('\n', start), address.size());
        const std::string line = address.substr(start, end - start);
        if (line.rfind("MYSQL_UNIX_PORT=", 0) == 0)
            server.socket = line.substr(line.find('=') + 1);
        else if (line.rfind("MYSQL_TCP_PORT=", 0) == 0)
            server.port = static_cast<unsigned>(std::stoul(line.substr(line.find('=') + 1)));
        start = end + 1;
    }
    if (server.socket.empty() || server.port == 0)
        throw std::runtime_error("server-chroot.sh env " + kind + " gave no address: " + address);
    return server;
}

std::vector<Row> query(const std::string& sql) { return query(serverUnderTest(), sql); }

std::vector<Row> query(const Server& server, const std::string& sql)
{
    // The client's own configuration names the machine's socket; the variable does not win
    // over it. No TLS on the socket: loading the machine's certificates would double the
    // client's cost, and the tests run thousands of these.
    const std::string output =
        run("mariadb --batch --skip-column-names --skip-ssl --default-character-set=utf8mb4"
            + (server.socket.empty() ? "" : " --socket=" + shellQuoted(server.socket)) + " -e "
            + shellQuoted(sql) + " 2>&1");
    // Standard error is joined to the output for the exception's sake, so whatever the client
    // prints there on success is read as rows too.
    std::vector<Row> rows;
    std::size_t lineStart = 0;
    while (lineStart < output.size()) {
        std::size_t lineEnd = output.find('\n', lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = output.size();
        Row row;
        std::size_t fieldStart = lineStart;
        // The search for a tab runs over the whole output, so one beyond lineEnd belongs to a
        // later row and this field is the last. "a\tb\nc\n" gives {a, b} and {c}. Batch mode
        // writes a tab or newline inside a value as an escape, so no value is cut in two.
        for (;;) {
            const std::size_t tab = output.find('\t', fieldStart);
            if (tab == std::string::npos || tab > lineEnd) {
                row.push_back(output.substr(fieldStart, lineEnd - fieldStart));
                break;
            }
            row.push_back(output.substr(fieldStart, tab - fieldStart));
            fieldStart = tab + 1;
        }
        rows.push_back(std::move(row));
        lineStart = lineEnd + 1;
    }
    return rows;
}

void runScript(const std::string& file, const std::string& clientOptions)
{
    runScript(serverUnderTest(), file, clientOptions);
}

void runScript(const Server& server, const std::string& file, const std::string& clientOptions)
{
    // The options are not quoted, so several can be given, separated by spaces.
    const std::string options = clientOptions.empty() ? "" : " " + clientOptions;
    // In both branches the shell that run starts opens the file and passes it as standard input,
    // so the path is one of this machine even for a chroot's client.
    if (server.kind.empty())
        run("mariadb" + (server.socket.empty() ? "" : " --socket=" + shellQuoted(server.socket)) + options + " < "
            + shellQuoted(file) + " 2>&1");
    else
        run(std::string("bash ") + ZELMORA_SOURCE_DIR + "/scripts/server-chroot.sh client "
            + shellQuoted(server.kind) + " --port " + std::to_string(server.port) + " --" + options + " < "
            + shellQuoted(file) + " 2>&1");
}

std::string scalar(const std::string& sql)
{
    const auto rows = query(sql);
    return rows.empty() || rows.front().empty() ? "" : rows.front().front();
}

bool isMySql()
{
    // Asked once per process and kept. If the first query throws, the static stays unset and the
    // next call asks again.
    static const bool mysql = scalar("SELECT VERSION()").find("MariaDB") == std::string::npos;
    return mysql;
}

unsigned tcpPort()
{
    const std::string port = environment("MYSQL_TCP_PORT");
    return port.empty() ? 3306 : static_cast<unsigned>(std::stoul(port));
}

bool offersTls()
{
    // The two servers spell the answer differently, "Yes" and "YES", and the comparison minds the
    // case.
    if (isMySql())
        return scalar("SELECT VALUE FROM performance_schema.tls_channel_status"
                      " WHERE CHANNEL = 'mysql_main' AND PROPERTY = 'Enabled'")
            == "Yes";
    return scalar("SELECT @@GLOBAL.have_ssl") == "YES";
}

// The id is asked over the holder's own connection, since CONNECTION_ID() names the session that
// asks.
HolderBound::HolderBound(provisioning::Connection& holder, std::chrono::seconds bound)
    : id_(holder.query({"SELECT CONNECTION_ID()"}).at(0).at(0).value())
{
    watchdog_ = std::thread([this, bound] {
        std::unique_lock lock(mutex_);
        // The predicate is looked at before the first wait and after each wake-up, so neither an
        // early release nor a spurious wake-up misleads it. It comes out false only when the time
        // is up and released_ is still unset.
        if (over_.wait_for(lock, bound, [this] { return released_; }))
            return;
        std::fprintf(stderr, "lock holder %s still there after %lld s: ended on the server\n",
                     id_.c_str(), static_cast<long long>(bound.count()));
        // Sent through a client process of its own, as the holder's connection belongs to the
        // test's thread. An exception that left the thread's function would end the whole test
        // program.
        try {
            query("KILL " + id_);
        } catch (const std::exception&) {
            // Gone meanwhile.
        }
    });
}

HolderBound::~HolderBound()
{
    {
        // Set under the mutex, or the watchdog could miss the notice between its check and its
        // wait and sleep out the full bound. The block ends before join: the watchdog needs the
        // mutex to wake, so joining with it held would hang.
        const std::lock_guard lock(mutex_);
        released_ = true;
    }
    over_.notify_one();
    watchdog_.join();
}

void waitUntilSessionsEnded(const std::string& condition)
{
    // The client that asks has a session in PROCESSLIST too, so a condition that matches it would
    // never count down to 0.
    const std::string count = "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE " + condition;
    for (int tries = 0; scalar(count) != "0"; ++tries) {
        // 1200 pauses of 50 ms make 60 s, to which the client calls add their own time.
        if (tries == 1200)
            throw std::runtime_error("sessions where " + condition + " did not end");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void stop() { runServerScript("stop", "pause"); }
void start() { runServerScript("start", "resume"); }

std::vector<Row> restOfServer()
{
    // The first word of each row tells accounts, databases, tables and grants apart in the single
    // column.
    return query(
        "SELECT CONCAT('account ', User, '@', Host) FROM mysql.user WHERE User <> 'zelmora'"
        " UNION ALL SELECT CONCAT('database ', SCHEMA_NAME) FROM information_schema.SCHEMATA"
        "   WHERE SCHEMA_NAME <> 'zelmora'"
        " UNION ALL SELECT CONCAT('table test.', TABLE_NAME) FROM information_schema.TABLES"
        "   WHERE TABLE_SCHEMA = 'test'"
        " UNION ALL SELECT CONCAT('grant ', User, ' ', Db) FROM mysql.db WHERE User <> 'zelmora'");
}

provisioning::ConnectionSettings applicationAccount(const std::string& password,
                                                    const std::string& database)
{
    provisioning::ConnectionSettings settings = provisioning::ConnectionSettings::builtIn();
    settings.user = "zelmora";
    settings.password = password;
    settings.database = database;
    return settings;
}

WithoutDatabase::WithoutDatabase(std::string name) : name_(std::move(name))
{
    // Known before the check for tables may throw; a constructor that throws runs no destructor,
    // so a refused database stays as it was.
    existed_ = !query("SHOW DATABASES LIKE '" + name_ + "'").empty();
    if (!existed_)
        return;
    if (scalar("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" + name_ + "'") != "0")
        throw std::runtime_error("the database " + name_ + " holds tables; this test would drop it");
    query("DROP DATABASE `" + name_ + "`");
}

WithoutDatabase::~WithoutDatabase()
{
    const std::string database = "`" + name_ + "`";
    // IF EXISTS and IF NOT EXISTS let this pass whether or not the test left the database there.
    // An exception must not leave a destructor.
    try {
        query(existed_ ? "CREATE DATABASE IF NOT EXISTS " + database : "DROP DATABASE IF EXISTS " + database);
    } catch (const std::exception&) {
    }
}

void forgetRegistry()
{
    query("DROP DATABASE IF EXISTS zelmora; DROP USER IF EXISTS 'zelmora'@'localhost'");
}

std::map<std::string, std::string> registryState()
{
    // Two calls of the client in all: each statement of the second gives one row, in order.
    const auto objects =
        query("SELECT TABLE_NAME, TABLE_TYPE FROM information_schema.TABLES WHERE TABLE_SCHEMA = 'zelmora'");
    std::string statements;
    // A table takes two statements and a view one, in the order of objects; the loop that builds
    // the state must take the rows in this same order. One table and one view give 2 + 1 rows, and
    // the two lists after them 2 more.
    for (const auto& row : objects) {
        const std::string name = "zelmora." + provisioning::quotedIdentifier(row.at(0));
        statements += row.at(1) == "VIEW" ? "SHOW CREATE VIEW " + name + ";"
                                          : "SHOW CREATE TABLE " + name + "; CHECKSUM TABLE " + name + " EXTENDED;";
    }
    // GROUP_CONCAT without GROUP BY gives one row even when nothing matches, read as "NULL", so
    // the number of rows stays known. The order by name keeps the text the same from one call to
    // the next.
    statements +=
        "SELECT GROUP_CONCAT(TRIGGER_NAME, ' ', SQL_MODE, ' ', COLLATION_CONNECTION ORDER BY TRIGGER_NAME)"
        " FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = 'zelmora';"
        "SELECT GROUP_CONCAT(ROUTINE_NAME, ' ', SQL_MODE, ' ', COLLATION_CONNECTION ORDER BY ROUTINE_NAME)"
        " FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = 'zelmora'";
    const auto rows = query(statements);
    auto next = rows.begin();
    // Hands out references into rows, which therefore must stay unchanged until the state is
    // built.
    const auto nextRow = [&]() -> const Row& {
        if (next == rows.end())
            throw std::runtime_error("the registry changed while its state was read");
        return *next++;
    };
    const auto field = [&](std::size_t k) { return nextRow().at(k); };
    std::map<std::string, std::string> state;
    for (const auto& row : objects) {
        if (row.at(1) == "VIEW") {
            const Row& view = nextRow();  // its definition, then the session's character sets
            // Column 1 is the definition and 3 the connection's collation; the client's character
            // set between them is left out.
            state["view " + row.at(0)] = view.at(1) + " " + view.at(3);
            continue;
        }
        // These two lines each take a row, definition first and checksum second, so they cannot
        // change places.
        state["table " + row.at(0)] = field(1);
        state["checksum " + row.at(0)] = field(1);
    }
    state["triggers"] = field(0);
    state["routines"] = field(0);
    return state;
}

} // namespace local_server
