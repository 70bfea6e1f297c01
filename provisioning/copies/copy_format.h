#pragma once

// The lines of a copy's file that are not SQL, written by the writer and read by the check and
// the list of copies in one place: the header, the closing line and the rows' summary.
#include "provisioning/copies/copy_source.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace provisioning {

// How every copy the program has written begins, its first line going on with the server's
// version and ").".
constexpr std::string_view kCopyHeaderStart = "-- A zelmora adatbázis másolata (";

// The longest line a copy may hold. The writer ends each statement with a line break and puts
// each row of an INSERT on a line of its own, so its longest line is one row, one line of a
// definition or the closing "-- Sorok:" line: a line longer than the largest statement is in no
// copy that can be restored. 1 MiB more leaves room for the delimiter and a comment beside it.
constexpr std::size_t kLongestCopyLine = kLargestCopyStatement + (1u << 20);

namespace copy_script {

// The comment that ends every complete copy, before its rows' summary.
inline constexpr std::string_view kCompleteLine = "A másolat teljes.";

// The last line of a complete copy, "-- Sorok: `berlo`=3, `dij`=1" with its line break: each
// table's rows in the order written.
std::string rowSummaryLine(const std::vector<std::pair<std::string, std::uint64_t>>& tables);
// The "-- Sorok: `t`=1, …" comment's tables (the text after "-- "), or none when it is not one.
std::optional<std::vector<CopiedTable>> parseRowSummary(std::string_view comment);

// What the header comments say: the server's version and when the copy was made.
void readHeader(const std::vector<std::string>& comments, CopyContents& contents);

// The line comments that open (or, fromEnd, close) a piece of the file, without their "-- ":
// from the first "-- " line for as long as the lines are comments.
std::vector<std::string> commentLines(std::string_view text, bool fromEnd);

} // namespace copy_script
} // namespace provisioning
