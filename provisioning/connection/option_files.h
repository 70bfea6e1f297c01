#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace provisioning {

class ClientLibrary;

// What the MySQL option files (my.cnf, my.ini) of this machine say about the login, as the client
// library reads them: the groups [client], the library's own ([client-server], [client-mariadb]
// for MariaDB Connector/C) and the program's group. Empty fields were not named in any file.
struct OptionFileLogin {
    std::vector<std::string> files;  // read, in this order; a later file wins
    std::string host;
    std::string socket;
    unsigned port = 0;
    std::string user;
    std::string password;

    OptionFileLogin() = default;
    OptionFileLogin(const OptionFileLogin&) = default;
    OptionFileLogin& operator=(const OptionFileLogin&) = default;
    ~OptionFileLogin();
};

// Has MariaDB Connector/C read each of the platform's standard option files that exist
// (client_library_platform::optionFiles) with MYSQL_READ_DEFAULT_FILE and MYSQL_READ_DEFAULT_GROUP,
// and collects the login's values. The library reads a file only when it connects: each read
// is a connect to an address where nothing listens (a socket path or named pipe that does not
// exist), which fails before anything is sent, and the values stay on the handle.
// Nothing read when the group is empty or the library is not Connector/C (Oracle's reads the
// files itself at the login; ClientConnection sets the option there).
// extraFile, when not empty, is read after them, as a client's --defaults-extra-file is: its
// values win.
OptionFileLogin readOptionFiles(const ClientLibrary& library, const std::string& group,
                                const std::string& extraFile = {});

// A value for an option file, in double quotes with a backslash before each backslash and
// double quote, and line breaks and tabs as \n, \r and \t, so that the readers (Connector/C's,
// the MySQL clients') give back exactly the text, spaces, '#' and ';' included.
std::string optionFileValue(std::string_view text);

// Whether a host in the option files is this machine: "localhost", 127.0.0.1 or ::1.
bool namesThisMachine(const std::string& host);

// For the failure log: the files read and the values taken from them; a password only as
// "a password", never its text.
std::string describeOptionFiles(const OptionFileLogin& login);

} // namespace provisioning
