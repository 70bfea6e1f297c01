#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace provisioning {

// The bytes of a registry copy (an SQL script written by writeRegistryCopy), read in order from
// the start. FileCopySource (copy_file_source.h) is one over a file. The restore calls rewind()
// and read() on a thread of its own (never two calls at a time, and never while another thread
// uses the source): an implementation must not need the thread that made it, as a Qt object
// with signals would.
class CopySource {
public:
    virtual ~CopySource() = default;

    // Reading starts again at the first byte.
    virtual void rewind() = 0;
    // Up to size bytes into buffer; 0 only at the end. Raises Failure (in Hungarian) when the
    // file cannot be read.
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
    // The whole length in bytes when it is known without reading, as a file's is.
    virtual std::optional<std::uint64_t> size() { return std::nullopt; }
    // Reading goes on at the byte at offset (at most size()); by default read up to there.
    virtual void seek(std::uint64_t offset);
    // Up to size bytes from offset on, 0 only at the end; any number of calls at a time, never
    // beside read(), which goes on from an undefined place until the next rewind() or seek().
    // None where the source reads only in order: then the check reads it on one thread.
    virtual std::optional<std::size_t> readAt([[maybe_unused]] std::uint64_t offset, [[maybe_unused]] char* buffer,
                                              [[maybe_unused]] std::size_t size)
    {
        return std::nullopt;
    }
};

// A base table of a copy and the rows the copy holds for it.
struct CopiedTable {
    std::string name;
    std::uint64_t rows = 0;

    bool operator==(const CopiedTable&) const = default;
};

// What a registry copy holds, by name, in the order it was written.
struct CopyContents {
    std::string serverVersion;          // of the server that made it, from the header; "" if none
    std::optional<std::string> madeAt;  // "2026-12-16 12:00[:00]" when the header gives it
    std::vector<CopiedTable> tables;
    std::vector<std::string> views;
    std::vector<std::string> triggers;
    std::vector<std::string> routines;  // functions and procedures
    std::vector<std::string> events;
    // Whether the rows were taken from the copy's closing "-- Sorok:" line rather than counted.
    bool rowsFromSummary = false;

    std::uint64_t rowsInAll() const;
};

// The largest statement a copy may hold; the program's own write at most about 512 KB.
constexpr std::size_t kLargestCopyStatement = 16u << 20;

} // namespace provisioning
