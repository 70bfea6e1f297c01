// The copy of the registry database made before data is lost, against the real server: restored
// with the server's own command-line client after the database is gone, it gives back the same
// definitions and the same bytes; a copy that fails on the way leaves no table locked.
#include "local_server.h"
#include "office_registry.h"
#include "provisioning/connection/client_connection.h"
#include "provisioning/registry/create_sequence.h"
#include "provisioning/connection/failure.h"
#include "provisioning/copies/copy_check.h"
#include "provisioning/copies/copy_writer.h"
#include "text_copy_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <iterator>
#include <vector>
#include <thread>
#include <set>
#include <atomic>
#include <stdexcept>
#include <string>
#include <string_view>

#include <unistd.h>

using namespace provisioning;

namespace {

class RegistryCopyOnServer : public testing::Test {
protected:
    void SetUp() override
    {
        local_server::forgetRegistry();
        runCreateSequence(connection, "registry-copy-test", [](int, const std::string&) {});
        local_server::query(kOfficeRows);
    }
    void TearDown() override
    {
        std::remove(file.c_str());
        local_server::forgetRegistry();
    }

    std::string copy(const std::function<void(const CopyProgress&)>& progress = [](const CopyProgress&) {})
    {
        std::string script;
        writeRegistryCopy(connection, [&](std::string_view piece) { script += piece; }, progress);
        return script;
    }

    std::string openTables() { return local_server::scalar("SHOW OPEN TABLES FROM zelmora WHERE In_use > 0"); }

    ClientConnection connection;
    // The process's own: the runs against the three servers may overlap.
    std::string file = testing::TempDir() + "zelmora-copy-test-" + std::to_string(::getpid()) + ".sql";
};

// Whether text is valid UTF-8, as the text tools that import a script (HeidiSQL, phpMyAdmin)
// read it: no stray byte of a binary value.
bool isUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xc2 && lead < 0xe0 ? 2 : lead >= 0xe0 && lead < 0xf0 ? 3
                                 : lead >= 0xf0 && lead < 0xf5                    ? 4
                                                                                  : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

// The server's max_allowed_packet set for new sessions for the scope's lifetime, then put back.
class ServerPacketLimit {
public:
    explicit ServerPacketLimit(unsigned long bytes)
        : previous_(local_server::scalar("SELECT @@GLOBAL.max_allowed_packet"))
    {
        local_server::query("SET GLOBAL max_allowed_packet = " + std::to_string(bytes));
    }
    ~ServerPacketLimit() { local_server::query("SET GLOBAL max_allowed_packet = " + previous_); }
    ServerPacketLimit(const ServerPacketLimit&) = delete;
    ServerPacketLimit& operator=(const ServerPacketLimit&) = delete;

private:
    std::string previous_;
};

} // namespace

TEST_F(RegistryCopyOnServer, RestoredAfterTheDropItGivesTheSameDefinitionsAndBytes)
{
    const auto before = local_server::registryState();
    ASSERT_EQ(before.count("checksum iratok"), 1u);
    // Made under a session of its own, which the copy must carry.
    ASSERT_TRUE(before.at("triggers").starts_with("iratok_jelzes ANSI_QUOTES,STRICT_ALL_TABLES")) << before.at("triggers");
    ASSERT_TRUE(before.at("triggers").ends_with(" utf8mb4_hungarian_ci")) << before.at("triggers");
    std::vector<std::string> tablesSeen;
    const std::string script = copy([&](const CopyProgress& progress) {
        if (tablesSeen.empty() || tablesSeen.back() != progress.table)
            tablesSeen.push_back(progress.table);
    });
    EXPECT_EQ(tablesSeen.size(), 10u) << "the eight, iratok and x`…";
    EXPECT_EQ(openTables(), "") << "the copy leaves no table locked";
    EXPECT_TRUE(isUtf8(script)) << "binary values in hex";
    EXPECT_NE(script.find(",0x000102030405060708090A0B0C0D0E0F10"), std::string::npos) << "the blob of every byte in hex";
    EXPECT_NE(script.find("\n-- Visszaállítás a programmal: az ablakában „Visszaállítás másolatból…”,\n"
                          "-- vagy parancssorból: zelmora-setup --restore FÁJL\n"),
              std::string::npos);
    // The last line lists every table in the order written with its rows, names quoted.
    std::string rowCounts = "-- Sorok:";
    for (const std::string& table : tablesSeen) {
        std::string quoted = "`";
        for (const char c : table)
            quoted += c == '`' ? std::string("``") : std::string(1, c);
        quoted += "`";
        rowCounts += (rowCounts.back() == ':' ? " " : ", ") + quoted + "="
            + local_server::scalar("SELECT COUNT(*) FROM zelmora." + quoted);
    }
    EXPECT_NE(rowCounts.find("`x``; DROP DATABASE zelmora; --`=2"), std::string::npos) << rowCounts;
    EXPECT_TRUE(script.ends_with("\n-- A másolat teljes.\n" + rowCounts + "\n"))
        << "expected last line: " << rowCounts << "\nthe copy ends: " << script.substr(script.size() - std::min<std::size_t>(script.size(), 600));
    std::ofstream(file, std::ios::binary) << script;

    local_server::query("DROP DATABASE zelmora");
    local_server::runScript(file);
    const auto after = local_server::registryState();
    for (const auto& [what, value] : before)
        EXPECT_EQ(after.count(what) ? after.at(what) : "(missing)", value) << what;
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(local_server::scalar("SELECT bMegjegyzes IS NULL FROM zelmora.berlo WHERE bNev = 'Kővári Ödön'"), "1");
    EXPECT_EQ(local_server::scalar("SELECT COUNT(*) FROM zelmora.attekintes"), "3");

    // Restored over a registry that "Létrehoz" made again, it gives back the same too.
    runCreateSequence(connection, "registry-copy-test", [](int, const std::string&) {});
    local_server::runScript(file);
    EXPECT_EQ(local_server::registryState(), before);
}

// The connection lost between two tables, or the file refusing a piece: the copy ends with
// that failure, and no table stays locked.
TEST_F(RegistryCopyOnServer, AFailureOnTheWayEndsTheCopyAndUnlocksTheTables)
{
    const std::string ours = connection.query({"SELECT CONNECTION_ID()"}).at(0).at(0).value_or("");
    EXPECT_THROW(copy([&](const CopyProgress& progress) {
                     if (progress.table == "dij")
                         local_server::query("KILL " + ours);
                 }),
                 Failure);
    local_server::waitUntilSessionsEnded("ID = " + ours);
    EXPECT_EQ(openTables(), "");

    EXPECT_THROW(writeRegistryCopy(
                     connection, [](std::string_view) { throw std::runtime_error("disk full"); },
                     [](const CopyProgress&) {}),
                 std::runtime_error);
    EXPECT_EQ(openTables(), "");
    EXPECT_EQ(local_server::scalar("SELECT COUNT(*) FROM zelmora.berlo"), "4") << "nothing dropped";
}

// The rows' text is read as stored and put into UTF-8 by the copy for a character set of one
// byte a character, by the server for the others: restored, every column holds the same bytes,
// every byte of the single-byte sets that map all 256 included (a NUL, a quote, a backslash).
TEST_F(RegistryCopyOnServer, TextOfEachCharacterSetComesBackByteForByte)
{
    std::string everyByte;
    for (int b = 0; b < 256; ++b)
        everyByte += "0123456789ABCDEF"[b >> 4], everyByte += "0123456789ABCDEF"[b & 15];
    const auto bytesAs = [&](const std::string& characterSet) {
        return "CAST(X'" + everyByte + "' AS CHAR CHARACTER SET " + characterSet + ")";
    };
    local_server::query(
        "CREATE TABLE zelmora.betuk (n INT PRIMARY KEY, l2 VARCHAR(300) CHARACTER SET latin2,"
        " l1 TEXT CHARACTER SET latin1, k VARCHAR(300) CHARACTER SET koi8r, c CHAR(4) CHARACTER SET latin2,"
        " e ENUM('ő', 'ű''s') CHARACTER SET latin2, u3 VARCHAR(20) CHARACTER SET utf8mb3,"
        " s VARCHAR(20) CHARACTER SET sjis, u16 VARCHAR(20) CHARACTER SET utf16, u4 VARCHAR(20) CHARACTER SET utf8mb4)"
        " ENGINE = MyISAM;"
        "INSERT INTO zelmora.betuk VALUES (1, " + bytesAs("latin2") + ", " + bytesAs("latin1") + ", " + bytesAs("koi8r")
        + ", 'Ős ', 'ű''s', 'Őrség', CONVERT('日本の税' USING sjis), 'Őű 𝄞', 'díj 😀'),"
          " (2, '', NULL, 'Ж', '', NULL, NULL, '', '', NULL)");
    const std::string columns = "SELECT n, HEX(l2), HEX(l1), HEX(k), HEX(c), HEX(e), HEX(u3), HEX(s), HEX(u16), HEX(u4)"
                                " FROM zelmora.betuk ORDER BY n";
    const auto before = local_server::query(columns);
    ASSERT_EQ(before.size(), 2u);
    ASSERT_EQ(before[0][1].size(), 512u);
    const std::string script = copy();
    EXPECT_TRUE(isUtf8(script));
    TextCopySource copied(script);
    EXPECT_NO_THROW(checkRegistryCopy(copied));
    std::ofstream(file, std::ios::binary) << script;

    local_server::query("DROP DATABASE zelmora");
    local_server::runScript(file);
    EXPECT_EQ(local_server::query(columns), before);
    EXPECT_EQ(local_server::scalar("SELECT @@character_set_results"), "utf8mb4") << "the copy's session as it was";
    EXPECT_EQ(connection.query({"SELECT @@character_set_results"}).at(0).at(0).value_or(""), "utf8mb4")
        << "the copy's session as it was";
}

// Statements stay under the server's packet limit, however many rows a table holds: a copy of
// about 4 MB of lessees restores with the server and its client limited to 1 MB (servers
// default to 16 MB; the copy's statements end past 512 KB).
TEST_F(RegistryCopyOnServer, ALargeRegistryRestoresUnderASmallPacketLimit)
{
    std::string doublings;  // the 4 lessees twelve times doubled, in one go
    for (int doubling = 0; doubling < 12; ++doubling)
        doublings += "INSERT INTO zelmora.berlo (bNev, bHelyseg, bUtca, bMegjegyzes)"
                     " SELECT bNev, bHelyseg, bUtca, REPEAT('Őszi díj rendezve. ', 8) FROM zelmora.berlo;";
    local_server::query(doublings);
    const std::string lessees = "CHECKSUM TABLE zelmora.berlo EXTENDED";
    const std::string before = local_server::query(lessees).at(0).at(1);
    ASSERT_EQ(local_server::scalar("SELECT COUNT(*) FROM zelmora.berlo"), "16384");
    const std::string script = copy();
    ASSERT_GT(script.size(), 3u << 20);
    std::ofstream(file, std::ios::binary) << script;

    local_server::query("DROP DATABASE zelmora");
    {
        const ServerPacketLimit limit(1 << 20);
        local_server::runScript(file, "--max-allowed-packet=1M");
    }
    EXPECT_EQ(local_server::query(lessees).at(0).at(1), before);
}

namespace {

// The lessees doubled past the size from which a table is read over two sessions, with rows in
// the holes of deleted ones, so that the table gives them in another order than the key's.
void makeLargeLessees()
{
    std::string doublings;
    for (int doubling = 0; doubling < 14; ++doubling)
        doublings += "INSERT INTO zelmora.berlo (bNev, bHelyseg, bUtca, bMegjegyzes)"
                     " SELECT bNev, bHelyseg, bUtca, REPEAT('Őszi díj rendezve. ', 8) FROM zelmora.berlo;";
    local_server::query(doublings);
    local_server::query("DELETE FROM zelmora.berlo WHERE IDb % 7 = 3");
    local_server::query("INSERT INTO zelmora.berlo (IDb, bNev) SELECT IDb, 'lyukba' FROM"
                        " (SELECT IDb + 1000000 AS IDb FROM zelmora.berlo ORDER BY IDb LIMIT 300) AS t");
    ASSERT_GE(std::stoull(local_server::scalar("SELECT DATA_LENGTH FROM information_schema.TABLES"
                                               " WHERE TABLE_SCHEMA = 'zelmora' AND TABLE_NAME = 'berlo'")),
              8u << 20);
}

// The lessees' ids in the order the table gives them without ORDER BY.
std::vector<std::string> lesseesInTableOrder(Connection& connection)
{
    std::vector<std::string> ids;
    connection.forEachRow({"SELECT IDb, bNev FROM zelmora.berlo"}, [&](RowView row) { ids.emplace_back(*row[0]); });
    return ids;
}

// The lessees' ids as a copy holds them: each row begins a line of berlo's INSERTs.
std::vector<std::string> lesseesInCopy(const std::string& script)
{
    std::vector<std::string> ids;
    const std::size_t from = script.find("INSERT INTO `berlo`");
    const std::size_t to = script.find("\nDROP TABLE", from);
    for (std::size_t at = script.find("\n(", from); at < to; at = script.find("\n(", at + 1))
        ids.push_back(script.substr(at + 2, script.find(',', at) - at - 2));
    return ids;
}

} // namespace

// A large MyISAM table's last rows are read on a second session while the first session reads
// the others: the copy holds every row once, in the order the table gives them without ORDER BY
// (rows in the holes of deleted ones, so not the key's). A login that may open no more sessions
// reads them all on one, with the rows as they are (its other session is the InnoDB tables'
// snapshot). Whether the second session ran is seen on the server: it stays connected while the
// table's rows are written.
TEST_F(RegistryCopyOnServer, ALargeTablesRowsReadOverTwoSessionsComeInTheTablesOrder)
{
    makeLargeLessees();
    const std::vector<std::string> order = lesseesInTableOrder(connection);
    const auto sessions = [] {
        return std::stoi(local_server::scalar("SELECT COUNT(*) FROM information_schema.PROCESSLIST"));
    };

    struct LimitedLogin {
        LimitedLogin() { local_server::query("DROP USER IF EXISTS 'zelmora_egy_kapcsolat'@'localhost'"); }
        ~LimitedLogin() { local_server::query("DROP USER IF EXISTS 'zelmora_egy_kapcsolat'@'localhost'"); }
    } const account;
    local_server::query("CREATE USER 'zelmora_egy_kapcsolat'@'localhost' IDENTIFIED BY 'egy-kapcsolat-7'"
                        " WITH MAX_USER_CONNECTIONS 2");
    local_server::query("GRANT SELECT, LOCK TABLES, SHOW VIEW, TRIGGER, EVENT ON zelmora.* TO"
                        " 'zelmora_egy_kapcsolat'@'localhost'");
    ConnectionSettings limitedLogin = ConnectionSettings::builtIn();
    limitedLogin.user = "zelmora_egy_kapcsolat";
    limitedLogin.password = "egy-kapcsolat-7";
    ClientConnection limited(limitedLogin);
    const struct {
        const char* name;
        Connection& login;
        int moreSessions;
    } cases[] = {{"two sessions", connection, 2}, {"a login of two sessions", limited, 1}};
    for (const auto& c : cases) {
        std::string script;
        const int before = (c.login.query({"SELECT 1"}), sessions());
        int during = -1;
        writeRegistryCopy(c.login, [&](std::string_view piece) { script += piece; }, [&](const CopyProgress& done) {
            if (done.table == "berlo" && done.tableRows > 0 && during < 0)
                during = sessions();
        });
        EXPECT_EQ(during - before, c.moreSessions) << c.name;
        EXPECT_TRUE(lesseesInCopy(script) == order) << c.name << ": the rows in another order, or not each once";
        TextCopySource source(script);
        EXPECT_NO_THROW(checkRegistryCopy(source)) << c.name;
    }
    EXPECT_EQ(openTables(), "");
}

// The registry application writing the large table the while, each row under its own LOCK
// TABLES … WRITE: the copy is made, and is one moment of it, the rows in the table's order.
TEST_F(RegistryCopyOnServer, ALargeTableReadInTwoIsOneMomentWhileTheApplicationWritesIt)
{
    makeLargeLessees();
    std::atomic<bool> stop = false;
    std::atomic<int> written = 0;
    std::string failure;
    std::thread application([&] {
        ConnectionSettings settings = ConnectionSettings::builtIn();
        settings.lockWaitSeconds = 120;  // as a client that waits for the copy's lock
        try {
            ClientConnection writer(settings);
            while (!stop) {
                writer.execute({"LOCK TABLES zelmora.berlo WRITE"});
                writer.execute({"INSERT INTO zelmora.berlo (bNev) VALUES ('író')"});
                writer.execute({"UNLOCK TABLES"});
                ++written;
            }
        } catch (const std::exception& failed) {
            failure = failed.what();
        }
    });
    std::vector<std::vector<std::string>> copies;
    for (int k = 0; k < 3; ++k) {
        for (const int from = written; written < from + 20 && failure.empty();)
            std::this_thread::yield();
        std::string script;
        EXPECT_NO_THROW(script = copy()) << "copy " << k;
        copies.push_back(lesseesInCopy(script));
    }
    stop = true;
    application.join();
    ASSERT_EQ(failure, "");
    // The rows written meanwhile went into the holes of deleted ones or after the rest; the others
    // did not move. A copy's moment holds the application's rows up to its last one, none after.
    const std::vector<std::string> now = lesseesInTableOrder(connection);
    std::set<std::string> applications;
    for (const ResultRow& row : connection.query({"SELECT IDb FROM zelmora.berlo WHERE bNev = 'író'"}))
        applications.insert(*row.at(0));
    for (std::size_t k = 0; k < copies.size(); ++k) {
        std::uint64_t last = 0;
        for (const std::string& id : copies[k])
            if (applications.count(id) > 0)
                last = std::max<std::uint64_t>(last, std::stoull(id));
        std::vector<std::string> expected;
        std::copy_if(now.begin(), now.end(), std::back_inserter(expected), [&](const std::string& id) {
            return applications.count(id) == 0 || std::stoull(id) <= last;
        });
        EXPECT_TRUE(copies[k] == expected) << "copy " << k << ": not one moment of the table, or in another order";
    }
    EXPECT_EQ(openTables(), "");
}
