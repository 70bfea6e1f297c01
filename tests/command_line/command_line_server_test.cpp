// The unattended command line against the real server: the program itself, started as a child
// process without a display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM removed from every
// run's environment), its exit code, its standard output and error, and what the server holds
// afterwards. Its path is the test program's one argument.
//
// Every refusal is checked for what it did not send: the server's change counters (SHOW GLOBAL
// STATUS, Com_*), the registry, the account and the rest of the server are the same before and
// after; the successful commands show that the counters do move. The application password has ő
// and ű and is looked for in the program's command line while it waits for it, and in
// everything it wrote.
#include "local_server.h"
#include "provisioning/connection/client_connection.h"
#include "provisioning/registry/create_sequence.h"
#include "provisioning/connection/failure.h"
#include "provisioning/copies/copy_writer.h"
#include "provisioning/registry/registry_sessions.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

extern char** environ;

using namespace provisioning;

namespace {

namespace fs = std::filesystem;

std::string gProgram;  // the zelmora-setup under test

const std::string kPassword = "Jelszó-őrző-ű 1";
const std::string kOldPassword = "Régi-jelszó-á 0";
const std::string kAdmin = "zelmora_cli_admin";
const std::string kAdminPassword = "Adminisztrátor-ő-ű 2";
const std::string kWrongAdminPassword = "Rossz-jelszó-ő-ű 3";

const std::vector<std::string> kProgress = {
    "1.Bérlö tábla létrehozva",        "2.Dij tábla létrehozva",
    "3.Egyenleg tábla létrehozva",     "4.Hányad tábla létrehozva",
    "5.Kifizetés tábla létrehozva",    "6.Meghatalmazás tábla létrehozva",
    "7.Tulajdonos tábla létrehozva",   "8.Helyrajziszám tábla létrehozva",
};
const std::string kCreated = "Adatbázis létrehozás befejeződött.";
const std::string kRemoved = "Adatbázis törlése befejeződött.";
const std::string kAccountSet =
    "A zelmora fiók beállítása befejeződött. Az adatbázis adatai változatlanok maradtak.";
const std::string kCopyMade = "A törlés előtt a program másolatot készített az adatbázisról:";
const std::string kCopyProgress = "Másolat: ";
const std::string kRunAgain = "futtassa újra a parancsot";
const std::string kPressAgain = "nyomja meg újra a gombot";

// The office's records: the sample lessee edited into a real one, and a second lessee.
const char* const kOfficeRows =
    "UPDATE zelmora.berlo SET bNev = 'Kővári Ödön', bUtca = 'Fő utca 12.';"
    "INSERT INTO zelmora.berlo (bNev) VALUES ('Szabó Ilona')";

// What changes the server; SET (Com_set_option), reads and locks do not.
const std::vector<std::string> kChangeCounters = {
    "Com_insert",      "Com_delete",      "Com_update",      "Com_create_table", "Com_drop_table",
    "Com_alter_table", "Com_truncate",    "Com_drop_db",     "Com_create_db",    "Com_grant",
    "Com_revoke",      "Com_create_user", "Com_alter_user",  "Com_drop_user",
};

// ---------------------------------------------------------------------------------------------
// The program as a child process.

using Environment = std::map<std::string, std::optional<std::string>>;

// Left out of every run's environment: the display (the command line needs none), the
// program's own variables and the option files' folders, which a case gives when it needs them.
// The locale is C, so the output is UTF-8 by the program's own doing.
const char* const kLeftOut[] = {
    "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "ZELMORA_APP_PASSWORD", "ZELMORA_ADMIN_USER",
    "ZELMORA_ADMIN_PASSWORD", "ZELMORA_FAILURE_LOG", "ZELMORA_DAILY_COPY_HOME", "MYSQL_HOME", "MARIADB_HOME", "HOME",
    "LANG", "LANGUAGE", "LC_ALL",
};

std::vector<std::string> childEnvironment(const Environment& given)
{
    std::map<std::string, std::string> values;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const auto equals = text.find('=');
        if (equals != std::string::npos)
            values[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const char* name : kLeftOut)
        values.erase(name);
    values["LC_ALL"] = "C";
    for (const auto& [name, value] : given) {
        if (value)
            values[name] = *value;
        else
            values.erase(name);
    }
    std::vector<std::string> entries;
    for (const auto& [name, value] : values)
        entries.push_back(name + "=" + value);
    return entries;
}

std::string masked(std::string text)
{
    for (const std::string& secret : {kPassword, kOldPassword, kAdminPassword, kWrongAdminPassword})
        for (std::size_t at; (at = text.find(secret)) != std::string::npos;)
            text.replace(at, secret.size(), "<jelszó>");
    return text;
}

struct ProgramRun {
    int exitCode = -1;  // 128 + the signal when one ended it
    std::string out;
    std::string err;
};

std::ostream& operator<<(std::ostream& stream, const ProgramRun& run)
{
    return stream << "\nexit code " << run.exitCode << "\n--- standard output ---\n" << masked(run.out)
                  << "--- standard error ---\n" << masked(run.err) << "---";
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        result.push_back(line);
    return result;
}

// A started zelmora-setup with its standard output and error on pipes, and its standard input
// on a pipe (written and closed by the test) or on /dev/null.
class Program {
public:
    Program(const std::vector<std::string>& arguments, const Environment& environment, bool input)
    {
        int in[2] = {-1, -1};
        int out[2] = {-1, -1};
        int err[2] = {-1, -1};
        if ((input && pipe2(in, O_CLOEXEC) != 0) || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
            throw std::runtime_error("no pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (input)
            posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        else
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        // Nothing of the test's own (a holder's connection) reaches the program.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);

        std::vector<std::string> argumentTexts = {gProgram};
        argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& text : argumentTexts)
            argv.push_back(text.data());
        argv.push_back(nullptr);
        std::vector<std::string> environmentTexts = childEnvironment(environment);
        std::vector<char*> envp;
        for (auto& text : environmentTexts)
            envp.push_back(text.data());
        envp.push_back(nullptr);

        const int spawned = posix_spawn(&pid_, gProgram.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        for (int fd : {in[0], out[1], err[1]})
            if (fd >= 0)
                ::close(fd);
        input_ = in[1];
        out_ = out[0];
        err_ = err[0];
        if (spawned != 0) {
            pid_ = -1;
            throw std::runtime_error("cannot start " + gProgram + ": " + std::strerror(spawned));
        }
        arguments_ = argumentTexts;
    }

    ~Program()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {input_, out_, err_})
            if (fd >= 0)
                ::close(fd);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t pid() const { return pid_; }
    const std::vector<std::string>& arguments() const { return arguments_; }

    // To its standard input; a program that has ended without reading it is no error here.
    void write(const std::string& text)
    {
        for (std::size_t written = 0; written < text.size();) {
            const ssize_t n = ::write(input_, text.data() + written, text.size() - written);
            if (n <= 0)
                return;
            written += static_cast<std::size_t>(n);
        }
    }

    // Closes its standard input, reads its output to the end and waits for it. A program still
    // running after two minutes is killed (the exit code then says SIGKILL).
    ProgramRun finish()
    {
        if (input_ >= 0) {
            ::close(input_);
            input_ = -1;
        }
        ProgramRun run;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        std::string* texts[] = {&run.out, &run.err};
        int fds[] = {out_, err_};
        while (fds[0] >= 0 || fds[1] >= 0) {
            pollfd polled[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                kill(pid_, SIGKILL);
                break;
            }
            if (poll(polled, 2, static_cast<int>(left.count())) < 0 && errno != EINTR)
                break;
            for (int k = 0; k < 2; ++k) {
                if (fds[k] < 0 || polled[k].revents == 0)
                    continue;
                char buffer[4096];
                const ssize_t n = ::read(fds[k], buffer, sizeof buffer);
                if (n > 0) {
                    texts[k]->append(buffer, static_cast<std::size_t>(n));
                } else {
                    ::close(fds[k]);
                    fds[k] = -1;
                }
            }
        }
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
        out_ = err_ = -1;
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return run;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::vector<std::string> arguments_;
};

std::string fileText(const fs::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// A /proc file whose fields are separated by NULs (cmdline, environ).
std::vector<std::string> nulSeparated(const fs::path& file)
{
    std::vector<std::string> fields;
    std::istringstream stream(fileText(file));
    for (std::string field; std::getline(stream, field, '\0');)
        fields.push_back(field);
    return fields;
}

// Waits until one of the process's threads is blocked reading its standard input (the kernel's
// syscall file: read, on file descriptor 0). What each thread was doing at the last look when it
// never comes (or the process has ended), else "".
std::string waitUntilReadingStandardInput(pid_t pid)
{
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    const std::string reading = std::to_string(SYS_read) + " 0x0 ";
    std::string seen;
    for (int tries = 0; tries < 6000; ++tries) {
        seen.clear();
        std::error_code error;
        for (const auto& task : fs::directory_iterator(tasks, error)) {
            const std::string call = fileText(task.path() / "syscall");
            if (call.rfind(reading, 0) == 0)
                return "";
            seen += task.path().filename().string() + ": " + call;
        }
        if (error)
            return "the process has ended";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return seen.empty() ? "no threads" : seen;
}

// ---------------------------------------------------------------------------------------------
// The server.

void createRegistry(const std::string& password)
{
    {
        ClientConnection connection;
        runCreateSequence(connection, password, [](int, const std::string&) {});
    }
    // Its session has `zelmora` as its database until the server has ended it.
    local_server::waitUntilNoRegistrySessions();
}

// What the create sequence run in this process leaves: what "Létrehoz" makes.
const std::map<std::string, std::string>& referenceRegistry()
{
    static const std::map<std::string, std::string> reference = [] {
        local_server::forgetRegistry();
        createRegistry("referencia");
        auto state = local_server::registryState();
        local_server::forgetRegistry();
        return state;
    }();
    return reference;
}

bool databaseExists() { return !local_server::query("SHOW DATABASES LIKE 'zelmora'").empty(); }

// Whether the application account logs in with the password (with the database, when given),
// once its session has ended on the server again.
bool applicationLogsIn(const std::string& password, const std::string& database)
{
    bool accepted = true;
    try {
        ClientConnection application(local_server::applicationAccount(password, database));
        application.query({"SELECT 1"});
    } catch (const Failure&) {
        accepted = false;
    }
    local_server::waitUntilNoRegistrySessions();
    return accepted;
}

// What the server shows of everything a command may change.
struct ServerPicture {
    std::map<std::string, long long> counters;
    std::map<std::string, std::string> registry;
    std::vector<local_server::Row> account;  // zelmora's authentication and grants
    std::vector<local_server::Row> rest;
};

ServerPicture serverPicture()
{
    ServerPicture picture;
    std::string names;
    for (const auto& name : kChangeCounters)
        names += (names.empty() ? "'" : ", '") + name + "'";
    for (const auto& row : local_server::query("SHOW GLOBAL STATUS WHERE Variable_name IN (" + names + ")"))
        picture.counters[row.at(0)] = std::stoll(row.at(1));
    picture.registry = local_server::registryState();
    picture.account = local_server::query(
        "SELECT CONCAT(Host, ' ', plugin, ' ', HEX(authentication_string)) FROM mysql.user WHERE User = 'zelmora'"
        " UNION ALL SELECT CONCAT('grant ', Db) FROM mysql.db WHERE User = 'zelmora'");
    picture.rest = local_server::restOfServer();
    return picture;
}

long long moved(const ServerPicture& before, const ServerPicture& after, const std::string& counter)
{
    return after.counters.at(counter) - before.counters.at(counter);
}

// The registry's entries that differ, one a line: "name: before -> after".
std::string differences(const std::map<std::string, std::string>& before,
                        const std::map<std::string, std::string>& after)
{
    std::string text;
    std::map<std::string, std::pair<std::string, std::string>> both;
    for (const auto& [name, value] : before)
        both[name].first = value;
    for (const auto& [name, value] : after)
        both[name].second = value;
    for (const auto& [name, values] : both)
        if (values.first != values.second)
            text += name + ": " + values.first + " -> " + values.second + "\n";
    return text;
}

void expectNothingChanged(const ServerPicture& before, const ServerPicture& after)
{
    EXPECT_EQ(after.counters.size(), kChangeCounters.size()) << "a counter the server does not know";
    EXPECT_EQ(after.counters, before.counters) << "a statement that changes the server was sent";
    EXPECT_EQ(differences(before.registry, after.registry), "");
    EXPECT_EQ(after.account, before.account);
    EXPECT_EQ(after.rest, before.rest);
}

// ---------------------------------------------------------------------------------------------
// The fixture: a registry in the state a case asks for, a temporary folder of the test's own
// as the program's home (its ~/.my.cnf, the copy folder in it), and nothing left afterwards.

enum class Registry {
    none,             // no database, no account
    emptyDatabase,    // the database alone
    sample,           // what "Létrehoz" made, the account with kOldPassword
    inUse,            // that, with the office's rows
    accountOnly,      // the account with kOldPassword, no database
    sampleTwice,      // the sample lessee twice, alike to the byte (the office dropped the key)
};

class CommandLine : public testing::Test {
protected:
    void SetUp() override
    {
        referenceRegistry();
        local_server::forgetRegistry();
        char pattern[] = "/tmp/zelmora-command-line.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        copies_ = folder_ / "mentések ő";
    }

    void TearDown() override
    {
        local_server::waitUntilNoRegistrySessions();
        local_server::forgetRegistry();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    void prepare(Registry registry)
    {
        switch (registry) {
        case Registry::none:
            break;
        case Registry::emptyDatabase:
            local_server::query("CREATE DATABASE zelmora");
            break;
        case Registry::sample:
            createRegistry(kOldPassword);
            break;
        case Registry::inUse:
            createRegistry(kOldPassword);
            local_server::query(kOfficeRows);
            break;
        case Registry::accountOnly:
            createRegistry(kOldPassword);
            local_server::query("DROP DATABASE zelmora");
            break;
        case Registry::sampleTwice:
            createRegistry(kOldPassword);
            local_server::query("ALTER TABLE zelmora.berlo MODIFY IDb int unsigned NOT NULL, DROP PRIMARY KEY;"
                                "INSERT INTO zelmora.berlo SELECT * FROM zelmora.berlo");
            break;
        }
    }

    // The arguments with {copies} and {folder} filled in.
    std::vector<std::string> filled(std::vector<std::string> arguments) const
    {
        for (auto& argument : arguments)
            for (const auto& [name, value] :
                 {std::pair<std::string, std::string>{"{copies}", copies_.string()}, {"{folder}", folder_.string()}})
                for (std::size_t at; (at = argument.find(name)) != std::string::npos;)
                    argument.replace(at, name.size(), value);
        return arguments;
    }

    Environment environment(Environment given) const
    {
        given.emplace("HOME", folder_.string());
        return given;
    }

    ProgramRun run(const std::vector<std::string>& arguments, const std::optional<std::string>& input = std::nullopt,
            const Environment& given = {})
    {
        Program program(filled(arguments), environment(given), input.has_value());
        if (input)
            program.write(*input);
        return program.finish();
    }

    // The files in the copy folder (none when the program did not make it).
    std::vector<fs::path> copiesMade() const
    {
        std::vector<fs::path> files;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(copies_, error))
            files.push_back(entry.path());
        return files;
    }

    fs::path folder_;
    fs::path copies_;
};

// The arguments of a run that may write a copy: it goes into the test's folder, never the
// machine's (/var/backups for root).
std::vector<std::string> withCopyFolder(std::vector<std::string> arguments)
{
    arguments.insert(arguments.end(), {"--copy-folder", "{copies}"});
    return arguments;
}

// A case prints as its name in GoogleTest's reports.
template <typename Case>
    requires std::is_same_v<decltype(Case::name), const char*>
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

template <typename Case>
std::string caseName(const testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

// ---------------------------------------------------------------------------------------------
// --create

struct CreateCase {
    const char* name;
    Registry registry;
    bool passwordOnStandardInput;  // else ZELMORA_APP_PASSWORD
};

class Create : public CommandLine, public testing::WithParamInterface<CreateCase> {};

TEST_P(Create, BuildsWhatTheButtonBuildsAndTellsEachStep)
{
    const CreateCase& c = GetParam();
    prepare(c.registry);
    const ServerPicture before = serverPicture();

    const ProgramRun result = c.passwordOnStandardInput
        ? run(withCopyFolder({"--create", "--password-stdin"}), kPassword + "\n")
        : run(withCopyFolder({"--create"}), std::nullopt, {{"ZELMORA_APP_PASSWORD", kPassword}});
    ASSERT_EQ(result.exitCode, 0) << result;
    EXPECT_EQ(lines(masked(result.out)), std::vector<std::string>{kCreated}) << result;
    EXPECT_EQ(lines(masked(result.err)), kProgress) << result;

    const ServerPicture after = serverPicture();
    EXPECT_EQ(differences(referenceRegistry(), after.registry), "");
    EXPECT_EQ(after.rest, before.rest);
    // The counters that the refusals' checks compare do see a change.
    EXPECT_NE(after.counters, before.counters);
    EXPECT_GE(moved(before, after, "Com_create_table"), 8);
    EXPECT_GE(moved(before, after, "Com_drop_table"), 1);
    EXPECT_GE(moved(before, after, "Com_insert"), 1);
    EXPECT_GE(moved(before, after, "Com_grant"), 1);
    EXPECT_TRUE(applicationLogsIn(kPassword, "zelmora"));
    EXPECT_FALSE(applicationLogsIn(kOldPassword, "zelmora"));
    EXPECT_EQ(copiesMade(), std::vector<fs::path>()) << "a copy of a registry not in use";
}

INSTANTIATE_TEST_SUITE_P(Registries, Create,
    testing::Values(CreateCase{"NoRegistry_PasswordOnStandardInput", Registry::none, true},
                    CreateCase{"EmptyDatabase_PasswordOnStandardInput", Registry::emptyDatabase, true},
                    CreateCase{"Sample_PasswordFromEnvironment", Registry::sample, false}),
    caseName<CreateCase>);

// ---------------------------------------------------------------------------------------------
// --account-only

struct AccountOnlyCase {
    const char* name;
    Registry registry;
};

class AccountOnly : public CommandLine, public testing::WithParamInterface<AccountOnlyCase> {};

TEST_P(AccountOnly, SetsThePasswordAndChangesNoTable)
{
    const AccountOnlyCase& c = GetParam();
    prepare(c.registry);
    const bool database = databaseExists();
    const ServerPicture before = serverPicture();

    const ProgramRun result = run(withCopyFolder({"--account-only", "--password-stdin"}), kPassword + "\n");
    ASSERT_EQ(result.exitCode, 0) << result;
    EXPECT_EQ(lines(masked(result.out)), std::vector<std::string>{kAccountSet}) << result;
    EXPECT_EQ(masked(result.err), "") << result;

    const ServerPicture after = serverPicture();
    EXPECT_EQ(differences(before.registry, after.registry), "");
    EXPECT_EQ(databaseExists(), database);
    EXPECT_EQ(after.rest, before.rest);
    for (const char* counter : {"Com_insert", "Com_delete", "Com_update", "Com_create_table", "Com_drop_table",
                                "Com_alter_table", "Com_truncate", "Com_drop_db", "Com_create_db"})
        EXPECT_EQ(moved(before, after, counter), 0) << counter;
    EXPECT_GE(moved(before, after, "Com_grant"), 1);
    const std::string loginDatabase = database ? "zelmora" : "";
    EXPECT_TRUE(applicationLogsIn(kPassword, loginDatabase));
    EXPECT_FALSE(applicationLogsIn(kOldPassword, loginDatabase));
    EXPECT_EQ(copiesMade(), std::vector<fs::path>());
}

INSTANTIATE_TEST_SUITE_P(Registries, AccountOnly,
    testing::Values(AccountOnlyCase{"InUse", Registry::inUse}, AccountOnlyCase{"Sample", Registry::sample},
                    AccountOnlyCase{"AccountWithoutDatabase", Registry::accountOnly},
                    AccountOnlyCase{"NoRegistry", Registry::none}),
    caseName<AccountOnlyCase>);

// ---------------------------------------------------------------------------------------------
// --remove

struct RemoveCase {
    const char* name;
    Registry registry;
};

class Remove : public CommandLine, public testing::WithParamInterface<RemoveCase> {};

TEST_P(Remove, DropsTheDatabaseAndKeepsTheAccount)
{
    const RemoveCase& c = GetParam();
    prepare(c.registry);
    const ServerPicture before = serverPicture();

    const ProgramRun result = run(withCopyFolder({"--remove"}));
    ASSERT_EQ(result.exitCode, 0) << result;
    EXPECT_EQ(lines(masked(result.out)), std::vector<std::string>{kRemoved}) << result;
    EXPECT_EQ(masked(result.err), "") << result;

    const ServerPicture after = serverPicture();
    EXPECT_FALSE(databaseExists());
    EXPECT_EQ(after.account, before.account);
    EXPECT_EQ(after.rest, before.rest);
    if (c.registry != Registry::none) {
        EXPECT_GE(moved(before, after, "Com_drop_db"), 1);
    }
    if (c.registry == Registry::sample) {
        EXPECT_TRUE(applicationLogsIn(kOldPassword, ""));
    }
    EXPECT_EQ(copiesMade(), std::vector<fs::path>());
}

INSTANTIATE_TEST_SUITE_P(Registries, Remove,
    testing::Values(RemoveCase{"Sample", Registry::sample}, RemoveCase{"EmptyDatabase", Registry::emptyDatabase},
                    RemoveCase{"NoRegistry", Registry::none}),
    caseName<RemoveCase>);

// ---------------------------------------------------------------------------------------------
// A registry in use, with --yes: the copy first, in the folder given, only its owner's, and it
// gives the registry back as it was.

struct InUseCase {
    const char* name;
    std::vector<std::string> arguments;
    std::optional<std::string> input;
    const std::string* outcome;
    bool created;       // else removed
    bool sharedFolder;  // the copy folder exists, 0755, as a folder others share: left as it is
};

class InUseWithYes : public CommandLine, public testing::WithParamInterface<InUseCase> {};

TEST_P(InUseWithYes, WritesTheCopyFirstAndTheCopyRestoresTheRegistry)
{
    const InUseCase& c = GetParam();
    prepare(Registry::inUse);
    if (c.sharedFolder) {
        fs::create_directory(copies_);
        fs::permissions(copies_, fs::perms(0755));
    }
    const ServerPicture before = serverPicture();

    const ProgramRun result = run(c.arguments, c.input);
    ASSERT_EQ(result.exitCode, 0) << result;

    // The outcome, then the copy's announcement and its path alone on the next line.
    const std::vector<std::string> out = lines(masked(result.out));
    ASSERT_EQ(out.size(), 3u) << result;
    EXPECT_NE(std::find(out.begin(), out.end(), *c.outcome), out.end()) << result;
    const auto announcement = std::find(out.begin(), out.end(), kCopyMade);
    ASSERT_NE(announcement, out.end()) << result;
    ASSERT_NE(announcement + 1, out.end()) << result;
    const fs::path copy = *(announcement + 1);
    EXPECT_EQ(copy.parent_path(), copies_) << result;
    EXPECT_EQ(copiesMade(), std::vector<fs::path>{copy});

    struct stat folderStatus {};
    struct stat copyStatus {};
    ASSERT_EQ(lstat(copies_.c_str(), &folderStatus), 0);
    ASSERT_EQ(lstat(copy.c_str(), &copyStatus), 0) << result;
    EXPECT_TRUE(S_ISDIR(folderStatus.st_mode));
    EXPECT_EQ(folderStatus.st_mode & 07777, c.sharedFolder ? 0755u : 0700u);
    EXPECT_TRUE(S_ISREG(copyStatus.st_mode));
    EXPECT_EQ(copyStatus.st_mode & 07777, 0600u);
    EXPECT_EQ(fileText(copy).find(kPassword), std::string::npos);

    // Standard error: the copy's progress up to 100 %, all of it before the create sequence's
    // steps, which come in their order.
    const std::vector<std::string> err = lines(masked(result.err));
    std::vector<std::string> steps;
    std::optional<std::size_t> lastCopyLine;
    std::optional<std::size_t> firstStep;
    for (std::size_t k = 0; k < err.size(); ++k) {
        if (err[k].rfind(kCopyProgress, 0) == 0)
            lastCopyLine = k;
        if (std::find(kProgress.begin(), kProgress.end(), err[k]) != kProgress.end()) {
            steps.push_back(err[k]);
            firstStep = firstStep.value_or(k);
        }
    }
    EXPECT_EQ(steps, c.created ? kProgress : std::vector<std::string>()) << result;
    ASSERT_TRUE(lastCopyLine) << "no progress of the copy" << result;
    EXPECT_EQ(err[*lastCopyLine], kCopyProgress + "100%") << result;
    if (firstStep) {
        EXPECT_LT(*lastCopyLine, *firstStep) << "the copy's progress after a step of the change" << result;
    }

    if (c.created) {
        EXPECT_EQ(differences(referenceRegistry(), local_server::registryState()), "");
        EXPECT_TRUE(applicationLogsIn(kPassword, "zelmora"));
    } else {
        EXPECT_FALSE(databaseExists());
    }
    EXPECT_EQ(serverPicture().rest, before.rest);

    local_server::query("DROP DATABASE IF EXISTS zelmora");
    local_server::runScript(copy.string());
    EXPECT_EQ(differences(before.registry, local_server::registryState()), "");
}

INSTANTIATE_TEST_SUITE_P(Commands, InUseWithYes,
    testing::Values(
        InUseCase{"Create", {"--create", "--yes", "--password-stdin", "--copy-folder", "{copies}"},
                  kPassword + "\n", &kCreated, true, false},
        InUseCase{"Remove", {"--yes", "--copy-folder={copies}", "--remove"}, std::nullopt, &kRemoved, false, false},
        InUseCase{"Remove_SharedFolder", {"--remove", "--yes", "--copy-folder", "{copies}"}, std::nullopt,
                  &kRemoved, false, true}),
    caseName<InUseCase>);

// ---------------------------------------------------------------------------------------------
// Refusals: each ends with its exit code and its message on standard error, nothing on standard
// output, and nothing sent that changes the server.

enum class Holder {
    none,
    operationLock,    // another copy of the program at work: its named lock held
    applicationOpen,  // the registry application: a session of zelmora in its database
};

struct RefusalCase {
    const char* name;
    Registry registry;
    Holder holder;
    std::vector<std::string> arguments;
    std::optional<std::string> input;
    int exitCode;
    std::vector<std::string> message;  // parts of standard error
};

class Refusal : public CommandLine, public testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, SendsNothingThatChangesTheServer)
{
    const RefusalCase& c = GetParam();
    prepare(c.registry);

    std::unique_ptr<ClientConnection> holder;
    std::unique_ptr<local_server::HolderBound> bound;
    if (c.holder == Holder::operationLock) {
        holder = std::make_unique<ClientConnection>();
        bound = std::make_unique<local_server::HolderBound>(*holder, std::chrono::seconds(60));
        // A program that ran before may still be ending its session on the server.
        ASSERT_EQ(holder->query({std::string("SELECT GET_LOCK('") + OperationLock::kName + "', 30)"})
                      .at(0).at(0).value_or(""),
                  "1");
    } else if (c.holder == Holder::applicationOpen) {
        holder = std::make_unique<ClientConnection>(local_server::applicationAccount(kOldPassword, "zelmora"));
        holder->query({"SELECT COUNT(*) FROM berlo"});
    }
    const ServerPicture before = serverPicture();

    const ProgramRun result = run(c.arguments, c.input);
    const ServerPicture after = serverPicture();
    EXPECT_EQ(result.exitCode, c.exitCode) << result;
    EXPECT_EQ(masked(result.out), "") << result;
    EXPECT_NE(result.err, "") << result;
    for (const std::string& part : c.message)
        EXPECT_NE(result.err.find(part), std::string::npos) << "missing: " << part << result;
    EXPECT_EQ(result.err.find(kPressAgain), std::string::npos) << result;
    expectNothingChanged(before, after);
    EXPECT_EQ(copiesMade(), std::vector<fs::path>());

    bound.reset();
    holder.reset();
}

const std::string kInput = kPassword + "\n";

INSTANTIATE_TEST_SUITE_P(Cases, Refusal, testing::Values(
    // The registry in use, without --yes (6): the question's counts.
    RefusalCase{"InUse_CreateWithoutYes", Registry::inUse, Holder::none,
                withCopyFolder({"--create", "--password-stdin"}), kInput, 6,
                {"bérlők: 2 sor", "hányadok: 1 sor", "helyrajzi számok: 1 sor"}},
    RefusalCase{"InUse_RemoveWithoutYes", Registry::inUse, Holder::none, withCopyFolder({"--remove"}),
                std::nullopt, 6, {"bérlők: 2 sor", "tulajdonosok: 1 sor"}},
    RefusalCase{"SampleTwice_RemoveWithoutYes", Registry::sampleTwice, Holder::none, withCopyFolder({"--remove"}),
                std::nullopt, 6, {"bérlők: 2 sor"}},
    // No usable application password (5); with --yes on a registry in use, before any copy.
    RefusalCase{"NoPassword", Registry::sample, Holder::none, withCopyFolder({"--create"}), std::nullopt, 5, {}},
    RefusalCase{"EmptyStandardInput_InUseWithYes", Registry::inUse, Holder::none,
                withCopyFolder({"--create", "--yes", "--password-stdin"}), "", 5, {}},
    RefusalCase{"EmptyPasswordLine", Registry::sample, Holder::none,
                withCopyFolder({"--create", "--password-stdin"}), "\n", 5, {}},
    RefusalCase{"PasswordNotUtf8", Registry::sample, Holder::none,
                withCopyFolder({"--account-only", "--password-stdin"}), "Jelsz\xf3-\xf5rz\xf5\n", 5, {}},
    // The command line itself is wrong (2).
    RefusalCase{"TwoCommands", Registry::sample, Holder::none, {"--create", "--remove"}, std::nullopt, 2, {}},
    RefusalCase{"NoCommand", Registry::inUse, Holder::none, withCopyFolder({"--yes"}), std::nullopt, 2, {}},
    RefusalCase{"UnknownOption", Registry::sample, Holder::none, {"--remove", "--force"}, std::nullopt, 2, {}},
    RefusalCase{"CopyFolderWithoutFolder", Registry::inUse, Holder::none, {"--remove", "--yes", "--copy-folder"},
                std::nullopt, 2, {}},
    RefusalCase{"StrayArgument", Registry::sample, Holder::none, {"--create", "zelmora"}, std::nullopt, 2, {}},
    // Another copy of the program at work on the server (9).
    RefusalCase{"AnotherSetUp_Create", Registry::sample, Holder::operationLock,
                withCopyFolder({"--create", "--password-stdin"}), kInput, 9,
                {"Ez a program ezen vagy egy másik számítógépen is fut", kRunAgain}},
    RefusalCase{"AnotherSetUp_AccountOnly", Registry::inUse, Holder::operationLock,
                withCopyFolder({"--account-only", "--password-stdin"}), kInput, 9, {kRunAgain}},
    RefusalCase{"AnotherSetUp_RemoveWithYes", Registry::inUse, Holder::operationLock,
                withCopyFolder({"--remove", "--yes"}), std::nullopt, 9, {kRunAgain}},
    // The registry application open on this computer (7).
    RefusalCase{"ApplicationOpen_Create", Registry::sample, Holder::applicationOpen,
                withCopyFolder({"--create", "--password-stdin"}), kInput, 7,
                {"1 kapcsolattal", "ez a számítógép: 1 kapcsolat", kRunAgain}},
    RefusalCase{"ApplicationOpen_RemoveWithYes", Registry::inUse, Holder::applicationOpen,
                withCopyFolder({"--remove", "--yes"}), std::nullopt, 7, {"1 kapcsolattal", kRunAgain}},
    // The copy cannot be written (10): a folder that cannot be made, under a device.
    RefusalCase{"CopyFolderUnmakable_RemoveWithYes", Registry::inUse, Holder::none,
                {"--remove", "--yes", "--copy-folder", "/dev/null/mentések"}, std::nullopt, 10,
                {"Nem sikerült másolatot készíteni", "/dev/null/mentések", kRunAgain}}),
    caseName<RefusalCase>);

// ---------------------------------------------------------------------------------------------
// --restore: the copy checked in full first, the same checks as the other commands, the registry
// in use copied before it is replaced, and the account set up at the end.

const std::string kRestored = "A másolat visszaállítása befejeződött.";

class Restore : public CommandLine {
protected:
    // The registry as it stands, written by the program's own copy writer to file.
    static void writeCopy(const fs::path& file)
    {
        std::ofstream out(file, std::ios::binary);
        ClientConnection connection;
        writeRegistryCopy(connection, [&](std::string_view piece) { out.write(piece.data(), std::streamsize(piece.size())); },
                          [](const CopyProgress&) {});
        out.close();
        ASSERT_TRUE(out) << "the copy was not written";
        local_server::waitUntilNoRegistrySessions();
    }
};

TEST_F(Restore, BringsBackTheRegistryAndTheAccountOnAServerWithout)
{
    prepare(Registry::inUse);
    const fs::path copy = folder_ / "másolat ő.sql";
    writeCopy(copy);
    const auto inUse = local_server::registryState();
    local_server::forgetRegistry();

    const ProgramRun result = run(withCopyFolder({"--restore", copy.string(), "--password-stdin"}), kInput);
    ASSERT_EQ(result.exitCode, 0) << result;
    const std::string out = masked(result.out);
    EXPECT_NE(out.find(kRestored), std::string::npos) << result;
    EXPECT_NE(out.find("bérlők: 2 sor"), std::string::npos) << result;
    EXPECT_NE(result.err.find("Visszaállítás: 100%"), std::string::npos) << result;
    EXPECT_EQ(differences(inUse, local_server::registryState()), "");
    EXPECT_TRUE(applicationLogsIn(kPassword, "zelmora"));
    EXPECT_EQ(copiesMade(), std::vector<fs::path>()) << "a copy of a registry that was not there";
}

TEST_F(Restore, OverARegistryInUseOnlyWithYesAndAfterItsCopy)
{
    prepare(Registry::inUse);
    const fs::path copy = folder_ / "másolat.sql";
    writeCopy(copy);
    const auto copied = local_server::registryState();
    local_server::query("INSERT INTO zelmora.berlo (IDb, bNev) VALUES (90, 'Később Ödön')");
    const ServerPicture before = serverPicture();

    const ProgramRun refused = run(withCopyFolder({"--restore", copy.string(), "--password-stdin"}), kInput);
    EXPECT_EQ(refused.exitCode, 6) << refused;
    EXPECT_NE(refused.err.find("bérlők: 3 sor"), std::string::npos) << refused;
    expectNothingChanged(before, serverPicture());
    EXPECT_EQ(copiesMade(), std::vector<fs::path>());

    const ProgramRun result = run(withCopyFolder({"--restore", copy.string(), "--yes", "--password-stdin"}), kInput);
    ASSERT_EQ(result.exitCode, 0) << result;
    EXPECT_EQ(differences(copied, local_server::registryState()), "");
    EXPECT_TRUE(applicationLogsIn(kPassword, "zelmora"));
    // The registry it replaced is in the copy made first.
    const std::vector<fs::path> made = copiesMade();
    ASSERT_EQ(made.size(), 1u) << result;
    EXPECT_NE(masked(result.out).find("A visszaállítás előtt a program másolatot készített az adatbázisról:\n"
                                      + made.front().string()),
              std::string::npos)
        << result;
    local_server::query("DROP DATABASE zelmora");
    local_server::runScript(made.front().string());
    EXPECT_EQ(differences(before.registry, local_server::registryState()), "");
}

// A file that is not the program's copy, or one changed after it was written, is refused
// before anything is sent (11), and so is one that cannot be read.
TEST_F(Restore, RefusesAChangedFileBeforeSendingAnything)
{
    prepare(Registry::inUse);
    const fs::path copy = folder_ / "másolat.sql";
    writeCopy(copy);
    const std::string text = fileText(copy);
    const std::string firstInsert = "INSERT INTO";
    ASSERT_NE(text.find(firstInsert), std::string::npos);
    const std::vector<std::pair<std::string, std::string>> changes = {
        {"AccountStatement", text.substr(0, text.find(firstInsert)) + "GRANT ALL ON *.* TO 'zelmora'@'%';\n"
                                 + text.substr(text.find(firstInsert))},
        {"OtherDatabase", text.substr(0, text.find(firstInsert)) + "DROP TABLE IF EXISTS mysql.db;\n"
                              + text.substr(text.find(firstInsert))},
        {"UseOfOtherDatabase", text.substr(0, text.find(firstInsert)) + "USE mysql;\n"
                                   + text.substr(text.find(firstInsert))},
        {"CutShort", text.substr(0, text.size() / 2)},
        {"NotACopy", "SELECT 1;\n"},
    };
    const ServerPicture before = serverPicture();
    for (const auto& [name, changed] : changes) {
        SCOPED_TRACE(name);
        const fs::path file = folder_ / (name + ".sql");
        std::ofstream(file, std::ios::binary) << changed;
        const ProgramRun result = run(withCopyFolder({"--restore", file.string(), "--yes", "--password-stdin"}), kInput);
        EXPECT_EQ(result.exitCode, 11) << result;
        EXPECT_NE(result.err.find("Az adatbázis nem változott."), std::string::npos) << result;
    }
    const ProgramRun missing = run(withCopyFolder({"--restore", (folder_ / "nincs.sql").string(), "--password-stdin"}), kInput);
    EXPECT_EQ(missing.exitCode, 11) << missing;
    expectNothingChanged(before, serverPicture());
    EXPECT_EQ(copiesMade(), std::vector<fs::path>());
}

// A file that is no copy at all ends the command at once (11), however it reads: a named pipe
// without a writer, /dev/zero, a folder and a large file of random bytes.
TEST_F(Restore, RefusesAFileThatIsNoCopyAtOnce)
{
    prepare(Registry::inUse);
    const fs::path fifo = folder_ / "cső.sql";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path zero = folder_ / "nullák.sql";
    fs::create_symlink("/dev/zero", zero);
    const fs::path binary = folder_ / "adatok.sql";
    {
        std::ofstream out(binary, std::ios::binary);
        std::mt19937 random(44);
        std::string block(1 << 20, '\0');
        for (int k = 0; k < 64; ++k) {
            for (char& byte : block)
                byte = static_cast<char>(random());
            out << block;
        }
    }
    const std::vector<std::pair<fs::path, std::string>> files = {
        {fifo, "nem közönséges fájl, hanem nevesített cső (FIFO)."},
        {zero, "nem közönséges fájl, hanem eszköz."},
        {folder_, "nem közönséges fájl, hanem mappa."},
        {binary, "nem úgy kezdődik, ahogy a program másolatai"},
    };
    const ServerPicture before = serverPicture();
    for (const auto& [file, reason] : files) {
        SCOPED_TRACE(file.string());
        const ProgramRun result = run(withCopyFolder({"--restore", file.string(), "--yes", "--password-stdin"}), kInput);
        EXPECT_EQ(result.exitCode, 11) << result;
        EXPECT_NE(result.err.find("A fájl nem a program másolata, ezért nem állítható vissza: "), std::string::npos) << result;
        EXPECT_NE(result.err.find(reason), std::string::npos) << result;
        EXPECT_NE(result.err.find("Az adatbázis nem változott."), std::string::npos) << result;
    }
    expectNothingChanged(before, serverPicture());
    EXPECT_EQ(copiesMade(), std::vector<fs::path>());
}

// No server where the machine's clients look for it (3): nothing reached, nothing changed on the
// server the test reads.
TEST_F(CommandLine, WithoutAServerEndsWithItsOwnExitCode)
{
    prepare(Registry::sample);
    const ServerPicture before = serverPicture();
    const ProgramRun result = run(withCopyFolder({"--create", "--password-stdin"}), kPassword + "\n",
                                  {{"MYSQL_UNIX_PORT", (folder_ / "nincs-szerver.sock").string()}});
    EXPECT_EQ(result.exitCode, 3) << result;
    EXPECT_NE(result.err.find("A MySQL vagy MariaDB szerverhez nem sikerült kapcsolódni"), std::string::npos) << result;
    EXPECT_EQ(result.out, "") << result;
    expectNothingChanged(before, serverPicture());
}

// ---------------------------------------------------------------------------------------------
// The administrator: from the option files (the test's own, through MYSQL_HOME and HOME) or from
// ZELMORA_ADMIN_*; never asked. Refused (4), nothing is sent that changes the server; the
// failure log tells the refusal, and no password is in it or in the output.

struct LoginCase {
    const char* name;
    const std::string* storedPassword;  // in [client] of MYSQL_HOME's my.cnf, with kAdmin
    const std::string* environmentPassword;  // ZELMORA_ADMIN_PASSWORD with kAdmin, or none
    int exitCode;
};

class AdministratorLogin : public CommandLine, public testing::WithParamInterface<LoginCase> {
protected:
    static void SetUpTestSuite()
    {
        local_server::query("DROP USER IF EXISTS '" + kAdmin + "'@'localhost'; CREATE USER '" + kAdmin
                            + "'@'localhost' IDENTIFIED BY '" + kAdminPassword + "'; GRANT ALL PRIVILEGES ON *.* TO '"
                            + kAdmin + "'@'localhost' WITH GRANT OPTION");
    }
    static void TearDownTestSuite() { local_server::query("DROP USER IF EXISTS '" + kAdmin + "'@'localhost'"); }
};

TEST_P(AdministratorLogin, ComesFromTheFilesOrTheEnvironment)
{
    const LoginCase& c = GetParam();
    prepare(Registry::sample);
    std::ofstream(folder_ / "my.cnf") << "[client]\nuser=" << kAdmin << "\npassword=\"" << *c.storedPassword
                                      << "\"\n";
    const fs::path failureLog = folder_ / "hiba.log";
    Environment given = {{"MYSQL_HOME", folder_.string()}, {"ZELMORA_FAILURE_LOG", failureLog.string()}};
    if (c.environmentPassword != nullptr) {
        given["ZELMORA_ADMIN_USER"] = kAdmin;
        given["ZELMORA_ADMIN_PASSWORD"] = *c.environmentPassword;
    }
    const ServerPicture before = serverPicture();

    const ProgramRun result = run(withCopyFolder({"--create", "--password-stdin"}), kPassword + "\n", given);
    const ServerPicture after = serverPicture();
    ASSERT_EQ(result.exitCode, c.exitCode) << result;
    const std::string log = fileText(failureLog);
    if (c.exitCode == 0) {
        EXPECT_EQ(lines(masked(result.out)), std::vector<std::string>{kCreated}) << result;
        EXPECT_EQ(differences(referenceRegistry(), after.registry), "");
        EXPECT_TRUE(applicationLogsIn(kPassword, "zelmora"));
    } else {
        EXPECT_EQ(masked(result.out), "") << result;
        EXPECT_NE(result.err, "") << result;
        EXPECT_NE(log, "") << "the failure log tells nothing of the refusal";
        expectNothingChanged(before, after);
    }
    for (const std::string& secret : {kPassword, kAdminPassword, kWrongAdminPassword}) {
        EXPECT_EQ(result.out.find(secret), std::string::npos) << result;
        EXPECT_EQ(result.err.find(secret), std::string::npos) << result;
        EXPECT_EQ(log.find(secret), std::string::npos) << masked(log);
    }
}

INSTANTIATE_TEST_SUITE_P(Logins, AdministratorLogin, testing::Values(
    LoginCase{"StoredLoginAccepted", &kAdminPassword, nullptr, 0},
    LoginCase{"StoredRefused_EnvironmentAccepted", &kWrongAdminPassword, &kAdminPassword, 0},
    LoginCase{"StoredRefused", &kWrongAdminPassword, nullptr, 4},
    LoginCase{"StoredAndEnvironmentRefused", &kWrongAdminPassword, &kWrongAdminPassword, 4}),
    caseName<LoginCase>);

// ---------------------------------------------------------------------------------------------
// The option files give the login only: their character set, first statement and TLS settings
// never reach the program's connection. In a child process, whose client library finds the
// test's my.cnf through MYSQL_HOME from its start.

const char* const kOptionFilesRest =
    "[client]\n"
    "default-character-set=latin1\n"
    "init-command=CREATE DATABASE IF NOT EXISTS zelmora_init_probe\n"
    "ssl-mode=VERIFY_IDENTITY\n"
    "ssl-ca={folder}/nincs-ilyen-ca.pem\n"
    "ssl-verify-server-cert\n";

struct OptionFilesCase {
    const char* name;
    std::vector<std::string> arguments;
    Registry registry;
};

class OptionFilesRest : public CommandLine, public testing::WithParamInterface<OptionFilesCase> {
protected:
    void TearDown() override
    {
        local_server::query("DROP DATABASE IF EXISTS zelmora_init_probe");
        CommandLine::TearDown();
    }
};

TEST_P(OptionFilesRest, NeverReachTheServer)
{
    const OptionFilesCase& c = GetParam();
    prepare(c.registry);
    std::ofstream(folder_ / "my.cnf") << filled({kOptionFilesRest}).front();
    const ServerPicture before = serverPicture();

    const ProgramRun result = run(withCopyFolder(c.arguments), kPassword + "\n", {{"MYSQL_HOME", folder_.string()}});
    EXPECT_EQ(result.exitCode, 0) << "the files' TLS settings were taken" << result;
    EXPECT_EQ(local_server::scalar("SHOW DATABASES LIKE 'zelmora_init_probe'"), "")
        << "the files' init-command was sent";
    const ServerPicture after = serverPicture();
    EXPECT_EQ(after.rest, before.rest);
    if (c.registry == Registry::none) {
        // The sample's accents as the create sequence has them, not read as latin1.
        EXPECT_EQ(differences(referenceRegistry(), after.registry), "") << "the files' character set was taken";
        EXPECT_EQ(local_server::scalar("SELECT bHelyseg FROM zelmora.berlo"), "Nyárkapu");
    } else {
        EXPECT_EQ(differences(before.registry, after.registry), "");
    }
    EXPECT_TRUE(applicationLogsIn(kPassword, "zelmora"));
}

INSTANTIATE_TEST_SUITE_P(Commands, OptionFilesRest, testing::Values(
    OptionFilesCase{"Create", {"--create", "--password-stdin"}, Registry::none},
    OptionFilesCase{"AccountOnly", {"--account-only", "--password-stdin"}, Registry::sample}),
    caseName<OptionFilesCase>);

// ---------------------------------------------------------------------------------------------
// The application password, read from standard input: not in the program's command line or
// environment while it waits for it, and in nothing it wrote.

struct PasswordCase {
    const char* name;
    Registry registry;
    std::vector<std::string> arguments;
    const char* lineEnd = "\n";  // "\r\n" as a file saved on Windows has it: the CR is no part of the password
};

class PasswordOnStandardInput : public CommandLine, public testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordOnStandardInput, IsNeverInTheCommandLineOrWhatTheProgramWrites)
{
    const PasswordCase& c = GetParam();
    prepare(c.registry);
    const fs::path failureLog = folder_ / "hiba.log";

    Program program(filled(c.arguments), environment({{"ZELMORA_FAILURE_LOG", failureLog.string()}}), true);
    const std::string notReading = waitUntilReadingStandardInput(program.pid());
    ASSERT_EQ(notReading, "") << "the program never waited on its standard input";
    const fs::path process = "/proc/" + std::to_string(program.pid());
    const std::vector<std::string> commandLine = nulSeparated(process / "cmdline");
    const std::vector<std::string> variables = nulSeparated(process / "environ");
    EXPECT_EQ(commandLine, program.arguments());
    for (const std::string& text : commandLine)
        EXPECT_EQ(text.find("őrző"), std::string::npos) << masked(text);
    for (const std::string& text : variables) {
        EXPECT_EQ(text.find("őrző"), std::string::npos) << masked(text);
        for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="})
            EXPECT_NE(text.rfind(name, 0), 0u) << text;
    }
    program.write(kPassword + c.lineEnd);
    const ProgramRun result = program.finish();
    ASSERT_EQ(result.exitCode, 0) << result;

    std::vector<std::string> written = {result.out, result.err, fileText(failureLog)};
    for (const fs::path& copy : copiesMade())
        written.push_back(fileText(copy));
    for (const std::string& text : written)
        EXPECT_EQ(text.find("őrző"), std::string::npos) << masked(text);
    EXPECT_TRUE(applicationLogsIn(kPassword, databaseExists() ? "zelmora" : ""));
}

INSTANTIATE_TEST_SUITE_P(Commands, PasswordOnStandardInput, testing::Values(
    PasswordCase{"Create", Registry::none, {"--password-stdin", "--create", "--copy-folder", "{copies}"}},
    PasswordCase{"AccountOnly_InUse", Registry::inUse, {"--account-only", "--password-stdin"}},
    PasswordCase{"AccountOnly_LineEndingInCrLf", Registry::sample, {"--account-only", "--password-stdin"}, "\r\n"},
    PasswordCase{"CreateWithYes_InUse", Registry::inUse,
                 {"--create", "--yes", "--copy-folder", "{copies}", "--password-stdin"}}),
    caseName<PasswordCase>);

// ---------------------------------------------------------------------------------------------
// --copy --daily, with its settings and status in the test's folder (ZELMORA_DAILY_COPY_HOME).

class DailyCopy : public Restore {
protected:
    void SetUp() override
    {
        Restore::SetUp();
        home_ = folder_ / "beállítások";
        daily_ = folder_ / "napi mentések ő";
        fs::create_directory(home_);
    }

    void writeSettings(const std::string& lines) const
    {
        std::ofstream(home_ / "napi-masolat.ini", std::ios::binary) << "[napi]\n" << lines;
    }

    ProgramRun runDaily() { return run({"--copy", "--daily"}, std::nullopt, {{"ZELMORA_DAILY_COPY_HOME", home_.string()}}); }

    // The status file's text; empty when there is none.
    std::string status() const
    {
        std::error_code missing;
        return fs::exists(home_ / "napi-masolat-allapot.ini", missing) ? fileText(home_ / "napi-masolat-allapot.ini") : "";
    }

    std::vector<std::string> namesIn(const fs::path& folder) const
    {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path home_;
    fs::path daily_;
};

// keep=2, three runs: the two newest daily copies stay, the older daily copy goes; a copy made
// by hand, a foreign file and one with a daily copy's name that is no copy stay untouched.
TEST_F(DailyCopy, KeepsTheNewestDailyCopiesAndNothingElseGoes)
{
    prepare(Registry::inUse);
    fs::create_directory(daily_);
    writeSettings("mappa=" + daily_.string() + "\nmegtart=2\n");
    writeCopy(daily_ / "zelmora-napi-2001-01-01-0000.sql");  // an old daily copy
    writeCopy(daily_ / "kézzel.sql");
    std::ofstream(daily_ / "zelmora-napi-2000-01-01-0000.sql") << "SELECT 1;\n";
    std::ofstream(daily_ / "jegyzet.txt") << "a mappa gazdájáé\n";
    const std::string foreign = fileText(daily_ / "zelmora-napi-2000-01-01-0000.sql");
    const ServerPicture before = serverPicture();

    std::vector<std::string> made;
    for (int k = 1; k <= 3; ++k) {
        const ProgramRun result = runDaily();
        ASSERT_EQ(result.exitCode, 0) << result;
        const std::vector<std::string> out = lines(result.out);
        ASSERT_EQ(out.size(), 1u) << result;
        ASSERT_EQ(fs::path(out.front()).parent_path(), daily_) << result;
        EXPECT_EQ(fs::path(out.front()).filename().string().rfind("zelmora-napi-", 0), 0u) << result;
        made.push_back(fs::path(out.front()).filename().string());
        EXPECT_NE(status().find("eredmeny=ok"), std::string::npos) << status();
        EXPECT_NE(status().find(out.front()), std::string::npos) << status();
    }
    std::vector<std::string> expected = {"jegyzet.txt", "kézzel.sql", "zelmora-napi-2000-01-01-0000.sql", made[1], made[2]};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(daily_), expected);
    EXPECT_EQ(fileText(daily_ / "zelmora-napi-2000-01-01-0000.sql"), foreign);
    expectNothingChanged(before, serverPicture());
    // The newest copy restores the registry.
    const auto copied = local_server::registryState();
    local_server::query("DROP DATABASE zelmora");
    local_server::runScript((daily_ / made[2]).string());
    EXPECT_EQ(differences(copied, local_server::registryState()), "");
}

// A configured folder that is not there (a share not mounted) is a failed copy: said, recorded,
// exit 10; the program neither makes it nor writes anywhere else.
TEST_F(DailyCopy, AMissingConfiguredFolderFailsAndNothingIsWritten)
{
    prepare(Registry::inUse);
    const fs::path missing = folder_ / "nincs meg ő" / "napi";
    writeSettings("mappa=" + missing.string() + "\n");

    const ProgramRun result = runDaily();
    EXPECT_EQ(result.exitCode, 10) << result;
    EXPECT_EQ(result.out, "") << result;
    EXPECT_NE(result.err.find(missing.string()), std::string::npos) << result;
    EXPECT_NE(status().find("eredmeny=failed"), std::string::npos) << status();
    EXPECT_NE(status().find("hiba="), std::string::npos) << status();
    EXPECT_FALSE(fs::exists(folder_ / "nincs meg ő"));
    EXPECT_EQ(namesIn(folder_), (std::vector<std::string>{"beállítások"}));
    EXPECT_EQ(namesIn(home_), (std::vector<std::string>{"napi-masolat-allapot.ini", "napi-masolat.ini"}));
}

// No registry database: nothing to copy, said in the log, status "nothing", exit 0.
TEST_F(DailyCopy, WithoutARegistryDoesNothingAndSaysSo)
{
    prepare(Registry::none);
    fs::create_directory(daily_);
    writeSettings("mappa=" + daily_.string() + "\n");

    const ProgramRun result = runDaily();
    EXPECT_EQ(result.exitCode, 0) << result;
    EXPECT_EQ(result.out, "") << result;
    EXPECT_NE(result.err.find("nincs zelmora adatbázis"), std::string::npos) << result;
    EXPECT_NE(status().find("eredmeny=nothing"), std::string::npos) << status();
    EXPECT_EQ(namesIn(daily_), std::vector<std::string>());
}

// Switched off: nothing is made or recorded, exit 0.
TEST_F(DailyCopy, SwitchedOffDoesNothing)
{
    prepare(Registry::inUse);
    fs::create_directory(daily_);
    writeSettings("bekapcsolva=false\nmappa=" + daily_.string() + "\n");

    const ProgramRun result = runDaily();
    EXPECT_EQ(result.exitCode, 0) << result;
    EXPECT_NE(result.err.find("ki van kapcsolva"), std::string::npos) << result;
    EXPECT_EQ(status(), "");
    EXPECT_EQ(namesIn(daily_), std::vector<std::string>());
}

} // namespace

int main(int argc, char* argv[])
{
    testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <zelmora-setup> [GoogleTest options]\n", argv[0]);
        return 2;
    }
    gProgram = argv[1];
    // A folder or file the program makes gets 0755 or 0644 unless it narrows them itself.
    umask(022);
    // A program that ends without reading its standard input makes the test's write fail, not end it.
    signal(SIGPIPE, SIG_IGN);
    return RUN_ALL_TESTS();
}
