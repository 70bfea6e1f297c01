#include "command_line/unattended_setup.h"

#include "command_line/exit_codes.h"
#include "command_line/terminal.h"
#include "provisioning/connection/server_refusals.h"
#include "provisioning/registry/account_grant.h"
#include "provisioning/connection/client_connection.h"
#include "provisioning/copies/copy_progress.h"
#include "provisioning/operation/registry_operation.h"
#include "provisioning/connection/secret.h"
#include "user_side/completion_message.h"
#include "user_side/copy_account.h"
#include "user_side/copy_folder.h"
#include "user_side/copy_listing.h"
#include "user_side/copy_messages.h"
#include "user_side/daily_copy.h"
#include "user_side/environment_login.h"
#include "user_side/failure_log.h"
#include "user_side/progress_texts.h"
#include "user_side/registry_busy_messages.h"
#include "user_side/registry_copy_file.h"
#include "user_side/registry_in_use_question.h"
#include "user_side/restore_messages.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>
#include <variant>

namespace command_line {
namespace {

using provisioning::DataLossAnswer;
using provisioning::Failure;
using provisioning::RegistryOperation;
using terminal::Stream;
using Ending = provisioning::OperationOutcome::Ending;

// Adds the line end itself, so a text passed in should not finish with one; callers trim those
// that may.
void say(Stream stream, const QString& text)
{
    terminal::write(stream, text + QLatin1Char('\n'));
}

// fromStdString reads the bytes as UTF-8, so the accented texts thrown in this file come out
// whole.
QString textOf(const std::exception& failure)
{
    return QString::fromStdString(failure.what());
}

RegistryOperation operationOf(Command command)
{
    switch (command) {
    case Command::accountOnly:
        return RegistryOperation::accountOnly;
    case Command::removal:
        return RegistryOperation::removal;
    case Command::restore:
        return RegistryOperation::restore;
    case Command::copy:
        return RegistryOperation::copy;
    default:
        break;
    }
    return RegistryOperation::create;
}

// The application password for the whole command, wiped when it ends.
class CommandPassword {
public:
    // Runs on every way out of runCommand, early returns and exceptions included. The optional is
    // still empty for a removal, or when no password arrived.
    ~CommandPassword()
    {
        if (text_)
            provisioning::wipe(*text_);
    }
    // A reference, so that readPassword fills and CommandFrontEnd reads the same string that the
    // destructor wipes, not a copy of it.
    std::optional<std::string>& text() { return text_; }

private:
    std::optional<std::string> text_;
};

// A password that cannot be used; the text says why.
class PasswordProblem : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// From standard input when the options say so (typed twice on a terminal, as in the dialog),
// otherwise from ZELMORA_APP_PASSWORD; checked as the dialog and the account statements check it.
void readPassword(const Options& options, std::optional<std::string>& password)
{
    if (options.passwordFromStandardInput) {
        password = terminal::readSecretLine(QStringLiteral("A zelmora fiók jelszava: "));
        // Only a person typing can mistype unseen, so input from a pipe or a file is read once,
        // without the repeat.
        if (password && terminal::inputIsTerminal()) {
            std::optional<std::string> again = terminal::readSecretLine(QStringLiteral("A jelszó még egyszer: "));
            // A repeat that never arrives, for instance because the input ended, counts as a
            // mismatch.
            const bool same = again && *again == *password;
            // Wiped before the throw below, because this local string has no owner that wipes it.
            // The first entry stays in the caller's CommandPassword, which does.
            if (again)
                provisioning::wipe(*again);
            if (!same)
                throw PasswordProblem("A két jelszó nem egyezik.");
        }
        if (!password)
            throw PasswordProblem("A szabványos bemeneten nem jött jelszó.");
    } else {
        password = user_side::applicationPasswordFromEnvironment();
        if (!password)
            throw PasswordProblem("Nincs jelszó a zelmora fiókhoz: adja meg a ZELMORA_APP_PASSWORD "
                                  "környezeti változóban, vagy a --password-stdin kapcsolóval a "
                                  "szabványos bemeneten.");
    }
    // The value is already in the caller's optional when the check fails, so a rejected password
    // is wiped along with the command as well.
    try {
        provisioning::checkApplicationPassword(*password);
    } catch (const Failure& failure) {
        throw PasswordProblem(failure.what());
    }
}

// Ends the statement the server runs for the command when an interrupt comes, while the
// operation allows it (allowStatementStop): a wait for a lock another connection holds, say,
// ends at once instead of at its time-out.
class StatementStop {
public:
    explicit StatementStop(provisioning::ClientConnection& connection) : connection_(connection) {}

    // Waits for a stop being sent, so that none reaches a statement past this.
    void allow(bool allowed)
    {
        const std::lock_guard lock(mutex_);
        allowed_ = allowed;
    }

    void interrupt()
    {
        const std::lock_guard lock(mutex_);
        if (!allowed_)
            return;
        try {
            connection_.cancelStatement();
        } catch (const Failure&) {
            // The statement ends as it would have; the operation stops at its next step.
        }
    }

private:
    provisioning::ClientConnection& connection_;
    std::mutex mutex_;
    bool allowed_ = false;
};

// A copy's file that stops being read once an interrupt came: its check and the restore end
// then, whatever the file's size.
class InterruptibleCopy final : public provisioning::CopySource {
public:
    explicit InterruptibleCopy(provisioning::FileCopySource file) : file_(std::move(file)) {}

    void rewind() override
    {
        stopIfInterrupted();
        file_.rewind();
    }
    std::size_t read(char* buffer, std::size_t size) override
    {
        stopIfInterrupted();
        return file_.read(buffer, size);
    }
    std::optional<std::uint64_t> size() override { return file_.size(); }
    void seek(std::uint64_t offset) override
    {
        stopIfInterrupted();
        file_.seek(offset);
    }
    std::optional<std::size_t> readAt(std::uint64_t offset, char* buffer, std::size_t size) override
    {
        stopIfInterrupted();
        return file_.readAt(offset, buffer, size);
    }

private:
    static void stopIfInterrupted()
    {
        if (terminal::interrupted())
            throw provisioning::OperationStopped();
    }

    provisioning::FileCopySource file_;
};

// Where a command's copy goes: the folder, whose it is, and the files' name stem.
struct CopyPlace {
    QString folder;
    user_side::copy_folder::Owner owner = user_side::copy_folder::Owner::program;
    QString stem = QStringLiteral("zelmora");
};

// The person's part, answered from the options: a registry in use loses data only with --yes,
// and then after its copy, whose progress goes to standard error as the labels' texts do.
class CommandFrontEnd final : public provisioning::OperationFrontEnd {
public:
    CommandFrontEnd(const Options& options, const CopyPlace& copyPlace, const std::optional<std::string>& password,
                    StatementStop& statementStop)
        : statementStop_(statementStop), yes_(options.yes), copyFolder_(copyPlace.folder),
          restoreFile_(options.restoreFile), folderOwner_(copyPlace.owner), stem_(copyPlace.stem),
          password_(password)
    {
    }

    // Keeps data in two cases that reportOutcome must tell apart: after an interrupt refusal_
    // stays empty, while without --yes it holds the text to be shown once the operation has ended
    // as declined.
    DataLossAnswer askBeforeDataLoss(RegistryOperation operation, const provisioning::RegistryInUse& inUse) override
    {
        if (terminal::interrupted())
            return DataLossAnswer::keepData;
        if (!yes_) {
            refusal_ = user_side::registryInUseRefusal(operation, inUse, copyFolder_);
            return DataLossAnswer::keepData;
        }
        say(Stream::error, QStringLiteral("A zelmora adatbázis használatban van; a --yes szerint a program "
                                          "előbb másolatot készít róla."));
        return DataLossAnswer::loseData;
    }

    // Gives out a copy, so the operation can ask again on a second run. None after an interrupt,
    // and none for a removal, for which no password is read.
    std::optional<std::string> applicationPassword() override
    {
        if (terminal::interrupted())
            return std::nullopt;
        return password_;
    }

    provisioning::CopyOutcome copyRegistry(provisioning::Connection& connection, std::uint64_t rowsInAll) override
    {
        say(Stream::error, QStringLiteral("Másolat készül ebbe a mappába: %1")
                               .arg(QDir::toNativeSeparators(copyFolder_)));
        int shown = -1;
        const auto showPercent = [&shown](int percent) {
            if (percent != shown)
                say(Stream::error, QStringLiteral("Másolat: %1%").arg(percent));
            shown = percent;
        };
        provisioning::CopyOutcome copy = user_side::copyToFolder(
            connection, copyFolder_,
            [&](const provisioning::CopyProgress& progress) {
                if (terminal::interrupted())
                    throw provisioning::OperationStopped();
                showPercent(user_side::percentDone(progress.rowsInAll, rowsInAll));
            },
            folderOwner_, stem_);
        if (copy.result == provisioning::CopyOutcome::Result::made)
            showPercent(100);
        return copy;
    }

    void report(int /*k*/, const std::string& text) override
    {
        if (!text.empty())
            say(Stream::error, QString::fromStdString(text).trimmed());
    }

    // "Visszaállítás: N%" as the rows come back; an interrupt stops the restore, which then
    // leaves the registry as it was.
    void restoreProgress(const provisioning::CopyProgress& done, std::uint64_t rowsInAll) override
    {
        if (terminal::interrupted())
            throw provisioning::OperationStopped();
        const int percent = user_side::percentDone(done.rowsInAll, rowsInAll);
        if (percent != restoreShown_)
            say(Stream::error, QStringLiteral("Visszaállítás: %1%").arg(percent));
        restoreShown_ = percent;
    }

    void allowStatementStop(bool allowed) override { statementStop_.allow(allowed); }

    void applicationAccountSet(provisioning::Connection& connection) override
    {
        user_side::copy_account::update(connection);
    }

    const QString& refusal() const { return refusal_; }
    const QString& copyFolder() const { return copyFolder_; }
    const QString& restoreFile() const { return restoreFile_; }

private:
    StatementStop& statementStop_;
    bool yes_;
    QString copyFolder_;
    QString restoreFile_;
    user_side::copy_folder::Owner folderOwner_;
    QString stem_;
    // Refers to the CommandPassword in runCommand, which is declared before the front end and so
    // is destroyed after it.
    const std::optional<std::string>& password_;
    // Set only when a registry in use is refused for want of --yes; empty in every other case.
    QString refusal_;
    // A member, not a local as in copyRegistry, since each progress step of a restore is a
    // separate call.
    int restoreShown_ = -1;
};

const QString kInterruptedMessage = QStringLiteral("Megszakítva. Az adatbázis nem változott.");

const QString kAdministratorAdvice = QStringLiteral(
    "Adjon meg egy adminisztrátort (például root) a ZELMORA_ADMIN_USER és ZELMORA_ADMIN_PASSWORD "
    "környezeti változókban, vagy a MySQL ügyfelek beállítófájljában ([client] user és "
    "password), majd futtassa újra a parancsot.\nAz adatbázis nem változott.");

// The server refused the login: its words, and how to give an administrator.
QString loginRefusedMessage(const Failure& failure)
{
    // Both texts go into one arg() call, which replaces the markers in a single pass; with chained
    // calls a "%2" inside the server's own words would be replaced too.
    return QStringLiteral("A szerver elutasította a bejelentkezést:\n%1\n%2").arg(textOf(failure), kAdministratorAdvice);
}

// Logs in as the administrator of the environment; the failure when it does not work.
std::optional<Failure> logInAsEnvironmentAdministrator(provisioning::ClientConnection& connection,
                                                       const user_side::AdministratorFromEnvironment& administrator)
{
    say(Stream::error, QStringLiteral("Bejelentkezés adminisztrátorként: %1").arg(administrator.name));
    return user_side::logInAs(connection, administrator.name, administrator.password.toStdString());
}

// How a command ended: its exit code, and what it says on standard error.
struct Ended {
    int code;
    QString message;
};

// Logs in as the windows do at start, without asking: the built-in login (with the option
// files), then the administrator of the environment. None once logged in, else how it ended.
std::optional<Ended> logIn(provisioning::ClientConnection& connection, bool& administratorTried)
{
    bool otherMachine = false;
    std::optional<Failure> failure = user_side::loginFailure([&] {
        try {
            connection.open();
        } catch (const provisioning::OtherMachineInOptionFiles&) {
            otherMachine = true;
            throw;
        }
    });
    if (!failure)
        return std::nullopt;
    if (otherMachine)
        return Ended{kNoServer, textOf(*failure)};
    if (!provisioning::isLoginRefused(*failure)) {
        return Ended{kNoServer, QStringLiteral("A MySQL vagy MariaDB szerverhez nem sikerült kapcsolódni:\n%1\n"
                                               "Indítsa el a szervert (ha nincs, telepítse), majd futtassa "
                                               "újra a parancsot.")
                                    .arg(textOf(*failure))};
    }
    if (const auto administrator = user_side::administratorFromEnvironment()) {
        administratorTried = true;
        failure = logInAsEnvironmentAdministrator(connection, *administrator);
        if (!failure)
            return std::nullopt;
        if (!provisioning::isLoginRefused(*failure))
            return Ended{kNoServer, textOf(*failure)};
    }
    return Ended{kRefused, loginRefusedMessage(*failure)};
}

void showCopyPath(const provisioning::OperationOutcome& outcome)
{
    if (!outcome.copyPath.empty())
        say(Stream::output, user_side::copyNote(QString::fromStdString(outcome.copyPath), outcome.operation));
}

int reportCopyOutcome(const provisioning::OperationOutcome& outcome, const CommandFrontEnd& frontEnd,
                      const std::optional<Failure>& failure);
int reportFailure(const provisioning::OperationOutcome& outcome, const Failure& failure);

// Says how the operation ended and returns its exit code.
int reportOutcome(const provisioning::OperationOutcome& outcome, const CommandFrontEnd& frontEnd)
{
    using user_side::Retry;
    // An interrupt ends a waiting statement with an error (and the copy made before, if one was
    // being written); the operation stopped before its change, or undid it.
    const std::optional<Failure> failure = outcome.failureShown();
    const bool statementStopped = outcome.ending == Ending::failed && failure
        && provisioning::isStatementInterrupted(*failure);
    const bool stoppedByInterrupt = outcome.ending == Ending::declined || outcome.ending == Ending::copyStopped
        || outcome.ending == Ending::restoreStopped || outcome.ending == Ending::copyFailed || statementStopped;
    if (terminal::interrupted() && stoppedByInterrupt) {
        say(Stream::error, kInterruptedMessage);
        showCopyPath(outcome);  // a restore stopped after the copy made before it
        return kInterrupted;
    }
    if (outcome.operation == RegistryOperation::copy)
        return reportCopyOutcome(outcome, frontEnd, failure);
    switch (outcome.ending) {
    case Ending::done:
        if (terminal::interrupted())
            say(Stream::error, QStringLiteral("A megszakítás előtt elkezdett műveletet a program befejezte."));
        say(Stream::output, outcome.restored ? user_side::restoreCompletionMessage(*outcome.restored)
                                             : user_side::completionMessage(outcome.operation).trimmed());
        showCopyPath(outcome);
        if (!outcome.note.empty())
            say(Stream::error, QString::fromStdString(outcome.note));
        return kDone;
    case Ending::copyRefused:
        say(Stream::error, user_side::copyRefusedMessage(frontEnd.restoreFile(), textOf(*failure)));
        return kCopyRefused;
    case Ending::restoreStopped:
        say(Stream::error, user_side::restoreStoppedMessage());
        showCopyPath(outcome);
        return kInterrupted;
    case Ending::otherSetupRunning:
        say(Stream::error, user_side::otherSetupRunningMessage(Retry::command));
        return kOtherSetupRunning;
    case Ending::registryUsedElsewhere:
        say(Stream::error, user_side::registryUsedElsewhereMessage(outcome.sessions, Retry::command));
        return kUsedElsewhere;
    case Ending::registryTablesHeld:
        say(Stream::error, user_side::registryTablesHeldMessage(Retry::command));
        return kTablesHeld;
    case Ending::declined:
        say(Stream::error, frontEnd.refusal());
        return kRegistryInUse;
    case Ending::copyStopped:
        say(Stream::error, user_side::copyStoppedMessage());
        return kCopyNotMade;
    case Ending::copyFailed:
        say(Stream::error, user_side::copyFailedMessage(frontEnd.copyFolder(),
                                                  QString::fromStdString(outcome.copyFailure), Retry::command));
        return kCopyNotMade;
    case Ending::noRegistry:
    case Ending::failed:
        break;
    }
    return reportFailure(outcome, *failure);
}

// A copy made on request: its path alone on standard output, for scripts; its tables on
// standard error.
int reportCopyOutcome(const provisioning::OperationOutcome& outcome, const CommandFrontEnd& frontEnd,
                      const std::optional<Failure>& failure)
{
    switch (outcome.ending) {
    case Ending::done: {
        const QString path = QString::fromStdString(outcome.copyPath);
        if (outcome.copied)
            say(Stream::error, user_side::copyMadeMessage(path, *outcome.copied));
        say(Stream::output, QDir::toNativeSeparators(path));
        return kDone;
    }
    case Ending::noRegistry:
        say(Stream::error, user_side::noRegistryToCopyMessage());
        return kNoRegistry;
    case Ending::otherSetupRunning:
        say(Stream::error, user_side::otherSetupRunningMessage(user_side::Retry::command));
        return kOtherSetupRunning;
    case Ending::copyStopped:
        say(Stream::error, kInterruptedMessage);
        return kInterrupted;
    case Ending::copyFailed:
        say(Stream::error, user_side::requestedCopyFailedMessage(frontEnd.copyFolder(),
                                                           QString::fromStdString(outcome.copyFailure),
                                                           user_side::Retry::command));
        return kCopyNotMade;
    default:
        break;
    }
    return reportFailure(outcome, *failure);
}

// The server or the connection failed: what to say, and the exit code.
Ended failureEnding(const provisioning::OperationOutcome& outcome, const Failure& failure)
{
    user_side::logFailureDetail(failure);
    if (outcome.refusedBeforeAnyChange) {
        return {kRefused, QStringLiteral("A fióknak, amellyel a program bejelentkezett, nincs joga "
                                         "a művelethez:\n%1\n%2")
                              .arg(textOf(failure), kAdministratorAdvice)};
    }
    return {kFailed, user_side::failureMessage(failure, user_side::Retry::command)};
}

// The server or the connection failed; says so and returns the exit code.
int reportFailure(const provisioning::OperationOutcome& outcome, const Failure& failure)
{
    const Ended ended = failureEnding(outcome, failure);
    say(Stream::error, ended.message);
    if (ended.code == kFailed)
        showCopyPath(outcome);
    return ended.code;
}

// The command's operation through the guard; a restore reads its file from the start each time.
provisioning::OperationOutcome runOperation(provisioning::Connection& connection, const Options& options,
                                            CommandFrontEnd& frontEnd)
{
    if (options.command != Command::restore)
        return provisioning::runRegistryOperation(connection, operationOf(options.command), frontEnd);
    InterruptibleCopy copy(user_side::copySourceAt(QFileInfo(options.restoreFile).absoluteFilePath()));
    return provisioning::runRegistryRestore(connection, copy, frontEnd);
}

// A copy made with no administrator in the environment logs in with the daily copy's account
// when its option file is there and this process may read it (SYSTEM, or an Administrator
// elevated): the daily task's login. Its values win over the other option files'.
void useCopyAccountFile(provisioning::ConnectionSettings& settings)
{
    const QString file = user_side::copy_account::optionFile();
    if (file.isEmpty() || user_side::administratorFromEnvironment())
        return;
    QFile readable(file);
    if (!readable.open(QIODevice::ReadOnly))
        return;
    say(Stream::error, QStringLiteral("Bejelentkezés a napi másolat fiókjával (zelmora_masolat): %1")
                           .arg(QDir::toNativeSeparators(file)));
    settings.extraOptionFile = QDir::toNativeSeparators(file).toStdString();
}

CopyPlace copyPlaceOf(const Options& options)
{
    if (options.copyFolder.isEmpty())
        return {user_side::copy_folder::standard()};
    return {QDir::cleanPath(QFileInfo(options.copyFolder).absoluteFilePath()), user_side::copy_folder::Owner::user};
}

namespace daily_copy = user_side::daily_copy;

// Records how a daily run ended in the status file, for the window's next start; one that
// cannot be written is said, and the run's exit code stays.
void recordDailyRun(daily_copy::Result result, const QString& copyPath = {}, const QString& failure = {})
{
    const QString file = daily_copy::statusFile();
    try {
        daily_copy::recordRun(file, QDateTime::currentDateTime(), result, copyPath, failure);
    } catch (const daily_copy::SettingsProblem& problem) {
        say(Stream::error, QStringLiteral("A napi másolat állapota nem írható (%1):\n%2")
                               .arg(QDir::toNativeSeparators(file), textOf(problem)));
    }
}

// A daily run that did not make its copy: says why, records it, and returns its exit code.
int dailyRunFailed(const Ended& ended)
{
    say(Stream::error, ended.message);
    recordDailyRun(daily_copy::Result::failed, {}, ended.message);
    return ended.code;
}

// The daily copy's run (--copy --daily): its settings, and where its copies go.
class DailyRun {
public:
    explicit DailyRun(daily_copy::Settings settings)
        : settings_(std::move(settings)), folder_(QDir::cleanPath(settings_.folderInUse()))
    {
    }

    const daily_copy::Settings& settings() const { return settings_; }

    // The default folder is made when missing; a configured one never is (it may be a network
    // share that is not mounted now), and nothing is written elsewhere instead.
    CopyPlace copyPlace() const
    {
        return {folder_,
                settings_.folder.isEmpty() ? user_side::copy_folder::Owner::program : user_side::copy_folder::Owner::user,
                QLatin1String(daily_copy::kNameStem)};
    }

    // Why the configured folder cannot take the copy; none when it can.
    std::optional<QString> folderProblem() const
    {
        if (settings_.folder.isEmpty())
            return std::nullopt;
        if (!QDir::isAbsolutePath(settings_.folder)) {
            return QStringLiteral("A napi másolat mappája nem teljes elérési út: %1\n(A beállítófájlban a mappákat "
                                  "/ vagy \\\\ válassza el.) A másolat nem készült el.")
                .arg(settings_.folder);
        }
        if (!QFileInfo(folder_).isDir()) {
            return QStringLiteral("A napi másolat mappája nincs meg: %1\nA program nem hozza létre (lehet egy "
                                  "éppen nem csatlakoztatott hálózati meghajtó is), és máshová sem ír. "
                                  "A másolat nem készült el.")
                .arg(QDir::toNativeSeparators(folder_));
        }
        return std::nullopt;
    }

    // Says how the copy ended, keeps the newest daily copies once the new one is made and
    // checked, records the run and returns its exit code. No registry database is nothing to
    // copy, not a failure: a daily job on a PC without the registry ends with 0.
    int finish(const provisioning::OperationOutcome& outcome, const std::optional<Failure>& failure) const
    {
        const QString path = QString::fromStdString(outcome.copyPath);
        switch (outcome.ending) {
        case Ending::done:
            if (outcome.copied)
                say(Stream::error, user_side::copyMadeMessage(path, *outcome.copied));
            say(Stream::output, QDir::toNativeSeparators(path));
            prune(path);
            recordDailyRun(daily_copy::Result::ok, path);
            return kDone;
        case Ending::noRegistry:
            say(Stream::error, QStringLiteral("A szerveren nincs zelmora adatbázis: nincs mit másolni, a napi "
                                              "másolat nem készült."));
            recordDailyRun(daily_copy::Result::nothing);
            return kDone;
        default:
            break;
        }
        if (terminal::interrupted())
            return dailyRunFailed({kInterrupted, kInterruptedMessage});
        switch (outcome.ending) {
        case Ending::otherSetupRunning:
            return dailyRunFailed({kOtherSetupRunning, user_side::otherSetupRunningMessage(user_side::Retry::command)});
        case Ending::copyStopped:
            return dailyRunFailed({kInterrupted, kInterruptedMessage});
        case Ending::copyFailed:
            return dailyRunFailed({kCopyNotMade, user_side::requestedCopyFailedMessage(
                                                      folder_, QString::fromStdString(outcome.copyFailure),
                                                      user_side::Retry::command)});
        default:
            break;
        }
        return dailyRunFailed(failureEnding(outcome, *failure));
    }

private:
    void prune(const QString& newest) const
    {
        const daily_copy::Pruned pruned = daily_copy::prune(folder_, settings_.keep, newest);
        for (const QString& removed : pruned.removed)
            say(Stream::error, QStringLiteral("Régebbi napi másolat törölve: %1").arg(QDir::toNativeSeparators(removed)));
        for (const QString& kept : pruned.notRemoved)
            say(Stream::error, QStringLiteral("Egy régebbi napi másolat nem törölhető: %1").arg(QDir::toNativeSeparators(kept)));
    }

    daily_copy::Settings settings_;
    QString folder_;
};

// The daily run's settings; none when it is not to run (said why), or its exit code.
std::variant<DailyRun, int> dailyRunOf()
{
    const QString file = daily_copy::settingsFile();
    try {
        DailyRun run(daily_copy::readSettings(file));
        if (!run.settings().enabled) {
            say(Stream::error, QStringLiteral("A napi másolat ki van kapcsolva (%1): a program nem készít másolatot.")
                                   .arg(QDir::toNativeSeparators(file)));
            return kDone;
        }
        if (const std::optional<QString> problem = run.folderProblem())
            return dailyRunFailed({kCopyNotMade, *problem});
        return run;
    } catch (const daily_copy::SettingsProblem& problem) {
        return dailyRunFailed({kCopyNotMade, textOf(problem) + QStringLiteral("\nA másolat nem készült el.")});
    }
}

} // namespace

int runCommand(const Options& options, provisioning::ConnectionSettings settings)
{
    std::optional<DailyRun> daily;
    if (options.daily) {
        std::variant<DailyRun, int> run = dailyRunOf();
        if (const int* code = std::get_if<int>(&run))
            return *code;
        daily.emplace(std::get<DailyRun>(std::move(run)));
    }
    // Said on standard error; a daily run records it as its failure.
    const auto end = [&daily](const Ended& ended) {
        if (daily)
            return dailyRunFailed(ended);
        say(Stream::error, ended.message);
        return ended.code;
    };
    const RegistryOperation operation = operationOf(options.command);
    CommandPassword password;
    if (operation != RegistryOperation::removal && operation != RegistryOperation::copy) {
        try {
            readPassword(options, password.text());
        } catch (const std::exception& problem) {
            say(Stream::error, textOf(problem) + QStringLiteral("\nAz adatbázis nem változott."));
            return kNoPassword;
        }
    }
    if (operation == RegistryOperation::copy)
        useCopyAccountFile(settings);
    terminal::deferInterrupts();
    provisioning::ClientConnection connection(std::move(settings));
    bool administratorTried = false;
    if (const std::optional<Ended> refused = logIn(connection, administratorTried))
        return end(*refused);
    StatementStop statementStop(connection);
    const terminal::InterruptWatch interruptWatch([&statementStop] { statementStop.interrupt(); });
    CommandFrontEnd frontEnd(options, daily ? daily->copyPlace() : copyPlaceOf(options), password.text(), statementStop);
    for (;;) {
        if (terminal::interrupted())
            return end({kInterrupted, kInterruptedMessage});
        const provisioning::OperationOutcome outcome = runOperation(connection, options, frontEnd);
        const auto administrator = user_side::administratorFromEnvironment();
        if (!outcome.refusedBeforeAnyChange || administratorTried || !administrator)
            return daily ? daily->finish(outcome, outcome.failureShown()) : reportOutcome(outcome, frontEnd);
        // Refused for the account's rights before anything changed: once more as the
        // environment's administrator, from the start.
        administratorTried = true;
        if (const std::optional<Failure> failure = logInAsEnvironmentAdministrator(connection, *administrator))
            return end({provisioning::isLoginRefused(*failure) ? kRefused : kNoServer, loginRefusedMessage(*failure)});
    }
}

int runCommandLine(int argc, char* argv[])
{
    // Must exist before arguments() and applicationFilePath() are called, since both depend on it.
    const QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    const QString program =
        terminal::commandName(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
    // Drops the program's own name, so that parseArguments sees only what the user typed. The list
    // must not be empty here.
    arguments.removeFirst();
    Options options;
    try {
        options = parseArguments(arguments);
    } catch (const UsageError& wrong) {
        say(Stream::error, textOf(wrong) + QStringLiteral("\nA használat leírása: %1 --help").arg(program));
        return kUsage;
    }
    switch (options.command) {
    case Command::help:
        // Written directly, not through say, so the help text brings its own line ends.
        terminal::write(Stream::output, helpText(program));
        return kDone;
    case Command::version:
        say(Stream::output, QStringLiteral("%1 %2").arg(program, QStringLiteral(ZELMORA_VERSION)));
        return kDone;
    default:
        break;
    }
    return runCommand(options);
}

} // namespace command_line
