// The built-in settings read the MySQL option files: the server's socket and port, the login's
// user and password, named only there, reach the server under test; MYSQL_UNIX_PORT and
// MYSQL_TCP_PORT win over them; nothing else of the files is taken; a host of another machine
// is refused before anything is sent. The files are the test's own, in a folder that
// MYSQL_HOME and HOME name while the connection logs in (the machine's /etc/mysql files are
// read too, before them, as on any Debian machine).
#include "client_library_mapped.h"
#include "local_server.h"
#include "provisioning/connection/server_refusals.h"
#include "provisioning/connection/client_connection.h"
#include "provisioning/registry/create_sequence.h"
#include "provisioning/connection/failure.h"
#include "provisioning/copies/copy_writer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

using namespace provisioning;

namespace {

namespace fs = std::filesystem;

const std::string kUser = "zelmora_optfile";
const std::string kPassword = "Tárolt-jelszó ő" + std::to_string(std::time(nullptr));

// The variables that point the client library at files and servers, set as a case needs them
// for the scope's life (the server test's own helpers, the `mariadb` client included, run
// outside it), then put back as they were.
class ProgramEnvironment {
public:
    explicit ProgramEnvironment(std::map<std::string, std::optional<std::string>> values)
    {
        for (const auto& [name, value] : values) {
            const char* before = std::getenv(name.c_str());
            saved_[name] = before != nullptr ? std::optional<std::string>(before) : std::nullopt;
            set(name, value);
        }
    }
    ~ProgramEnvironment()
    {
        for (const auto& [name, value] : saved_)
            set(name, value);
    }
    ProgramEnvironment(const ProgramEnvironment&) = delete;
    ProgramEnvironment& operator=(const ProgramEnvironment&) = delete;

private:
    static void set(const std::string& name, const std::optional<std::string>& value)
    {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

// A TCP port on every address of this machine, 127.0.0.2 and the address its host name has
// included (which the program counts as other machines: only localhost, 127.0.0.1 and ::1 are
// its own). A connection that comes is accepted, counted and closed at once, so a program that
// follows such a host gets no greeting and fails at once instead of waiting for one.
class Listener {
public:
    Listener()
    {
        socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        socklen_t size = sizeof address;
        if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&address), size) != 0
            || listen(socket_, 4) != 0
            || getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("no listening socket");
        port_ = ntohs(address.sin_port);
        acceptor_ = std::jthread([this](std::stop_token stop) {
            while (!stop.stop_requested()) {
                pollfd waiting = {socket_, POLLIN, 0};
                if (poll(&waiting, 1, 100) <= 0)
                    continue;
                const int accepted = accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
                if (accepted >= 0) {
                    ++connections_;
                    ::close(accepted);
                }
            }
        });
    }
    ~Listener()
    {
        acceptor_ = {};  // stopped and joined before the socket goes
        ::close(socket_);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    unsigned port() const { return port_; }
    int connections() const { return connections_; }

private:
    int socket_ = -1;
    unsigned port_ = 0;
    std::atomic<int> connections_ = 0;
    std::jthread acceptor_;
};

std::string hostName()
{
    char name[256] = {};
    return gethostname(name, sizeof name - 1) == 0 ? name : "";
}

class OptionFilesOnServer : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        local_server::query("DROP USER IF EXISTS '" + kUser + "'@'localhost'; CREATE USER '" + kUser
                            + "'@'localhost' IDENTIFIED BY '" + kPassword + "'");
    }
    static void TearDownTestSuite() { local_server::query("DROP USER IF EXISTS '" + kUser + "'@'localhost'"); }

    void SetUp() override
    {
        char pattern[] = "/tmp/zelmora-option-files.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        // A chroot server names its socket as it sees it inside the chroot.
        const char* socket = std::getenv("MYSQL_UNIX_PORT");
        socket_ = socket != nullptr ? socket : local_server::scalar("SELECT @@socket");
        port_ = local_server::scalar("SELECT @@port");
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The file's text with {socket}, {port}, {user}, {password} and {folder} filled in.
    std::string filled(std::string text) const
    {
        const std::map<std::string, std::string> values = {
            {"{socket}", socket_}, {"{port}", port_}, {"{user}", kUser},
            {"{password}", kPassword}, {"{folder}", folder_.string()}};
        for (const auto& [name, value] : values)
            for (std::size_t at; (at = text.find(name)) != std::string::npos;)
                text.replace(at, name.size(), value);
        return text;
    }
    void write(const fs::path& file, const std::string& text) const
    {
        std::ofstream(file) << filled(text);
    }

    fs::path folder_;
    std::string socket_;
    std::string port_;
};

} // namespace

TEST_F(OptionFilesOnServer, TheBuiltInLoginTakesTheServerAndTheLoginFromTheFiles)
{
    struct Case {
        const char* name;
        const char* myCnf;      // in MYSQL_HOME
        const char* homeMyCnf;  // ~/.my.cnf, read last
        bool serverVariables;   // MYSQL_UNIX_PORT and MYSQL_TCP_PORT name the server
        const char* user;       // whom the server sees (CURRENT_USER's name)
        bool overTcp;
    };
    const Case cases[] = {
        {"socket and port in [client]", "[client]\nsocket={socket}\nport={port}\n", nullptr, false,
         "root", false},
        {"socket in the program's group", "[client]\nsocket={folder}/none.sock\n[zelmora-setup]\nsocket={socket}\n",
         nullptr, false, "root", false},
        {"~/.my.cnf after MYSQL_HOME", "[client]\nsocket={folder}/none.sock\n", "[client]\nsocket={socket}\n",
         false, "root", false},
        {"MYSQL_UNIX_PORT wins over the files", "[client]\nsocket={folder}/none.sock\nport=1\n", nullptr,
         true, "root", false},
        {"user and password, over the socket",
         "[client]\nsocket={socket}\nuser={user}\npassword=\"{password}\"\n", nullptr, false, kUser.c_str(), false},
        {"this machine over TCP, with the stored login",
         "[client]\nhost=127.0.0.1\nport={port}\n[zelmora-setup]\nuser={user}\npassword={password}\n", nullptr,
         false, kUser.c_str(), true},
        // The files' character set and first statement are not taken.
        {"nothing else is taken",
         "[client]\nsocket={socket}\ndefault-character-set=latin1\ninit-command=SET @from_file = 1\n",
         nullptr, false, "root", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(folder_ / "my.cnf", c.myCnf);
        fs::remove(folder_ / ".my.cnf");
        if (c.homeMyCnf != nullptr)
            write(folder_ / ".my.cnf", c.homeMyCnf);
        std::map<std::string, std::optional<std::string>> variables = {
            {"MYSQL_HOME", folder_.string()}, {"MARIADB_HOME", std::nullopt}, {"HOME", folder_.string()}};
        variables["MYSQL_UNIX_PORT"] = c.serverVariables ? std::optional(socket_) : std::nullopt;
        variables["MYSQL_TCP_PORT"] = c.serverVariables ? std::optional(port_) : std::nullopt;
        ClientConnection connection;
        {
            const ProgramEnvironment scope(variables);
            try {
                connection.open();
            } catch (const Failure& failure) {
                ADD_FAILURE() << failure.what() << "\n" << failure.detail();
                continue;
            }
        }
        const auto row = connection.query(
            {"SELECT SUBSTRING_INDEX(CURRENT_USER(), '@', 1), @@port, @@character_set_client,"
             " @from_file IS NULL, HOST FROM information_schema.PROCESSLIST WHERE ID = CONNECTION_ID()"});
        ASSERT_EQ(row.size(), 1u);
        EXPECT_EQ(row[0][0], c.user);
        EXPECT_EQ(row[0][1], port_);
        EXPECT_EQ(row[0][2], "utf8mb4");
        EXPECT_EQ(row[0][3], "1");
        // A socket session's host is "localhost"; a TCP one's has the client's port after it.
        EXPECT_EQ(row[0][4].value_or("").find(':') != std::string::npos, c.overTcp) << row[0][4].value_or("");
    }
}

// The files' character set and first statements never reach the connection, also where the
// client library reads the files' folder from MYSQL_HOME: Connector/C takes it once, when first
// loaded, so this runs in a process of its own (CTest's option_files_fresh_library; the others
// leave it out), the library loaded by its first open, under this test's MYSQL_HOME. After an
// earlier test loaded it, the library would look in that test's folder and find nothing to take.
TEST_F(OptionFilesOnServer, NothingButTheLoginIsTakenByAFreshlyLoadedLibrary)
{
    ASSERT_FALSE(clientLibraryMapped())
        << "the client library is loaded already: run this test alone (ctest -R option_files_fresh_library)";
    write(folder_ / "my.cnf", "[client]\nsocket={socket}\ndefault-character-set=latin1\n"
                              "init-command=SET @from_client_group = 1\n"
                              "[zelmora-setup]\ninit-command=SET @from_program_group = 1\n");
    ClientConnection connection;
    {
        const ProgramEnvironment scope({{"MYSQL_HOME", folder_.string()}, {"MARIADB_HOME", std::nullopt},
                                        {"HOME", folder_.string()}, {"MYSQL_UNIX_PORT", std::nullopt},
                                        {"MYSQL_TCP_PORT", std::nullopt}});
        connection.open();
    }
    ASSERT_TRUE(clientLibraryMapped());
    const auto row = connection.query({"SELECT @@character_set_client, @from_client_group IS NULL,"
                                       " @from_program_group IS NULL, @@SESSION.lock_wait_timeout"});
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0][0], "utf8mb4");
    EXPECT_EQ(row[0][1], "1") << "the [client] group's init-command was sent";
    EXPECT_EQ(row[0][2], "1") << "the [zelmora-setup] group's init-command was sent";
    EXPECT_EQ(row[0][3], "3") << "the program's own first statement";
}

// A stored password that the server refuses is a refused login (the administrator's dialog
// follows), and the failure's detail names the files and what was taken, never the password.
TEST_F(OptionFilesOnServer, AStoredPasswordRefusedIsALoginRefusal)
{
    write(folder_ / "my.cnf", "[client]\nsocket={socket}\nuser={user}\npassword={password}-wrong\n");
    ClientConnection connection;
    const ProgramEnvironment scope({{"MYSQL_HOME", folder_.string()}, {"MARIADB_HOME", std::nullopt},
                                    {"HOME", folder_.string()}, {"MYSQL_UNIX_PORT", std::nullopt}});
    try {
        connection.open();
        FAIL() << "a wrong stored password was accepted";
    } catch (const Failure& failure) {
        EXPECT_TRUE(isLoginRefused(failure)) << failure.what();
        EXPECT_EQ(std::string(failure.what()),
                  "SQL Error: Access denied for user '" + kUser + "'@'localhost' (using password: YES)");
        const std::string& detail = failure.detail();
        EXPECT_NE(detail.find((folder_ / "my.cnf").string()), std::string::npos) << detail;
        EXPECT_NE(detail.find("from them: socket " + socket_ + ", user " + kUser
                              + ", password (given, not shown)"),
                  std::string::npos)
            << detail;
        EXPECT_EQ(detail.find(kPassword), std::string::npos) << "the stored password is in the detail";
    }
}

// A host of another machine in the files: refused with the reason before anything is sent,
// neither to that host nor to the local server; settings that name a host never look at it.
// This machine's own host name and its other loopback addresses count as other machines too:
// the files' user and password would go over TCP to whatever the name resolves to.
TEST_F(OptionFilesOnServer, AnotherMachineIsNotFollowed)
{
    const std::string thisMachinesName = hostName();
    ASSERT_NE(thisMachinesName, "");
    for (const std::string& host : {std::string("127.0.0.2"), thisMachinesName}) {
        SCOPED_TRACE("host=" + host);
        const Listener otherMachine;
        write(folder_ / "my.cnf", "[client]\nhost=" + host + "\nport=" + std::to_string(otherMachine.port())
                                      + "\nuser={user}\npassword={password}\n");
        const auto connects = [] {
            return std::stoll(local_server::query("SHOW GLOBAL STATUS LIKE 'Connections'").at(0).at(1));
        };
        const long long before = connects();
        {
            const ProgramEnvironment scope({{"MYSQL_HOME", folder_.string()}, {"MARIADB_HOME", std::nullopt},
                                            {"HOME", folder_.string()}});
            ClientConnection connection;
            try {
                connection.open();
                ADD_FAILURE() << "the connection opened";
            } catch (const OtherMachineInOptionFiles& refusal) {
                EXPECT_EQ(std::string(refusal.what()),
                          "A MySQL beállítófájljai (my.cnf, my.ini) másik gépet neveznek meg szerverként: \u201e"
                              + host
                              + "\u201d. A program csak ennek a gépnek a szerverét készíti elő, ezért oda nem "
                                "kapcsolódik. Vegye ki a \u201ehost\u201d sort a [client] és a [zelmora-setup] "
                                "csoportból, vagy írja oda: localhost.");
                EXPECT_FALSE(isLoginRefused(refusal));
                const std::string& detail = refusal.detail();
                EXPECT_NE(detail.find("from them: host " + host + ", "), std::string::npos) << detail;
                EXPECT_NE(detail.find(", port " + std::to_string(otherMachine.port()) + ", "), std::string::npos)
                    << detail;
            } catch (const Failure& failure) {
                ADD_FAILURE() << "the host in the files was followed: " << failure.what() << "\n"
                              << failure.detail();
            }
            EXPECT_EQ(otherMachine.connections(), 0) << "the program connected to the host the files name";
        }
        // The helper's own query counts one connection.
        EXPECT_EQ(connects(), before + 1);

        ConnectionSettings named = ConnectionSettings::builtIn();
        named.host = "127.0.0.1";
        named.port = local_server::tcpPort();
        const ProgramEnvironment scope({{"MYSQL_HOME", folder_.string()}, {"MARIADB_HOME", std::nullopt},
                                        {"HOME", folder_.string()}});
        EXPECT_NO_THROW(ClientConnection(named).open());
        EXPECT_EQ(otherMachine.connections(), 0);
    }
}

// The registry built on the server that only the files name, and the copy made before data is
// lost read from there: both go over the one connection the built-in login opened.
TEST_F(OptionFilesOnServer, TheRegistryIsBuiltAndCopiedOnTheFilesServer)
{
    local_server::forgetRegistry();
    write(folder_ / "my.cnf", "[zelmora-setup]\nsocket={socket}\nport={port}\n");
    ClientConnection connection;
    {
        const ProgramEnvironment scope({{"MYSQL_HOME", folder_.string()}, {"MARIADB_HOME", std::nullopt},
                                        {"HOME", folder_.string()}, {"MYSQL_UNIX_PORT", std::nullopt},
                                        {"MYSQL_TCP_PORT", std::nullopt}});
        runCreateSequence(connection, "Option-files-1", [](int, const std::string&) {});
    }
    std::string copy;
    writeRegistryCopy(connection, [&copy](std::string_view piece) { copy += piece; }, [](const CopyProgress&) {});
    EXPECT_EQ(local_server::scalar("SELECT bNev FROM zelmora.berlo"), "DAZA Zuduvudaderozo");
    EXPECT_NE(copy.find("DAZA Zuduvudaderozo"), std::string::npos);
    local_server::forgetRegistry();
}
