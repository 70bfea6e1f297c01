#pragma once

#include <string>

// What differs between the platforms in loading the client library: how one is found and opened
// here, and which files are tried (defaultClientLibraryNames). One implementation file per platform.
namespace provisioning::client_library_platform {

// Loads the named library the platform's safe way and keeps it for the rest of the process;
// null when it cannot be found or loaded.
void* open(const std::string& fileName);

// The exported symbol, or null.
void* symbol(void* library, const char* name);

void close(void* library);

} // namespace provisioning::client_library_platform
