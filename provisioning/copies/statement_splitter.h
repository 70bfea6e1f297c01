#pragma once

#include "provisioning/copies/copy_source.h"
#include "provisioning/copies/sql_lexer.h"

#include <cstdint>
#include <string>

namespace provisioning::copy_script {

// A statement of the script as the standard client would send it (without its delimiter), or a
// line comment ("-- …", "# …") between statements.
struct Piece {
    enum class Kind { statement, lineComment, end };
    Kind kind = Kind::end;
    std::string text;          // a comment's text after "--" or "#", without the line break
    std::uint64_t line = 0;    // where it starts, from 1
    std::uint64_t number = 0;  // a statement's number in the script, from 1
    bool terminated = true;    // false for text that the file's end cut off before its delimiter
};

// Splits a script into statements the way the mysql/mariadb client does: quotes ('…', "…",
// `…`) with backslash escapes and doubled quotes, "-- " and "#" and /* */ comments, versioned
// comments /*!NNNNN … */ kept as code, and DELIMITER lines. Streams: holds one statement at a
// time, and raises Failure for one over kLargestCopyStatement. Quotes are read under `reading`,
// which the checker changes as the copy's session settings go by.
class ScriptReader {
public:
    ScriptReader(CopySource& source, const Reading& reading);
    // With the largest statement to read (one over it raises Failure).
    ScriptReader(CopySource& source, const Reading& reading, std::size_t largest);
    Piece next();
    // A piece's text that is no longer needed: its room holds the next statement's.
    void giveRoom(std::string text) { room_ = std::move(text); }
    // The delimiter that statements end with from here on (DELIMITER lines change it).
    const std::string& delimiter() const { return delimiter_; }
    // Whether the text ended inside a /* */ comment.
    bool endedInComment() const { return endedInComment_; }

private:
    // Whether `ahead` bytes from the position are in the buffer, reading more when they are not.
    bool fill(std::size_t ahead) { return buffer_.size() - position_ >= ahead || refill(ahead); }
    bool refill(std::size_t ahead);
    char at(std::size_t ahead) const { return buffer_[position_ + ahead]; }
    bool lineCommentStarts();
    bool escapes(char quote) const;
    void skipBlockComment(std::string* text);
    std::string restOfLine(std::uint64_t line);
    Piece statement();

    CopySource& source_;
    const Reading& reading_;
    std::string buffer_;
    std::size_t position_ = 0;
    std::uint64_t line_ = 1;
    std::uint64_t statements_ = 0;
    std::string delimiter_ = ";";
    std::size_t largest_ = kLargestCopyStatement;
    std::string room_;
    bool endedInComment_ = false;
};

} // namespace provisioning::copy_script
