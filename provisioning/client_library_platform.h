#pragma once

#include <string>
#include <vector>

// What differs between the platforms in loading the client library: which files are tried, and
// how one is found and opened. One implementation file per platform.
namespace provisioning::client_library_platform {

// The client library's file names, in the order they are tried.
const std::vector<std::string>& fileNames();

// Loads the named library the platform's safe way and keeps it for the rest of the process;
// null when it cannot be found or loaded.
void* open(const std::string& fileName);

// The exported symbol, or null.
void* symbol(void* library, const char* name);

void close(void* library);

} // namespace provisioning::client_library_platform
