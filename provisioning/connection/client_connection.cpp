#include "provisioning/connection/client_connection.h"

#include "provisioning/connection/client_library.h"
#include "provisioning/connection/client_library_platform.h"
#include "provisioning/connection/failure.h"
#include "provisioning/connection/secret.h"

#include <errmsg.h>
#include <mysqld_error.h>

#include <charconv>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

namespace provisioning {
namespace {

// Our literals are UTF-8; declaring it in the handshake keeps the accented letters intact in
// the latin2 columns whatever the library's default is.
constexpr const char* kCharacterSet = "utf8mb4";

const char* orNull(const std::string& value)
{
    return value.empty() ? nullptr : value.c_str();
}

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// MYSQL_TCP_PORT as the client library reads it; 0 when unset or not a port number.
unsigned portFromEnvironment()
{
    const std::string text = environment("MYSQL_TCP_PORT");
    unsigned port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    return error == std::errc() && end == text.data() + text.size() && port < 65536 ? port : 0;
}

bool isLostConnection(unsigned errorNumber)
{
    return errorNumber == CR_SERVER_GONE_ERROR || errorNumber == CR_SERVER_LOST
        || errorNumber == 2055 /* CR_SERVER_LOST_EXTENDED */;
}

} // namespace

// Over TCP a password must not cross the wire as it is. MariaDB Connector/C (3.3, the library of
// Debian 12 and of the Windows build) asked for TLS with MYSQL_OPT_SSL_ENFORCE goes on without
// it when the server offers none, and its caching_sha2_password and sha256_password plugins then
// send the password as typed, taking the connection for encrypted; only a required certificate
// check makes the library stop before the login. Hence up to two attempts:
//   1. TLS with the server's certificate checked (the system's trusted certificates). A server
//      without TLS, or with a certificate that is not trusted, is refused before the login.
//   2. After that refusal, by what the server's greeting offered: TLS without the certificate
//      check, or no TLS with only the plugins that never send the password itself.
// Oracle's libraries need none of this: their default (SSL_MODE_PREFERRED) takes TLS when the
// server offers it and, by their documentation, counts a connection as encrypted only when it
// is; their option numbers differ from MariaDB's, so no option is set there. A Unix socket or a
// named pipe is local to the machine: the plugins send the password over it as over TLS, and no
// option is set.
enum class LoginProtection : int {
    asTheLibraryChooses,
    checkedTls,
    uncheckedTls,
    noTls,
};

namespace {

// The plugins that, on a connection without TLS, send a scramble, a signature or the password
// encrypted with the server's RSA key, never the password itself (unlike mysql_clear_password
// and dialog). MariaDB Connector/C matches a plugin's name as a part of this text.
constexpr const char* kPluginsWithoutPasswordOnTheWire =
    "mysql_native_password,caching_sha2_password,sha256_password,client_ed25519,parsec";

LoginProtection firstLoginProtection(const ClientLibrary& library, const std::string& host)
{
    if (library.getInfo == nullptr || !client_library_platform::reachesHostOverTcp(host))
        return LoginProtection::asTheLibraryChooses;
    return LoginProtection::checkedTls;
}

// Sets the options of the protection on a fresh handle; false when the library refuses one.
bool protectLogin(const ClientLibrary& library, MYSQL* handle, LoginProtection protection)
{
    const my_bool on = 1;
    switch (protection) {
    case LoginProtection::asTheLibraryChooses:
        return true;
    case LoginProtection::checkedTls:
        return library.options(handle, MYSQL_OPT_SSL_ENFORCE, &on) == 0
            && library.options(handle, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on) == 0;
    case LoginProtection::uncheckedTls:
        // The certificate goes unchecked: the server is this machine's own, and MySQL and
        // MariaDB make a self-signed one at their first start that no system trusts. What TLS
        // gives here is that the password does not cross the wire as it is. (Only a server
        // swapped for one without TLS between the two attempts would get it as typed, and
        // whoever can swap this machine's server can as well answer with a key of its own.)
        return library.options(handle, MYSQL_OPT_SSL_ENFORCE, &on) == 0;
    case LoginProtection::noTls:
        return library.options(handle, MARIADB_OPT_RESTRICTED_AUTH,
                               kPluginsWithoutPasswordOnTheWire) == 0;
    }
    return false;
}

// The next attempt after a checked-TLS attempt was refused by the library, by what the server's
// greeting offered (its capability flags stay readable on the handle after the refusal).
std::optional<LoginProtection> protectionAfterRefusal(const ClientLibrary& library, MYSQL* handle,
                                                      LoginProtection tried, unsigned errorNumber)
{
    if (tried != LoginProtection::checkedTls || errorNumber != CR_SSL_CONNECTION_ERROR)
        return std::nullopt;
    unsigned long capabilities = 0;
    if (library.getInfo(handle, MARIADB_CONNECTION_SERVER_CAPABILITIES, &capabilities) == 0
        && (capabilities & CLIENT_SSL) != 0)
        return LoginProtection::uncheckedTls;
    return LoginProtection::noTls;
}

std::string describe(LoginProtection protection)
{
    switch (protection) {
    case LoginProtection::asTheLibraryChooses:
        return "the library's own transport and settings";
    case LoginProtection::checkedTls:
        return "TCP, TLS with the server's certificate checked";
    case LoginProtection::uncheckedTls:
        return "TCP, TLS, the certificate not checked";
    case LoginProtection::noTls:
        return "TCP without TLS (the server offers none), no plugin that sends the password";
    }
    return {};
}

} // namespace

std::string clientErrorText(std::string_view message)
{
    auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == '\x7f'; };
    while (!message.empty() && isBlank(message.front()))
        message.remove_prefix(1);
    while (!message.empty() && isBlank(message.back()))
        message.remove_suffix(1);
    if (message.empty())
        return "Can not connect to SQL server";
    return "SQL Error: " + std::string(message);
}

OtherMachineInOptionFiles::OtherMachineInOptionFiles(const std::string& host, std::string detail)
    : Failure("A MySQL beállítófájljai (my.cnf, my.ini) másik gépet neveznek meg szerverként: \u201e"
                  + host
                  + "\u201d. A program csak ennek a gépnek a szerverét készíti elő, ezért oda nem "
                    "kapcsolódik. Vegye ki a \u201ehost\u201d sort a [client] és a [zelmora-setup] "
                    "csoportból, vagy írja oda: localhost.",
              std::nullopt, std::move(detail))
{
}

ClientConnection::ClientConnection(ConnectionSettings settings) : settings_(std::move(settings)) {}

ClientConnection::~ClientConnection()
{
    close();
    wipe(settings_.password);
}

void ClientConnection::adopt(MYSQL* handle)
{
    handle_ = handle;
    const std::lock_guard lock(sessionMutex_);
    wipe(session_.login.password);
    session_ = {};
    if (handle != nullptr)
        session_ = {settings_, library_, library_->threadId(handle)};
}

void ClientConnection::cancelStatement()
{
    std::unique_lock lock(sessionMutex_);
    if (session_.id == 0)
        return;
    ConnectionSettings login = session_.login;
    const unsigned long id = session_.id;
    ClientConnection other(std::move(login));
    other.library_ = session_.library;
    lock.unlock();
    other.settings_.database.clear();
    if (other.library_->threadInit != nullptr)
        other.library_->threadInit();
    other.execute({"KILL QUERY " + std::to_string(id)});
}

std::unique_ptr<Connection> ClientConnection::anotherSession()
{
    auto other = std::make_unique<ClientConnection>(settings_);
    other->library_ = library_;
    return other;
}

void ClientConnection::logInAs(std::string user, std::string password)
{
    std::swap(settings_.user, user);
    std::swap(settings_.password, password);  // the login before, from here on
    try {
        MYSQL* const handle = logIn();
        close();
        adopt(handle);
    } catch (...) {
        std::swap(settings_.user, user);
        std::swap(settings_.password, password);
        wipe(password);
        throw;
    }
    wipe(password);
}

std::string ClientConnection::userFromOptionFiles() const
{
    return settings_.user.empty() ? fromFiles_.user : std::string();
}

void ClientConnection::open()
{
    if (!isOpen())
        adopt(logIn());
}

MYSQL* ClientConnection::logIn()
{
    if (!library_)
        library_ = ClientLibrary::load(settings_.libraryFileNames);
    fromFiles_ = readOptionFiles(*library_, settings_.optionGroup, settings_.extraOptionFile);
    if (settings_.host.empty() && !namesThisMachine(fromFiles_.host))
        throw OtherMachineInOptionFiles(fromFiles_.host, describeOptionFiles(fromFiles_));
    try {
        return connect(settings_.database);
    } catch (const Failure& failure) {
        // An anonymous or limited account may be kept out of `test`; no statement needs it.
        const auto number = failure.errorNumber();
        if (!settings_.openWithoutMissingDatabase
            || (number != ER_BAD_DB_ERROR && number != ER_DBACCESS_DENIED_ERROR))
            throw;
    }
    return connect({});
}

ClientConnection::Target ClientConnection::target() const
{
    Target target{settings_.host, {}, settings_.port, settings_.user, &settings_.password, {}};
    // Oracle's libraries read the files themselves during the login (readOptionFiles reads
    // none for them); the host is given so that one named there is never followed.
    const bool libraryReadsFiles = !settings_.optionGroup.empty() && library_->getInfo == nullptr;
    if (libraryReadsFiles)
        target.notes = library_->fileName() + " reads the option files itself (groups [client], ["
            + settings_.optionGroup + "])\n";
    else if (!settings_.optionGroup.empty())
        target.notes = describeOptionFiles(fromFiles_) + "\n";
    if (target.host.empty()) {
        target.host = libraryReadsFiles ? "localhost" : fromFiles_.host;
        target.socket = environment("MYSQL_UNIX_PORT");
        if (target.socket.empty())
            target.socket = fromFiles_.socket;
        else if (!fromFiles_.socket.empty())
            target.notes += "MYSQL_UNIX_PORT wins over the files' socket: " + target.socket + "\n";
        if (const unsigned port = portFromEnvironment(); port != 0) {
            target.port = port;
            if (fromFiles_.port != 0)
                target.notes += "MYSQL_TCP_PORT wins over the files' port: " + std::to_string(port) + "\n";
        } else if (fromFiles_.port != 0 || libraryReadsFiles) {
            target.port = fromFiles_.port;  // 0 lets Oracle's library take the files' port
        }
    }
    if (target.user.empty()) {
        target.user = fromFiles_.user.empty() ? client_library_platform::loginName() : fromFiles_.user;
        if (settings_.password.empty())
            target.password = &fromFiles_.password;
    }
    return target;
}

MYSQL* ClientConnection::connect(const std::string& database)
{
    return connect(database, firstLoginProtection(*library_, target().host), {});
}

MYSQL* ClientConnection::connect(const std::string& database, LoginProtection protection,
                                 std::string attempts)
{
    const Target to = target();
    MYSQL* handle = library_->init(nullptr);
    if (handle == nullptr)
        throw Failure(clientErrorText({}));
    // Oracle's library reads the file named with MYSQL_READ_DEFAULT_FILE instead of the standard
    // ones: for the daily copy's login that file alone.
    if (!settings_.optionGroup.empty() && library_->getInfo == nullptr
        && (library_->options(handle, MYSQL_READ_DEFAULT_GROUP, settings_.optionGroup.c_str()) != 0
            || (!settings_.extraOptionFile.empty()
                && library_->options(handle, MYSQL_READ_DEFAULT_FILE, settings_.extraOptionFile.c_str()) != 0))) {
        library_->close(handle);
        throw Failure(clientErrorText({}));
    }
    // Sent by the library right after every connect, re-opens included; not a statement of the
    // operations, whose texts stay as they are.
    const std::string lockWait = "SET SESSION lock_wait_timeout = " + std::to_string(settings_.lockWaitSeconds)
        + ", SESSION innodb_lock_wait_timeout = " + std::to_string(settings_.lockWaitSeconds);
    if (library_->options(handle, MYSQL_SET_CHARSET_NAME, kCharacterSet) != 0
        || library_->options(handle, MYSQL_INIT_COMMAND, lockWait.c_str()) != 0
        || !protectLogin(*library_, handle, protection)
        || library_->realConnect(handle, orNull(to.host), orNull(to.user), orNull(*to.password),
                                 orNull(database), to.port, orNull(to.socket), 0) == nullptr) {
        const unsigned number = library_->errorNumber(handle);
        std::string text = clientErrorText(library_->errorText(handle));
        const auto next = protectionAfterRefusal(*library_, handle, protection, number);
        library_->close(handle);
        attempts += library_->fileName() + ", " + describe(protection) + ": " + text + "\n";
        if (next)
            return connect(database, *next, std::move(attempts));
        attempts.pop_back();
        throw Failure(text, number, to.notes + attempts);
    }
    return handle;
}

void ClientConnection::close()
{
    if (handle_ != nullptr) {
        MYSQL* const handle = handle_;
        adopt(nullptr);
        library_->close(handle);
    }
}

void ClientConnection::raiseClientError()
{
    const unsigned number = library_->errorNumber(handle_);
    Failure failure(clientErrorText(library_->errorText(handle_)), number);
    if (isLostConnection(number))
        close();
    throw failure;
}

void ClientConnection::execute(const StatementText& statement)
{
    send(statement);
    readResults(nullptr);
}

std::vector<ResultRow> ClientConnection::query(const StatementText& statement)
{
    send(statement);
    std::vector<ResultRow> rows;
    readResults(&rows);
    return rows;
}

void ClientConnection::forEachRow(const StatementText& statement,
                                  const std::function<void(RowView)>& onRow)
{
    send(statement);
    using Result = std::unique_ptr<MYSQL_RES, decltype(library_->freeResult)>;
    Result result{library_->useResult(handle_), library_->freeResult};
    if (!result) {
        if (library_->errorNumber(handle_) != 0)
            raiseClientError();
        readResults(nullptr);
        return;
    }
    const unsigned fields = library_->numFields(result.get());
    std::vector<std::optional<std::string_view>> values(fields);
    while (MYSQL_ROW row = library_->fetchRow(result.get())) {
        const unsigned long* lengths = library_->fetchLengths(result.get());
        for (unsigned i = 0; i < fields; ++i)
            values[i] = row[i] == nullptr ? std::nullopt
                                          : std::optional<std::string_view>(std::in_place, row[i], lengths[i]);
        onRow(values);
    }
    // The end of the rows, or a connection lost on the way; the result goes before the handle.
    if (const unsigned number = library_->errorNumber(handle_); number != 0) {
        const Failure failure(clientErrorText(library_->errorText(handle_)), number);
        result.reset();
        if (isLostConnection(number))
            close();
        throw failure;
    }
    result.reset();
    readResults(nullptr);
}

void ClientConnection::send(const StatementText& statement)
{
    open();
    if (library_->threadInit != nullptr)
        library_->threadInit();
    const std::string text = joinStatementLines(statement);
    if (library_->realQuery(handle_, text.data(), text.size()) != 0)
        raiseClientError();
}

void ClientConnection::collectRows(MYSQL_RES* result, std::vector<ResultRow>& rows) const
{
    const unsigned fields = library_->numFields(result);
    while (MYSQL_ROW row = library_->fetchRow(result)) {
        const unsigned long* lengths = library_->fetchLengths(result);
        ResultRow& values = rows.emplace_back();
        for (unsigned i = 0; i < fields; ++i) {
            if (row[i] == nullptr)
                values.emplace_back();
            else
                values.emplace_back(std::in_place, row[i], lengths[i]);
        }
    }
}

// Every result is read to its end, so the next statement never meets "Commands out of sync".
void ClientConnection::readResults(std::vector<ResultRow>* firstRows)
{
    for (;;) {
        using Result = std::unique_ptr<MYSQL_RES, decltype(library_->freeResult)>;
        if (Result result{library_->storeResult(handle_), library_->freeResult}) {
            if (firstRows != nullptr)
                collectRows(result.get(), *firstRows);
            firstRows = nullptr;
        } else if (library_->errorNumber(handle_) != 0) {
            raiseClientError();
        }
        const int next = library_->nextResult(handle_);
        if (next < 0)
            return;
        if (next > 0)
            raiseClientError();
    }
}

std::string ClientConnection::serverVersion()
{
    open();
    const char* info = library_->serverInfo(handle_);
    return info != nullptr ? info : "";
}

std::string ClientConnection::escapeString(std::string_view text)
{
    open();
    std::string escaped(2 * text.size() + 1, '\0');
    unsigned long length =
        library_->realEscapeString(handle_, escaped.data(), text.data(), text.size());
    // Oracle's library refuses this under NO_BACKSLASH_ESCAPES and offers the quote-aware form.
    if (length == static_cast<unsigned long>(-1) && library_->realEscapeStringQuote != nullptr)
        length = library_->realEscapeStringQuote(handle_, escaped.data(), text.data(),
                                                 text.size(), '\'');
    if (length == static_cast<unsigned long>(-1))
        throw Failure("SQL Error: the client library could not escape a text for this connection");
    escaped.resize(length);
    return escaped;
}

} // namespace provisioning
