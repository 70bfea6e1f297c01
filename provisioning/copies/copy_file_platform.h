#pragma once

#include <cstdint>
#include <filesystem>

// What differs between the platforms in reading a copy's file: opening it without waiting and
// telling a regular file from any other kind, and the reads. One implementation file per
// platform, chosen by the build; the texts are copy_file_source.cpp's.
namespace provisioning::copy_file {

// A regular file open for reading.
class OpenFile {
public:
    // Opens the file without waiting for anything (a named pipe's writer, a device) and raises
    // Failure when it cannot be opened (unreadable()) or is not a regular file (notRegular()).
    explicit OpenFile(const std::filesystem::path& path);
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    // Up to size bytes; 0 only at the end. Raises unreadable() on an error.
    std::size_t read(char* buffer, std::size_t size);
    // Reading goes on at offset bytes from the start.
    void seek(std::uint64_t offset);
    // Up to size bytes from offset on, 0 only at the end, from any thread; where read() goes on
    // afterwards is undefined until the next seek().
    std::size_t readAt(std::uint64_t offset, char* buffer, std::size_t size);
    std::uint64_t size();

private:
    std::filesystem::path path_;
    std::intptr_t handle_;
};

// "A másolat fájlja nem olvasható: PATH."
[[noreturn]] void unreadable(const std::filesystem::path& path);
// The refusal of a file that is not a regular one; kind says what it is, in Hungarian ("mappa").
[[noreturn]] void notRegular(const std::filesystem::path& path, const char* kind);

} // namespace provisioning::copy_file
