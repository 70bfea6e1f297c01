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

// How every copy the program has written begins, its first line going on with the server's
// version and ").".
constexpr std::string_view kCopyHeaderStart = "-- A zelmora adatbázis másolata (";

// The longest line a copy may hold. The writer ends each statement with a line break and puts
// each row of an INSERT on a line of its own, so its longest line is one row, one line of a
// definition or the closing "-- Sorok:" line: a line longer than the largest statement is in no
// copy that can be restored. 1 MiB more leaves room for the delimiter and a comment beside it.
constexpr std::size_t kLongestCopyLine = kLargestCopyStatement + (1u << 20);

// Reads the whole copy once and checks that every statement is one the program's own copies
// hold: their header and session settings, the database `zelmora` made and used, its tables
// dropped, made and filled with literal rows, its views, triggers, routines and events made, none
// of them naming another database; and that the copy is complete. Raises Failure naming the
// statement and its line otherwise, and for a file that cannot be read. Sends nothing anywhere.
CopyContents checkRegistryCopy(CopySource& copy);

// The copy's header and base tables with their rows from its closing "-- Sorok:" line, reading
// only its start and its end; for a copy without that line (an earlier version's), or one whose
// length is unknown, checkRegistryCopy's answer. Raises Failure as checkRegistryCopy does.
CopyContents readCopySummary(CopySource& copy);

} // namespace provisioning
