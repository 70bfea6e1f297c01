#include "provisioning/copies/copy_file_platform.h"

#include <windows.h>

#include <algorithm>

namespace provisioning::copy_file {
namespace {

HANDLE handleOf(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

const char* kindOf(DWORD fileType)
{
    switch (fileType) {
    case FILE_TYPE_PIPE:
        return "nevesített cső";
    case FILE_TYPE_CHAR:
        return "eszköz";
    default:
        return "különleges fájl";
    }
}

} // namespace

OpenFile::OpenFile(const std::filesystem::path& path)
    : path_(path), handle_(reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE))
{
    // A folder is named as one; CreateFileW would only refuse it.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        notRegular(path, "mappa");
    // Opening a pipe or a device does not wait (a pipe without a free instance is refused at
    // once); what was opened is told by its type.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        unreadable(path);
    try {
        if (const DWORD type = GetFileType(file); type != FILE_TYPE_DISK)
            notRegular(path, kindOf(type));
        BY_HANDLE_FILE_INFORMATION information{};
        if (!GetFileInformationByHandle(file, &information))
            unreadable(path);
        if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            notRegular(path, "mappa");
    } catch (...) {
        CloseHandle(file);
        throw;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
}

OpenFile::~OpenFile()
{
    if (handleOf(handle_) != INVALID_HANDLE_VALUE)
        CloseHandle(handleOf(handle_));
}

std::size_t OpenFile::read(char* buffer, std::size_t size)
{
    DWORD got = 0;
    const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!ReadFile(handleOf(handle_), buffer, asked, &got, nullptr))
        unreadable(path_);
    return got;
}

std::size_t OpenFile::readAt(std::uint64_t offset, char* buffer, std::size_t size)
{
    // A handle opened for reads in turn reads at the offset given and moves its position there.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!ReadFile(handleOf(handle_), buffer, asked, &got, &at)) {
        if (GetLastError() == ERROR_HANDLE_EOF)
            return 0;
        unreadable(path_);
    }
    return got;
}

void OpenFile::seek(std::uint64_t offset)
{
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(handleOf(handle_), to, nullptr, FILE_BEGIN))
        unreadable(path_);
}

std::uint64_t OpenFile::size()
{
    LARGE_INTEGER bytes{};
    if (!GetFileSizeEx(handleOf(handle_), &bytes))
        unreadable(path_);
    return static_cast<std::uint64_t>(bytes.QuadPart);
}

} // namespace provisioning::copy_file
