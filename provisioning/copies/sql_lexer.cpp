/*
 * Cuts SQL text into tokens in one forward pass, choosing each token's kind from its first
 * characters and a little state. That state is the end of the versioned comment being read, its
 * flags, and where the last code token ended. The tokenize functions run a lexer over a statement
 * and keep the code tokens, and unquotedName turns one of them into a bare name. Tokens are views
 * into the text and the lexer refers to its Reading, so both must outlive their use.
 */
#include "provisioning/copies/sql_lexer.h"

#include <algorithm>
#include <cctype>

namespace provisioning::copy_script {

std::string lowered(std::string_view text)
{
    std::string lower(text);
    // std::tolower needs a value in unsigned char's range; the cast gives it that for UTF-8 bytes,
    // which are negative where char is signed.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return lower;
}

bool sameWord(std::string_view text, std::string_view word)
{
    // Lowers the text's side alone, so a word passed with a capital in it matches nothing.
    return text.size() == word.size() && std::equal(text.begin(), text.end(), word.begin(), [](char c, char w) {
               return std::tolower(static_cast<unsigned char>(c)) == static_cast<unsigned char>(w);
           });
}

bool endsDashes(char c)
{
    // Without the cast, UTF-8 bytes would compare below the space where char is signed and so
    // count as control characters.
    return static_cast<unsigned char>(c) <= ' ' || c == '\x7f';
}

bool backslashEscapes(char quote, const Reading& reading)
{
    // In a quoted name a backslash is an ordinary character: `a\` ends at its second backtick.
    return reading.backslashEscapes && (quote == '\'' || (quote == '"' && !reading.ansiQuotes));
}

std::size_t closingQuote(std::string_view s, std::size_t at, const Reading& reading)
{
    const char quote = s[at];
    const bool escapes = backslashEscapes(quote, reading);
    for (++at; at < s.size();) {
        const std::size_t found = quoteOrEscape(s, at, quote, escapes);
        if (found >= s.size())
            break;
        // Tested before the doubled quote, as an escaped quote ends nothing. A backslash as the
        // last character moves `at` past the end, which stops the loop and gives the text's
        // length. In 'it''s' the quote at 3 is doubled, so the search goes on from 5 and returns
        // 6.
        if (s[found] != quote)
            at = found + 2;  // past the escaped character
        else if (found + 1 < s.size() && s[found + 1] == quote)
            at = found + 2;
        else
            return found;
    }
    return s.size();
}

std::size_t numberEnd(std::string_view s, std::size_t at)
{
    const std::size_t n = s.size();
    const bool hex = s[at] == '0' && at + 1 < n && (s[at + 1] == 'x' || s[at + 1] == 'X');
    for (++at; at < n; ++at) {
        // A sign belongs to the number only after an exponent's e: 1e-5 is one number, while
        // 0x1e-5 ends before the minus, since e is a hexadecimal digit there.
        if ((s[at] == '+' || s[at] == '-') && (s[at - 1] == 'e' || s[at - 1] == 'E') && !hex)
            continue;
        if (!isNameCharacter(s[at]) && s[at] != '.')
            break;
    }
    return at;
}

SqlLexer::SqlLexer(std::string_view text, std::size_t from, const Reading& reading)
    : text_(text), at_(from), reading_(reading)
{
}

Token SqlLexer::make(Token::Kind kind, std::size_t start)
{
    using enum Token::Kind;
    // Reads at_ as the token's end, so the caller must have moved it first. Blanks, comments and
    // marks leave the last code token as it was.
    if (kind != blank && kind != comment && kind != versionedStart && kind != versionedEnd) {
        lastEnd_ = at_;
        lastKind_ = kind;
    }
    return {kind, text_.substr(start, at_ - start), start, conditional_, mariaDbOnly_};
}

std::optional<Token> SqlLexer::next()
{
    using enum Token::Kind;
    const std::string_view s = text_;
    const std::size_t n = s.size();
    if (at_ >= n)
        return std::nullopt;
    // An alias of at_: every step below moves the lexer itself.
    std::size_t& i = at_;
    const std::size_t start = i;
    const char c = s[i];
    const auto rest = [&] {
        i = n;
        return make(Token::Kind::unreadable, start);
    };
    Token token;
    if (versionedEnd_ != std::string_view::npos && i == versionedEnd_) {
        i += 2;
        versionedEnd_ = std::string_view::npos;
        token = make(versionedEnd, start);
        conditional_ = mariaDbOnly_ = false;
        return token;
    }
    if (isSpace(c)) {
        while (i < n && isSpace(s[i]))
            ++i;
        token = make(blank, start);
    } else if (c == '\'' || c == '"' || c == '`') {
        // closingQuote returns n for an unclosed quote, and the + 1 would then pass the end.
        i = std::min(closingQuote(s, i, reading_) + 1, n);
        token = make(c == '`' || (c == '"' && reading_.ansiQuotes) ? name : text, start);
    } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
        if (i + 2 < n && (s[i + 2] == '!' || (s[i + 2] == 'M' && i + 3 < n && s[i + 3] == '!'))) {
            // MySQL reads five digits of a version, MariaDB five or six; MySQL skips /*M!…*/.
            const bool mariaDb = s[i + 2] == 'M';
            i += mariaDb ? 4 : 3;
            const std::size_t digitsFrom = i;
            while (i < n && std::isdigit(static_cast<unsigned char>(s[i])))
                ++i;
            const std::size_t digits = i - digitsFrom;
            const std::size_t end = s.find("*/", i);
            const std::size_t nested = s.find("/*", i);
            if (versionedEnd_ != std::string_view::npos || end == std::string_view::npos
                || (nested != std::string_view::npos && nested < end)
                || !(digits == 0 || digits == 5 || (mariaDb && digits == 6)))
                return rest();
            token = make(versionedStart, start);
            versionedEnd_ = end;
            conditional_ = mariaDb || digits > 0;
            mariaDbOnly_ = mariaDb;
            return token;
        }
        const std::size_t end = s.find("*/", i + 2);
        i = end == std::string_view::npos ? n : end + 2;
        token = make(comment, start);
    } else if (c == '#' || (c == '-' && i + 1 < n && s[i + 1] == '-' && (i + 2 == n || endsDashes(s[i + 2])))) {
        // Stops before the newline, which the next call returns as a blank.
        i = std::min(s.find('\n', i), n);
        token = make(comment, start);
    } else if (c == '@') {
        while (i < n && s[i] == '@')
            ++i;
        if (i < n && (s[i] == '`' || s[i] == '\'' || s[i] == '"')) {
            i = std::min(closingQuote(s, i, reading_) + 1, n);
        } else {
            while (i < n && (isNameCharacter(s[i]) || s[i] == '.'))
                ++i;
        }
        token = make(variable, start);
    } else if (std::isdigit(static_cast<unsigned char>(c))
               || (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1]))
                   && (lastEnd_ == std::string_view::npos || lastEnd_ < i || lastKind_ == symbol))) {
        // A point starts a number only where it cannot qualify a name: "(.5" and "a .5" hold the
        // number .5, but in "a.5" the point touches the word and becomes a symbol, with 5 a number
        // after it.
        i = numberEnd(s, i);
        token = make(number, start);
    } else if (isNameCharacter(c)) {
        while (i < n && isNameCharacter(s[i]))
            ++i;
        token = make(word, start);
    } else {
        // Operators come one byte at a time, so "<=" is two symbol tokens.
        ++i;
        token = make(symbol, start);
    }
    if (versionedEnd_ != std::string_view::npos && i > versionedEnd_)
        return rest();  // a quote or a comment over the end that a skipping server sees
    return token;
}

void tokenize(std::string_view statement, std::vector<Token>& tokens, const Reading& reading)
{
    tokens.clear();
    tokenizeFrom(statement, 0, tokens, {}, reading);
}

std::size_t tokenizeFrom(std::string_view s, std::size_t from, std::vector<Token>& tokens, std::string_view stopAfter,
                         const Reading& reading)
{
    using enum Token::Kind;
    SqlLexer lexer(s, from, reading);
    while (const std::optional<Token> token = lexer.next()) {
        // An unreadable token is not skipped: it reaches the caller as the last one.
        if (token->kind == blank || token->kind == comment || token->kind == versionedStart || token->kind == versionedEnd)
            continue;
        tokens.push_back(*token);
        // The word itself is kept and the position after it returned: stopping after "values" in
        // INSERT INTO t VALUES (1) leaves four tokens and returns 20.
        if (token->kind == word && !stopAfter.empty() && !lexer.inVersionedComment() && sameWord(token->text, stopAfter))
            return lexer.position();
    }
    return s.size();
}

std::string unquotedName(const Token& token)
{
    if (token.kind != Token::Kind::name)
        return std::string(token.text);
    std::string name;
    const char quote = token.text.front();  // ` or, under ANSI_QUOTES, "
    const std::string_view inside = token.text.substr(1, token.text.size() >= 2 ? token.text.size() - 2 : 0);
    for (std::size_t i = 0; i < inside.size(); ++i) {
        name += inside[i];
        // Skips the second of a doubled pair: `a``b` becomes a`b.
        if (inside[i] == quote && i + 1 < inside.size() && inside[i + 1] == quote)
            ++i;
    }
    return name;
}

} // namespace provisioning::copy_script
