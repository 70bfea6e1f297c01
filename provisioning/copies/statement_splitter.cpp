/*
 * Cuts a script from a byte source into statements and line comments, holding only a sliding
 * window of the input. next() skips blanks and plain block comments, applies delimiter commands,
 * and hands anything else to statement(), which copies text until the delimiter. Both look ahead
 * through fill(), which may drop consumed bytes and restart position_ at 0, so offsets and views
 * into buffer_ hold only until the next fill(). Whatever moves position_ past a line break must
 * also count it in line_, because pieces and error texts carry line numbers.
 */
#include "provisioning/copies/statement_splitter.h"

#include "provisioning/connection/failure.h"

#include <algorithm>
#include <array>

namespace provisioning::copy_script {
namespace {

constexpr std::size_t kReadBytes = 1 << 16;
constexpr std::size_t kLongestComment = 1 << 20;

// Characters where plain text may end: a quote, a comment, a line (the delimiter aside).
constexpr std::array<bool, 256> kPlainTextStops = [] {
    // Indexed through unsigned char, since a plain char may be signed and a UTF-8 byte would then
    // give a negative index.
    std::array<bool, 256> stops{};
    for (const char c : std::string_view("'\"`-#/\n"))
        stops[static_cast<unsigned char>(c)] = true;
    return stops;
}();

// Characters where the inside of any quote may end: a quote or an escape.
constexpr std::array<bool, 256> kQuoteStops = [] {
    std::array<bool, 256> stops{};
    for (const char c : std::string_view("'\"`\\"))
        stops[static_cast<unsigned char>(c)] = true;
    return stops;
}();

// The line breaks in text, found as memchr finds them.
std::uint64_t linesIn(std::string_view text)
{
    std::uint64_t lines = 0;
    for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
        ++lines;
    return lines;
}

std::string tooLarge(std::uint64_t number, std::uint64_t line)
{
    return "A fájl nem a program másolata, ezért nem állítható vissza: a(z) " + std::to_string(number)
        + ". utasítás (" + std::to_string(line) + ". sor) nagyobb 16 MiB-nál.";
}

} // namespace

ScriptReader::ScriptReader(CopySource& source, const Reading& reading) : source_(source), reading_(reading)
{
    // Room for an unread tail plus one full read, so that the small look-aheads used here do not
    // reallocate.
    buffer_.reserve(2 * kReadBytes);
}

ScriptReader::ScriptReader(CopySource& source, const Reading& reading, std::size_t largest)
    : ScriptReader(source, reading)
{
    largest_ = largest;
}

bool ScriptReader::refill(std::size_t ahead)
{
    // Only consumed bytes go; the unread tail moves to the front, which lets a token straddle two
    // reads.
    buffer_.erase(0, position_);
    position_ = 0;
    while (buffer_.size() < ahead) {
        const std::size_t had = buffer_.size();
        buffer_.resize(had + kReadBytes);
        // A short read is fine, as the loop asks again until enough bytes are there; only a read
        // of 0 counts as the end.
        const std::size_t read = source_.read(buffer_.data() + had, kReadBytes);
        buffer_.resize(had + read);
        if (read == 0)
            return false;
    }
    return true;
}

// "--" followed by a blank, a control character or the end, or "#": to the end of the line.
bool ScriptReader::lineCommentStarts()
{
    if (at(0) == '#')
        return true;
    if (at(0) != '-' || !fill(2) || at(1) != '-')
        return false;
    // Two dashes alone are not enough: in "5--1" they are operators and stay in the statement.
    return !fill(3) || endsDashes(at(2));
}

bool ScriptReader::escapes(char quote) const
{
    return backslashEscapes(quote, reading_);
}

void ScriptReader::skipBlockComment(std::string* text)
{
    position_ += 2;
    while (fill(2)) {
        if (at(0) == '*' && at(1) == '/') {
            position_ += 2;
            if (text != nullptr)
                *text += ' ';
            return;
        }
        if (at(0) == '\n')
            ++line_;
        ++position_;
    }
    position_ = buffer_.size();  // unterminated: the rest is comment
    endedInComment_ = true;
}

std::string ScriptReader::restOfLine(std::uint64_t line)
{
    std::string text;
    while (fill(1)) {
        const std::size_t end = buffer_.find('\n', position_);
        const std::size_t stop = end == std::string::npos ? buffer_.size() : end;
        text.append(buffer_, position_, stop - position_);
        position_ = stop;
        // Checked after each buffered stretch, so a line without a break cannot fill the memory.
        if (text.size() > kLongestComment)
            throw Failure(tooLarge(statements_ + 1, line));
        if (end != std::string::npos) {
            ++position_;
            ++line_;
            break;
        }
    }
    // Drops the carriage return of a CRLF line end, which would otherwise become part of a comment
    // or a delimiter.
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    return text;
}

Piece ScriptReader::next()
{
    for (;;) {
        while (fill(1) && isBlank(at(0))) {
            if (at(0) == '\n')
                ++line_;
            ++position_;
        }
        if (!fill(1))
            return {};
        const std::uint64_t line = line_;
        if (lineCommentStarts()) {
            // Skips only the mark, not the character after "--": that may be the line break, which
            // restOfLine() has to see and count.
            position_ += at(0) == '#' ? 1 : 2;
            std::string text = restOfLine(line);
            if (!text.empty() && text.front() == ' ')
                text.erase(0, 1);
            return {Piece::Kind::lineComment, std::move(text), line, 0, true};
        }
        if (fill(3) && at(0) == '/' && at(1) == '*' && at(2) != '!' && !(at(2) == 'M' && fill(4) && at(3) == '!')) {
            skipBlockComment(nullptr);
            continue;
        }
        constexpr std::string_view command = "delimiter";
        // The blank after the word is required, so a statement that merely begins with a longer
        // word is left alone.
        if (fill(command.size() + 1) && sameWord(std::string_view(buffer_).substr(position_, command.size()), command)
            && (at(command.size()) == ' ' || at(command.size()) == '\t')) {
            position_ += command.size();
            std::string rest = restOfLine(line);
            const auto first = rest.find_first_not_of(" \t");
            const auto last = rest.find_first_of(" \t", first);
            if (first == std::string::npos)
                throw Failure("A fájl nem a program másolata, ezért nem állítható vissza: a(z) " + std::to_string(line)
                              + ". sor DELIMITER parancsa nem ad meg határolót.");
            // Takes the first word only: from " ;; x", first is 1 and last is 3, which gives ";;".
            // The check above keeps the delimiter from being empty, as statement() relies on its
            // first character.
            delimiter_ = rest.substr(first, last == std::string::npos ? std::string::npos : last - first);
            continue;
        }
        return statement();
    }
}

Piece ScriptReader::statement()
{
    // Takes over the capacity given back through giveRoom(). Only statements advance the number;
    // comments and delimiter lines do not.
    Piece piece{Piece::Kind::statement, std::move(room_), line_, ++statements_, true};
    room_.clear();
    std::string& text = piece.text;
    text.clear();
    char quote = 0;
    const char delimiterStart = delimiter_[0];
    // Where plain text may end: a quote, a comment or the delimiter.
    std::array<bool, 256> stops = kPlainTextStops;
    // Line breaks need no stop in the fast pass, because linesIn() counts them over the whole
    // stretch afterwards.
    stops['\n'] = false;
    stops[static_cast<unsigned char>(delimiterStart)] = true;
    while (fill(1)) {
        if (text.size() > largest_)
            throw Failure(tooLarge(piece.number, piece.line));
        // As far as the buffer goes in one go, quotes and lines included, up to a character
        // that needs a look further or may begin a comment or the delimiter.
        const std::string_view buffered(buffer_);
        // Nothing in this pass calls fill(), so the view stays valid. The quote state outlives the
        // pass, and a quoted text may span several buffers.
        std::size_t end = position_;
        while (end < buffered.size()) {
            if (quote == 0) {
                while (end < buffered.size() && !stops[static_cast<unsigned char>(buffered[end])])
                    ++end;
                if (end == buffered.size())
                    break;
                const char c = buffered[end];
                if (c == delimiterStart || (c != '\'' && c != '"' && c != '`'))
                    break;
                quote = c;
                ++end;
                continue;
            }
            const std::size_t found = quoteOrEscape(buffered, end, quote, escapes(quote));
            // A quote in the last buffered byte may close the text or be half of a doubled one, so
            // the slower code below decides after reading on.
            if (found + 1 >= buffered.size()) {
                end = found;  // the quote goes on past the buffer, or its last byte needs the next
                break;
            }
            // In 'a''b'; the quote at 2 is followed by another, so the scan resumes at 4; the one
            // at 5 is followed by the delimiter and closes the text.
            if (buffered[found] == quote && buffered[found + 1] != quote)
                quote = 0;
            end = found + (quote == 0 ? 1 : 2);  // past the end, the escape or the doubled quote
        }
        line_ += linesIn(buffered.substr(position_, end - position_));
        if (end > position_) {
            text.append(buffer_, position_, end - position_);
            position_ = end;
            continue;
        }
        if (quote != 0) {
            // The inside of a quote in one go, up to its end or an escape.
            end = position_;
            for (; end < buffer_.size() && !kQuoteStops[static_cast<unsigned char>(buffer_[end])]; ++end)
                if (buffer_[end] == '\n')
                    ++line_;
            // Passes over the other kinds of quote, such as the apostrophe in "it's", which mean
            // nothing inside this one.
            while (end < buffer_.size() && buffer_[end] != quote && buffer_[end] != '\\') {
                if (buffer_[end] == '\n')
                    ++line_;
                ++end;
            }
            text.append(buffer_, position_, end - position_);
            position_ = end;
            if (!fill(1))
                break;
            if (at(0) == '\\' && escapes(quote)) {
                // A backslash that is the very last byte of the input is taken alone.
                const std::size_t escaped = fill(2) ? 2 : 1;
                if (escaped == 2 && at(1) == '\n')
                    ++line_;
                text.append(buffer_, position_, escaped);
                position_ += escaped;
            } else if (at(0) == quote && fill(2) && at(1) == quote) {
                text.append(2, quote);
                position_ += 2;
            } else {
                // Either the closing quote or a backslash that escapes nothing under the current
                // reading.
                text += at(0);
                quote = at(0) == quote ? 0 : quote;
                ++position_;
            }
            continue;
        }
        // Plain text in one go, up to a character that may begin a quote, a comment, the
        // delimiter or a line.
        end = position_;
        while (end < buffer_.size() && !kPlainTextStops[static_cast<unsigned char>(buffer_[end])]
               && buffer_[end] != delimiterStart)
            ++end;
        if (end > position_) {
            text.append(buffer_, position_, end - position_);
            position_ = end;
            continue;
        }
        const char c = at(0);
        // Tested before quotes and comments, so the delimiter wins over both. A partial match is
        // ordinary text: with ";;" set, a single ";" stays in the statement.
        if (c == delimiter_[0] && fill(delimiter_.size())
            && buffer_.compare(position_, delimiter_.size(), delimiter_) == 0) {
            // The delimiter is consumed but not stored. One with nothing before it still yields a
            // numbered piece with empty text.
            position_ += delimiter_.size();
            return piece;
        }
        if (c == '\'' || c == '"' || c == '`') {
            quote = c;
        } else if ((c == '-' || c == '#') && lineCommentStarts()) {
            restOfLine(line_);
            // Stands in for the line break that restOfLine() consumed and counted, keeping the
            // neighbouring words apart.
            text += '\n';
            continue;
        } else if (c == '/' && fill(3) && at(1) == '*' && at(2) != '!' && !(at(2) == 'M' && fill(4) && at(3) == '!')) {
            skipBlockComment(&text);
            continue;
        } else if (c == '\n') {
            ++line_;
        }
        // Also takes the slash of a versioned comment, whose content then passes through as code.
        // Consuming one character here guarantees progress.
        text += c;
        ++position_;
    }
    // The input ended before a delimiter; a remainder of blanks alone is reported as the end, not
    // as a cut-off statement.
    piece.terminated = false;
    if (std::all_of(text.begin(), text.end(), isBlank))
        return {};
    return piece;
}

} // namespace provisioning::copy_script
