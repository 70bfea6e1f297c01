#include "provisioning/connection/client_library_platform.h"
#include "provisioning/connection/path_folders.h"

#include <windows.h>

#include <algorithm>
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

std::string narrowed(std::wstring_view wide)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length,
                        nullptr, nullptr);
    return utf8;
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

// Oracle's client is found when MySQL's bin folder is on PATH; it is loaded by its full name,
// with its own dependencies taken from that folder.
HMODULE loadFromPath(const std::wstring& name)
{
    for (const std::wstring& folder : absolutePathFolders(environmentPath())) {
        const std::wstring candidate = folder + name;
        if (GetFileAttributesW(candidate.c_str()) == INVALID_FILE_ATTRIBUTES)
            continue;
        if (HMODULE library = LoadLibraryExW(candidate.c_str(), nullptr,
                                             LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS))
            return library;
    }
    return nullptr;
}

// The loader's text for the last error, in UTF-8.
std::string lastErrorText()
{
    const DWORD error = GetLastError();
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::wstring message(text != nullptr ? text : L"", length);
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' '))
        message.pop_back();
    const std::string utf8 = narrowed(message);
    return "error " + std::to_string(error) + (utf8.empty() ? "" : ": " + utf8);
}

} // namespace

// Connector/C shipped beside the program first, then Oracle's client, then the name older
// set-ups used.
const std::vector<std::string>& defaultFileNames()
{
    static const std::vector<std::string> names = {
        "libmariadb.dll",
        "libmysql.dll",
        "libmysql41.dll",
    };
    return names;
}

// The program's own folder and the system folders first, then the absolute folders of PATH;
// never the current folder. The library is pinned: its one-time set-up is done once per process.
void* open(const std::string& fileName, std::string& reason)
{
    const std::wstring name = widened(fileName);
    HMODULE library = LoadLibraryExW(name.c_str(), nullptr, kSafeSearch);
    if (library == nullptr) {
        reason = lastErrorText();
        library = loadFromPath(name);
    }
    if (library != nullptr) {
        HMODULE pinned = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                           reinterpret_cast<LPCWSTR>(library), &pinned);
    }
    return library;
}

std::string loginName()
{
    wchar_t name[257];  // UNLEN + 1
    DWORD size = 257;
    if (!GetUserNameW(name, &size) || size == 0)
        return {};
    return narrowed(std::wstring_view(name, size - 1));
}

// MariaDB Connector/C takes a named pipe only for the host "." (or when asked by option); no host
// is TCP to localhost.
bool reachesHostOverTcp(const std::string& host)
{
    return host != ".";
}

// The order of MariaDB Connector/C for Windows: the Windows folder (as GetSystemWindowsDirectory
// and GetWindowsDirectory give it), C:\, the program's folder, then the folder in MARIADB_HOME
// (or else MYSQL_HOME); in each, my.ini before my.cnf.
std::vector<std::string> optionFiles()
{
    std::vector<std::wstring> folders;
    auto addFolder = [&folders](std::wstring folder) {
        while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/'))
            folder.pop_back();
        if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(std::move(folder));
    };
    wchar_t buffer[MAX_PATH + 1];
    if (UINT length = GetSystemWindowsDirectoryW(buffer, MAX_PATH + 1); length > 0 && length <= MAX_PATH)
        addFolder(std::wstring(buffer, length));
    if (UINT length = GetWindowsDirectoryW(buffer, MAX_PATH + 1); length > 0 && length <= MAX_PATH)
        addFolder(std::wstring(buffer, length));
    addFolder(L"C:");
    if (DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH + 1); length > 0 && length <= MAX_PATH) {
        std::wstring program(buffer, length);
        addFolder(program.substr(0, program.find_last_of(L"\\/")));
    }
    for (const wchar_t* variable : {L"MARIADB_HOME", L"MYSQL_HOME"}) {
        const DWORD size = GetEnvironmentVariableW(variable, nullptr, 0);
        if (size == 0)
            continue;
        std::wstring home(size, L'\0');
        home.resize(GetEnvironmentVariableW(variable, home.data(), size));
        addFolder(home);
        break;
    }
    std::vector<std::string> files;
    for (const std::wstring& folder : folders)
        for (const wchar_t* name : {L"\\my.ini", L"\\my.cnf"}) {
            const std::wstring file = folder + name;
            const DWORD attributes = GetFileAttributesW(file.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                files.push_back(narrowed(file));
        }
    return files;
}

Nowhere nowhere()
{
    return {".", "zelmora-setup-reads-option-files"};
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
