#pragma once

#include <string>
#include <vector>

namespace provisioning {

// Where and how the connection logs in. The program always starts from builtIn(); start-up may
// replace the login with an administrator's, and tests may use other settings.
struct ConnectionSettings {
    std::string host;      // empty: the local server, the client library's default way
    // Over TCP to a host given above; without one, the port when neither MYSQL_TCP_PORT nor
    // the option files name one.
    unsigned port = 3306;
    std::string user;      // empty: the client library's default for an unnamed user
    std::string password;  // empty: no password is sent
    std::string database;  // selected on opening
    // When the server does not know `database`, or keeps the account out of it, open again
    // without an initial database instead of failing.
    bool openWithoutMissingDatabase = false;
    // How long a statement waits for a lock that another connection holds (a table the
    // registry application reads, a row it changes) before the server ends it with an error,
    // set for the session on every open.
    unsigned lockWaitSeconds = 3;
    std::vector<std::string> libraryFileNames;  // tried in this order when the library is loaded
    // The program's own group in the MySQL option files, read with [client] for the local
    // server's socket, port, user and password (ClientConnection); empty: no file is read.
    std::string optionGroup;
    // An option file read after the standard ones, its values winning over theirs (a client's
    // --defaults-extra-file): the daily copy's login on Windows. Empty: none.
    std::string extraOptionFile;

    static ConnectionSettings builtIn();
};

} // namespace provisioning
