#include "provisioning/connection/option_files.h"

#include "provisioning/connection/client_library.h"
#include "provisioning/connection/client_library_platform.h"
#include "provisioning/connection/secret.h"

namespace provisioning {
namespace {

// Where the reading connect goes (client_library_platform::nowhere()), or this machine's port 1
// where a file's protocol option asks for TCP. The host is given, so a host named in a file is
// read but never used here.
constexpr unsigned kNowherePort = 1;

void take(std::string& value, const char* fromFile)
{
    if (fromFile != nullptr && *fromFile != '\0') {
        wipe(value);
        value = fromFile;
    }
}

// One file read into a fresh handle. The values stay on the handle after the failed connect
// because of CLIENT_REMEMBER_OPTIONS; they are read from MariaDB Connector/C's options, whose
// layout is the one of its header (mysql_get_optionv of 3.3 gives no host, user or socket).
void readFile(const ClientLibrary& library, const std::string& file, const std::string& group,
              OptionFileLogin& login)
{
    MYSQL* handle = library.init(nullptr);
    if (handle == nullptr)
        return;
    const client_library_platform::Nowhere nowhere = client_library_platform::nowhere();
    if (library.options(handle, MYSQL_READ_DEFAULT_FILE, file.c_str()) == 0
        && library.options(handle, MYSQL_READ_DEFAULT_GROUP, group.c_str()) == 0
        && library.realConnect(handle, nowhere.host, "", "", nullptr, kNowherePort, nowhere.socket,
                               CLIENT_REMEMBER_OPTIONS)
            == nullptr) {
        const st_mysql_options& read = handle->options;
        take(login.host, read.host);
        take(login.socket, read.unix_socket);
        take(login.user, read.user);
        take(login.password, read.password);
        if (read.port != 0)
            login.port = read.port;
        login.files.push_back(file);
    }
    library.close(handle);
}

} // namespace

OptionFileLogin::~OptionFileLogin()
{
    wipe(password);
}

OptionFileLogin readOptionFiles(const ClientLibrary& library, const std::string& group, const std::string& extraFile)
{
    OptionFileLogin login;
    if (group.empty() || library.getInfo == nullptr)
        return login;
    for (const std::string& file : client_library_platform::optionFiles())
        readFile(library, file, group, login);
    if (!extraFile.empty())
        readFile(library, extraFile, group, login);
    return login;
}

std::string optionFileValue(std::string_view text)
{
    std::string value = "\"";
    for (const char c : text) {
        switch (c) {
        case '\\':
        case '"':
            value += '\\';
            value += c;
            break;
        case '\n':
            value += "\\n";
            break;
        case '\r':
            value += "\\r";
            break;
        case '\t':
            value += "\\t";
            break;
        default:
            value += c;
        }
    }
    return value + '"';
}

bool namesThisMachine(const std::string& host)
{
    return host.empty() || host == "localhost" || host == "127.0.0.1" || host == "::1" || host == ".";
}

std::string describeOptionFiles(const OptionFileLogin& login)
{
    std::string text = "option files read:";
    for (const auto& file : login.files)
        text += " " + file + (&file == &login.files.back() ? "" : ",");
    if (login.files.empty())
        text += " none";
    std::string values;
    auto add = [&values](const std::string& name, const std::string& value) {
        if (!value.empty())
            values += (values.empty() ? " " : ", ") + name + " " + value;
    };
    add("host", login.host);
    add("socket", login.socket);
    add("port", login.port != 0 ? std::to_string(login.port) : std::string());
    add("user", login.user);
    add("password", login.password.empty() ? std::string() : std::string("(given, not shown)"));
    return text + "\nfrom them:" + (values.empty() ? std::string(" nothing") : values);
}

} // namespace provisioning
