#pragma once

#include <string>
#include <vector>

// What differs between the platforms in loading the client library: which files are tried, and
// how one is found and opened. One implementation file per platform, chosen by the build.
namespace provisioning::client_library_platform {

// The platform's client library files, in the order tried.
const std::vector<std::string>& defaultFileNames();

// Loads the named library the platform's safe way and keeps it for the rest of the process.
// Null when it cannot be found or loaded; `reason` then holds the loader's own explanation.
void* open(const std::string& fileName, std::string& reason);

// The name to log in with when the settings give none, in UTF-8: empty where the client library
// finds the process's user by itself correctly (POSIX); the Windows login name on Windows, where
// the library would read it in the ANSI code page and mangle letters like "á".
std::string loginName();

// Whether the client library reaches a server named by this host (empty: the library's default)
// over TCP rather than a Unix socket or a named pipe, as long as no protocol option is set.
bool reachesHostOverTcp(const std::string& host);

// The standard MySQL option files that exist, in the order they are read (a later one wins), as
// paths in UTF-8.
std::vector<std::string> optionFiles();

// Where nothing listens, for a connect that only has the library read an option file: a socket
// path (on Windows a named pipe on the host ".") that does not exist.
struct Nowhere {
    const char* host;
    const char* socket;
};
Nowhere nowhere();

// The exported symbol, or null.
void* symbol(void* library, const char* name);

void close(void* library);

} // namespace provisioning::client_library_platform
