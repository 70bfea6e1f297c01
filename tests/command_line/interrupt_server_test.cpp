// An interrupt that reaches a command at a known step: SIGTERM (a deployment tool's time-out) or
// SIGINT (Ctrl+C) while the program is held in a write to its standard error, whose pipe the test
// filled beforehand. Before the change nothing changes and no copy is left; in the middle of the
// create sequence the sequence runs to its end; in a restore, after the copy made before it,
// the registry stays as it was and the copy's path is printed. A restore ends on SIGTERM, SIGINT
// and SIGHUP while it reads a copy that would take minutes to read, and while the server keeps it
// waiting for a lock that another connection holds, with the registry as it was and no staging
// database left.
#include "local_server.h"
#include "provisioning/connection/client_connection.h"
#include "provisioning/copies/copy_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kPassword = "Megszakítás-jelszó ő";

// The program's environment: the test's, without a display, with the application password.
std::vector<std::string> programEnvironment()
{
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string text = *variable;
        const std::string name = text.substr(0, text.find('='));
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "QT_QPA_PLATFORM"
            && name != "ZELMORA_APP_PASSWORD")
            variables.push_back(text);
    }
    variables.push_back("ZELMORA_APP_PASSWORD=" + kPassword);
    return variables;
}

// Starts the program under test (ZELMORA_PROGRAM, or zelmora-setup on the PATH) with the
// arguments, the file actions and programEnvironment(); posix_spawn's answer.
int spawnProgram(pid_t& pid, const posix_spawn_file_actions_t& actions, const std::vector<std::string>& arguments)
{
    const char* program = std::getenv("ZELMORA_PROGRAM");
    std::vector<std::string> words{program != nullptr ? program : "zelmora-setup"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = programEnvironment();
    std::vector<char*> envp;
    for (auto& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    return posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
}

// The program run with a standard error that is full from the start, or has room for `room`
// bytes: its first line there that does not fit (a line is one write, whole or not at all)
// holds it in write() until the test drains the pipe.
class HeldCommand {
public:
    HeldCommand(const std::vector<std::string>& arguments, const fs::path& outputFile, std::size_t room = 0)
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        errorRead_ = ends[0];
        fcntl(ends[1], F_SETPIPE_SZ, 4096);
        const int capacity = fcntl(ends[1], F_GETPIPE_SZ);
        if (capacity <= 0 || room >= static_cast<std::size_t>(capacity))
            throw std::runtime_error("no room for that in the pipe");
        fcntl(ends[1], F_SETFL, O_NONBLOCK);
        const std::string filler(512, '.');
        while (filled_ < static_cast<std::size_t>(capacity) - room) {
            const ssize_t written = write(ends[1], filler.data(),
                                          std::min(filler.size(), static_cast<std::size_t>(capacity) - room - filled_));
            if (written < 0)
                throw std::runtime_error("filling the pipe");
            filled_ += static_cast<std::size_t>(written);
        }
        fcntl(ends[1], F_SETFL, 0);  // the program's writes block

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
        const int spawned = spawnProgram(pid_, actions, arguments);
        posix_spawn_file_actions_destroy(&actions);
        close(ends[1]);
        if (spawned != 0)
            throw std::runtime_error(std::string("cannot start the program: ") + std::strerror(spawned));
    }
    ~HeldCommand()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(errorRead_);
    }
    HeldCommand(const HeldCommand&) = delete;
    HeldCommand& operator=(const HeldCommand&) = delete;

    // Waits until the program is held in write() on its standard error (the pipe is full).
    // False when it ended instead, or is not held there within a minute.
    bool waitUntilHeld()
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < giveUp) {
            siginfo_t ended{};
            if (waitid(P_PID, static_cast<id_t>(pid_), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid != 0)
                return false;  // it has ended; finish() collects it
            // "running", or the system call it waits in: write(2, ...) is "1 0x2 ..." on x86-64.
            std::ifstream syscall("/proc/" + std::to_string(pid_) + "/syscall");
            std::string number, firstArgument;
            if (syscall >> number >> firstArgument && number == "1" && firstArgument == "0x2")
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    void signal(int number) { kill(pid_, number); }

    // Drains standard error to its end, waits for the program, and returns its exit status;
    // errorText is what it wrote there.
    int finish(std::string& errorText)
    {
        std::string all;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = read(errorRead_, buffer, sizeof buffer)) > 0)
            all.append(buffer, static_cast<std::size_t>(n));
        errorText = all.substr(std::min(filled_, all.size()));
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
    int errorRead_ = -1;
    std::size_t filled_ = 0;
};

// The program run with its standard output and error in files, so that nothing holds it.
class StartedCommand {
public:
    StartedCommand(const std::vector<std::string>& arguments, const fs::path& folder)
        : output_(folder / "output.txt"), errors_(folder / "errors.txt")
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        const int spawned = spawnProgram(pid_, actions, arguments);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            throw std::runtime_error(std::string("cannot start the program: ") + std::strerror(spawned));
    }
    ~StartedCommand()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    StartedCommand(const StartedCommand&) = delete;
    StartedCommand& operator=(const StartedCommand&) = delete;

    pid_t pid() const { return pid_; }
    bool running()
    {
        siginfo_t ended{};
        return waitid(P_PID, static_cast<id_t>(pid_), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == 0;
    }
    void signal(int number) { kill(pid_, number); }

    // Its exit status once it has ended; one still running after two minutes is killed (137).
    int finish()
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (running() && std::chrono::steady_clock::now() < giveUp) {
            const int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
            pollfd ended{pidFd, POLLIN, 0};
            poll(&ended, 1, 1000);
            close(pidFd);
        }
        if (running())
            kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::string errors() const;

private:
    fs::path output_;
    fs::path errors_;
    pid_t pid_ = -1;
};

std::string contentsOf(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string StartedCommand::errors() const
{
    return contentsOf(errors_);
}

class InterruptedCommand : public testing::Test {
protected:
    void SetUp() override
    {
        local_server::forgetRegistry();
        folder_ = fs::path(mkdtempOrThrow());
    }
    void TearDown() override
    {
        local_server::forgetRegistry();
        fs::remove_all(folder_);
    }

    static std::string mkdtempOrThrow()
    {
        std::string pattern = (fs::temp_directory_path() / "zelmora-interrupt.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp");
        return pattern;
    }

    // Runs the program to its end, for the set-up; its exit status.
    int run(const std::vector<std::string>& arguments)
    {
        HeldCommand command(arguments, folder_ / "setup-output.txt");
        std::string errorText;
        // Its first line is held until finish() drains the pipe.
        return command.finish(errorText);
    }

    fs::path folder_;
};

TEST_F(InterruptedCommand, BeforeTheChangeStopsTheCopyAndChangesNothing)
{
    ASSERT_EQ(run({"--create"}), 0);
    local_server::query("INSERT INTO zelmora.berlo (bNev) VALUES ('Az iroda bérlője')");
    const auto before = local_server::registryState();

    HeldCommand command({"--remove", "--yes", "--copy-folder", (folder_ / "copies").string()},
                        folder_ / "output.txt");
    ASSERT_TRUE(command.waitUntilHeld());  // at its first line: the in-use note, before the copy
    command.signal(SIGTERM);
    std::string errorText;
    EXPECT_EQ(command.finish(errorText), 130) << errorText;
    EXPECT_NE(errorText.find("Megszakítva. Az adatbázis nem változott."), std::string::npos) << errorText;
    EXPECT_EQ(local_server::registryState(), before);
    EXPECT_TRUE(!fs::exists(folder_ / "copies") || fs::is_empty(folder_ / "copies"));
    EXPECT_EQ(contentsOf(folder_ / "output.txt"), "");
}

TEST_F(InterruptedCommand, DuringTheCreateSequenceRunsItToItsEnd)
{
    HeldCommand command({"--create"}, folder_ / "output.txt");
    ASSERT_TRUE(command.waitUntilHeld());  // at "1.Bérlö tábla létrehozva": one table of eight made
    command.signal(SIGINT);
    std::string errorText;
    EXPECT_EQ(command.finish(errorText), 0) << errorText;
    EXPECT_NE(errorText.find("8.Helyrajziszám tábla létrehozva"), std::string::npos) << errorText;
    EXPECT_NE(errorText.find("A megszakítás előtt elkezdett műveletet a program befejezte."),
              std::string::npos) << errorText;
    EXPECT_EQ(contentsOf(folder_ / "output.txt"), "Adatbázis létrehozás befejeződött.\n");
    EXPECT_EQ(local_server::scalar("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = 'zelmora'"), "8");
    EXPECT_EQ(local_server::scalar("SELECT (SELECT COUNT(*) FROM zelmora.berlo) + (SELECT COUNT(*) FROM zelmora.hanyad)"
                                   " + (SELECT COUNT(*) FROM zelmora.kifiz) + (SELECT COUNT(*) FROM zelmora.tulaj)"
                                   " + (SELECT COUNT(*) FROM zelmora.hrsz)"),
              "5");
}

// A restore over a registry in use with --yes, interrupted once the copy before it is made:
// the restore stops, the registry is as it was, and the copy's path is printed, as after a
// restore run to its end.
TEST_F(InterruptedCommand, DuringARestoreStopsItAndSaysWhereTheCopyMadeFirstIs)
{
    ASSERT_EQ(run({"--create"}), 0);
    local_server::query("INSERT INTO zelmora.berlo (bNev) VALUES ('Az iroda bérlője')");
    ASSERT_EQ(run({"--remove", "--yes", "--copy-folder", (folder_ / "removed").string()}), 0);
    const fs::path copy = fs::directory_iterator(folder_ / "removed")->path();
    const auto registryInUse = [&] {
        local_server::forgetRegistry();
        ASSERT_EQ(run({"--create"}), 0);
        local_server::query("INSERT INTO zelmora.berlo (bNev) VALUES ('Később Ödön')");
    };
    const fs::path copies = folder_ / "copies";
    const std::vector<std::string> restore{"--restore", copy.string(), "--yes", "--copy-folder", copies.string()};

    // Run to its end once: how much it writes to standard error before the restore's first line.
    registryInUse();
    std::string errorText;
    {
        HeldCommand whole(restore, folder_ / "output.txt");
        ASSERT_EQ(whole.finish(errorText), 0) << errorText;
    }
    const std::size_t beforeRestoring = errorText.find("Visszaállítás:");
    ASSERT_NE(beforeRestoring, std::string::npos) << errorText;
    ASSERT_NE(errorText.find("Másolat: 100%"), std::string::npos) << errorText;

    // The same again, held at that line.
    registryInUse();
    fs::remove_all(copies);
    const auto before = local_server::registryState();
    HeldCommand command(restore, folder_ / "output.txt", beforeRestoring);
    ASSERT_TRUE(command.waitUntilHeld());
    command.signal(SIGTERM);
    EXPECT_EQ(command.finish(errorText), 130) << errorText;
    EXPECT_EQ(errorText.find("Visszaállítás:"), beforeRestoring) << errorText;
    EXPECT_NE(errorText.find("Megszakítva. Az adatbázis nem változott."), std::string::npos) << errorText;
    EXPECT_EQ(local_server::registryState(), before);
    std::vector<fs::path> made;
    for (const auto& entry : fs::directory_iterator(copies))
        made.push_back(entry.path());
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(contentsOf(folder_ / "output.txt"),
              "A visszaállítás előtt a program másolatot készített az adatbázisról:\n" + made.front().string() + "\n");
    local_server::query("DROP DATABASE zelmora");
    local_server::runScript(made.front().string());
    EXPECT_EQ(local_server::registryState(), before);
}

// ---------------------------------------------------------------------------------------------
// A restore interrupted while it reads its copy, or while the server keeps it waiting.

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

class InterruptedRestore : public InterruptedCommand {
protected:
    void SetUp() override
    {
        InterruptedCommand::SetUp();
        ASSERT_EQ(run({"--create"}), 0);
        local_server::waitUntilNoRegistrySessions();
        before_ = local_server::registryState();
    }

    // The program ended by the interrupt, the registry as it was, no staging database.
    void expectStoppedWithNothingChanged(StartedCommand& command)
    {
        EXPECT_EQ(command.finish(), 130) << command.errors();
        EXPECT_NE(command.errors().find("Megszakítva. Az adatbázis nem változott."), std::string::npos)
            << command.errors();
        EXPECT_EQ(local_server::registryState(), before_);
        EXPECT_EQ(local_server::scalar("SELECT COUNT(*) FROM information_schema.SCHEMATA"
                                       " WHERE SCHEMA_NAME LIKE 'zelmora\\_visszaallitas%'"),
                  "0");
    }

    std::map<std::string, std::string> before_;
};

// Whether the program reads the file through a descriptor that has got past its start.
bool readingFile(pid_t pid, const fs::path& file)
{
    const fs::path descriptors = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(descriptors, error)) {
        if (fs::read_symlink(entry.path(), error) != file)
            continue;
        std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + entry.path().filename().string());
        std::string field;
        unsigned long long position = 0;
        if (info >> field >> position && field == "pos:" && position > 0)
            return true;
    }
    return false;
}

// The copy is a sparse file of 64 GiB that begins as a copy does and holds a line break every
// 16 MiB, blank in between: the program would read it for minutes and then call it incomplete.
TEST_F(InterruptedRestore, WhileReadingTheCopy)
{
    const fs::path copy = folder_ / "hosszú másolat.sql";
    {
        const int fd = open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::string header = "-- A zelmora adatbázis másolata (10.11.6-MariaDB).\n";
        ASSERT_EQ(write(fd, header.data(), header.size()), static_cast<ssize_t>(header.size()));
        constexpr off_t kLine = off_t{16} << 20;
        constexpr off_t kSize = off_t{64} << 30;
        for (off_t at = kLine; at < kSize; at += kLine)
            ASSERT_EQ(pwrite(fd, "\n", 1, at), 1);
        ASSERT_EQ(ftruncate(fd, kSize), 0);
        close(fd);
    }
    for (const int signal : kSignals) {
        SCOPED_TRACE(strsignal(signal));
        StartedCommand command({"--restore", copy.string(), "--yes"}, folder_);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (command.running() && !readingFile(command.pid(), copy) && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(readingFile(command.pid(), copy)) << command.errors();
        command.signal(signal);
        expectStoppedWithNothingChanged(command);
    }
}

// Another connection holds a registry table, without naming the registry as its database: on
// MariaDB the look-up does not see it, and the program's check of the tables waits for the lock,
// up to its 3 s time-out, which would end the restore as "a table is held" (8).
TEST_F(InterruptedRestore, WhileTheServerWaitsForALock)
{
    if (local_server::isMySql())
        GTEST_SKIP() << "MySQL's look-up names the holder by its metadata lock: the program does not wait";
    const fs::path copy = folder_ / "másolat.sql";
    {
        std::ofstream out(copy, std::ios::binary);
        provisioning::ClientConnection connection;
        provisioning::writeRegistryCopy(
            connection, [&](std::string_view piece) { out.write(piece.data(), std::streamsize(piece.size())); },
            [](const provisioning::CopyProgress&) {});
    }
    local_server::waitUntilNoRegistrySessions();
    for (const int signal : kSignals) {
        SCOPED_TRACE(strsignal(signal));
        provisioning::ClientConnection holder;
        const local_server::HolderBound bound(holder, std::chrono::seconds(60));
        holder.execute({"LOCK TABLES `zelmora`.`berlo` READ"});
        StartedCommand command({"--restore", copy.string(), "--yes"}, folder_);
        const std::string waiting = "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID <> " + bound.id()
            + " AND INFO LIKE 'LOCK TABLES%' AND STATE LIKE '%lock%'";
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (command.running() && local_server::scalar(waiting) == "0" && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(command.running()) << command.errors();
        command.signal(signal);
        expectStoppedWithNothingChanged(command);
        holder.execute({"UNLOCK TABLES"});
    }
}

} // namespace
