#pragma once

// The one lexer of SQL text: the copy's writer reads the server's definitions with it, and the
// check reads a copy's statements with it, both as the server reads them.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace provisioning::copy_script {

// How the server reads the text of a statement, as the session's sql_mode decides it: whether a
// backslash escapes the next character in a string, and whether "…" quotes a name (ANSI_QUOTES)
// rather than a string. The splitter, the tokens and the check all read under one Reading, the
// one the server is in at that statement.
struct Reading {
    bool backslashEscapes = true;
    bool ansiQuotes = false;

    bool operator==(const Reading&) const = default;
};

// A token of SQL text as the server reads it under a Reading. Blanks, comments and the marks that
// open and close a versioned comment ("/*!40100", "/*M!100000", "*/") are tokens too, so that the
// tokens of a text put together give it back byte for byte; what a versioned comment holds counts
// as code. `unreadable` is the rest of the text where servers could read it otherwise than the
// tokens do: a versioned comment that a server skips up to a "*/" that the tokens place inside a
// quote or a comment, a comment inside one, or a version number the vendors read differently.
struct Token {
    enum class Kind { blank, comment, versionedStart, versionedEnd, word, name, text, number, variable, symbol, unreadable };
    Kind kind = Kind::symbol;
    std::string_view text;  // as written: a name with its backticks, a text with its quotes
    std::size_t offset = 0;
    bool conditional = false;  // inside /*!NNNNN … */ or /*M!… */: not run by every server
    bool mariaDbOnly = false;  // inside /*M!… */, which MySQL skips
};

// The one lexer of SQL text, for the copy's writer and its check alike: quotes with the escapes
// and doubled quotes the reading has, "-- " and "#" and /* */ comments, versioned comments.
class SqlLexer {
public:
    SqlLexer(std::string_view text, std::size_t from, const Reading& reading);
    // The next token, or none at the text's end (also after an unreadable token).
    std::optional<Token> next();
    // Where the next token starts.
    std::size_t position() const { return at_; }
    // Whether the lexer is inside a versioned comment.
    bool inVersionedComment() const { return versionedEnd_ != std::string_view::npos; }

private:
    Token make(Token::Kind kind, std::size_t start);

    std::string_view text_;
    std::size_t at_;
    const Reading& reading_;
    // The "*/" that ends the versioned comment the lexer is in: where a server that skips the
    // comment goes on, so no quote or comment may reach past it.
    std::size_t versionedEnd_ = std::string_view::npos;
    bool conditional_ = false;
    bool mariaDbOnly_ = false;
    // The last token that was not a blank, comment or mark, for a number such as ".5".
    std::size_t lastEnd_ = std::string_view::npos;
    Token::Kind lastKind_ = Token::Kind::blank;
};

// Where the quoted text whose opening quote is at `at` ends: its closing quote (backslash escapes
// where the reading has them, doubled quotes), or the text's length when the text ends first.
std::size_t closingQuote(std::string_view text, std::size_t at, const Reading& reading);
// Inside a quote: where the first `quote` or, when escapes, backslash at or after `from` is, or
// the text's length.
inline std::size_t quoteOrEscape(std::string_view text, std::size_t from, char quote, bool escapes)
{
    const char escape = escapes ? '\\' : quote;
    // Eight bytes at a time: the high bit of each byte of `found` that is the quote or the escape.
    constexpr std::uint64_t ones = 0x0101010101010101, lows = 0x7f7f7f7f7f7f7f7f;
    const auto matching = [&](std::uint64_t word, char c) {
        const std::uint64_t differ = word ^ (ones * static_cast<unsigned char>(c));
        return ~(((differ & lows) + lows) | differ | lows);
    };
    for (; from + 8 <= text.size(); from += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + from, 8);
        if (const std::uint64_t found = matching(word, quote) | matching(word, escape); found != 0)
            return from + static_cast<std::size_t>(std::endian::native == std::endian::little ? std::countr_zero(found)
                                                                                            : std::countl_zero(found)) / 8;
    }
    while (from < text.size() && text[from] != quote && text[from] != escape)
        ++from;
    return from;
}
// Where the number that starts at `at` (a digit, or a point before one) ends: digits, letters
// of hexadecimal and exponents, points.
std::size_t numberEnd(std::string_view text, std::size_t at);
// Whether a backslash escapes the next character inside this quote under the reading.
bool backslashEscapes(char quote, const Reading& reading);
// Whether "--" followed by c begins a comment to the server: a blank or a control character.
bool endsDashes(char c);

// The code tokens of a statement (no blanks, comments or versioned comments' marks) into
// tokens, which keeps its room from one statement to the next.
void tokenize(std::string_view statement, std::vector<Token>& tokens, const Reading& reading = {});
// Adds the code tokens from offset `from` on; with stopAfter, stops after the first word token
// outside a versioned comment that is it (in any case). Returns where it stopped: the statement's
// length at its end.
std::size_t tokenizeFrom(std::string_view statement, std::size_t from, std::vector<Token>& tokens,
                         std::string_view stopAfter, const Reading& reading = {});

// The name of a word or quoted name token (`…`, or "…" under ANSI_QUOTES), its quotes removed
// and doubled ones made single.
std::string unquotedName(const Token& token);

// The characters of SQL text the lexer and the splitter share.
// A byte up to the space, as the client skips it between statements.
inline bool isBlank(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}
// A blank between tokens as the server skips it; any other control character is a token of its
// own to the server.
inline bool isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}
// Of a bare name or word (bytes of UTF-8 letters too).
inline bool isNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$'
        || static_cast<unsigned char>(c) >= 0x80;
}
// ASCII letters in lower case; SQL's words and names compare so.
std::string lowered(std::string_view text);
// Whether text is the word (given in lower case), in any case.
bool sameWord(std::string_view text, std::string_view word);

} // namespace provisioning::copy_script
