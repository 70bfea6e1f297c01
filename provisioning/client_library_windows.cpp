#include "provisioning/client_library_platform.h"
#include "provisioning/connection_settings.h"

#include <windows.h>

#include <string_view>

namespace provisioning::client_library_platform {
namespace {

constexpr DWORD kSafeSearch = LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;

std::wstring widened(const std::string& utf8)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                           nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

std::wstring environmentPath()
{
    const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (size == 0)
        return {};
    std::wstring path(size, L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), size));
    return path;
}

// "C:\..." or "\\server\share\...": a relative entry would make the current folder a place
// where a planted DLL is loaded from.
bool isAbsoluteFolder(std::wstring_view folder)
{
    const bool drive = folder.size() >= 3 && folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/');
    const bool share = folder.size() >= 3 && folder.substr(0, 2) == L"\\\\";
    return drive || share;
}

// Oracle's client is found when MySQL's bin folder is on PATH; it is loaded by its full name,
// with its own dependencies taken from that folder.
HMODULE loadFromPath(const std::wstring& name)
{
    const std::wstring path = environmentPath();
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(L';', start);
        if (end == std::wstring::npos)
            end = path.size();
        std::wstring folder = path.substr(start, end - start);
        start = end + 1;
        if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"')
            folder = folder.substr(1, folder.size() - 2);
        if (!isAbsoluteFolder(folder))
            continue;
        if (folder.back() != L'\\' && folder.back() != L'/')
            folder += L'\\';
        const std::wstring candidate = folder + name;
        if (GetFileAttributesW(candidate.c_str()) == INVALID_FILE_ATTRIBUTES)
            continue;
        if (HMODULE library = LoadLibraryExW(candidate.c_str(), nullptr,
                                             LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS))
            return library;
    }
    return nullptr;
}

} // namespace

} // namespace provisioning::client_library_platform

namespace provisioning {

// Connector/C shipped beside the program first, then Oracle's client, then the name older
// set-ups used.
const std::vector<std::string>& defaultClientLibraryNames()
{
    static const std::vector<std::string> names = {
        "libmariadb.dll",
        "libmysql.dll",
        "libmysql41.dll",
    };
    return names;
}

} // namespace provisioning

namespace provisioning::client_library_platform {

// The program's own folder and the system folders first, then the absolute folders of PATH;
// never the current folder. The library is pinned: its one-time set-up is done once per process.
void* open(const std::string& fileName)
{
    const std::wstring name = widened(fileName);
    HMODULE library = LoadLibraryExW(name.c_str(), nullptr, kSafeSearch);
    if (library == nullptr)
        library = loadFromPath(name);
    if (library != nullptr) {
        HMODULE pinned = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                           reinterpret_cast<LPCWSTR>(library), &pinned);
    }
    return library;
}

void* symbol(void* library, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void close(void* library)
{
    FreeLibrary(static_cast<HMODULE>(library));
}

} // namespace provisioning::client_library_platform
