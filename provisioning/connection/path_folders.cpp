/*
 * Splits a PATH value at its semicolons and keeps the absolute folders in their order, duplicates
 * included. An empty value gives an empty list.
 */
#include "provisioning/connection/path_folders.h"

namespace provisioning {
namespace {

bool isAbsoluteFolder(std::wstring_view folder)
{
    const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    const bool letter = !folder.empty()
        && ((folder[0] >= L'A' && folder[0] <= L'Z') || (folder[0] >= L'a' && folder[0] <= L'z'));
    // The separator after the colon is required: "C:\x" passes, while "C:bin" depends on the
    // drive's current folder and fails.
    const bool drive = letter && folder.size() >= 3 && folder[1] == L':' && separator(folder[2]);
    const bool share = folder.size() >= 3 && folder.substr(0, 2) == L"\\\\" && !separator(folder[2]);
    return drive || share;
}

} // namespace

std::vector<std::wstring> absolutePathFolders(std::wstring_view path)
{
    std::vector<std::wstring> folders;
    std::size_t start = 0;
    // The bound includes path.size(), so the piece after a last semicolon is read too; being
    // empty, it is dropped below.
    while (start <= path.size()) {
        std::size_t end = path.find(L';', start);
        if (end == std::wstring_view::npos)
            end = path.size();
        std::wstring_view folder = path.substr(start, end - start);
        start = end + 1;
        // Quotes go before the test, since a leading quote would hide the drive letter.
        if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"')
            folder = folder.substr(1, folder.size() - 2);
        if (!isAbsoluteFolder(folder))
            continue;
        std::wstring absolute(folder);
        if (absolute.back() != L'\\' && absolute.back() != L'/')
            absolute += L'\\';
        folders.push_back(std::move(absolute));
    }
    return folders;
}

} // namespace provisioning
