/*
 * Writes and reads back the lines of a copy that are not SQL. commentLines cuts comments out of a
 * piece of text and strips their "-- "; readHeader and parseRowSummary work on text in that
 * stripped form. rowSummaryLine writes the full line, marker included, that parseRowSummary later
 * takes apart.
 */
#include "provisioning/copies/copy_format.h"

#include "provisioning/registry/registry_use.h"
#include "provisioning/copies/sql_lexer.h"

#include <charconv>
#include <regex>

namespace provisioning::copy_script {

std::string rowSummaryLine(const std::vector<std::pair<std::string, std::uint64_t>>& tables)
{
    std::string line = "-- Sorok:";
    for (std::size_t i = 0; i < tables.size(); ++i)
        line += (i == 0 ? " " : ", ") + quotedIdentifier(tables[i].first) + "=" + std::to_string(tables[i].second);
    return line + "\n";
}

std::optional<std::vector<CopiedTable>> parseRowSummary(std::string_view comment)
{
    constexpr std::string_view lead = "Sorok:";
    // Another comment gives nullopt, while "Sorok:" with nothing after it gives an empty list: a
    // summary of no tables.
    if (!comment.starts_with(lead))
        return std::nullopt;
    comment.remove_prefix(lead.size());
    std::vector<CopiedTable> tables;
    while (!comment.empty() && comment.front() == ' ')
        comment.remove_prefix(1);
    while (!comment.empty()) {
        if (comment.front() != '`')
            return std::nullopt;
        std::size_t end = 1;
        // Finds the closing backtick. A doubled one belongs to the name and is stepped over: in
        // "`a``b`=2" the search passes positions 2 and 3 and stops at 5.
        for (; end < comment.size(); ++end) {
            if (comment[end] == '`') {
                if (end + 1 < comment.size() && comment[end + 1] == '`')
                    ++end;
                else
                    break;
            }
        }
        if (end >= comment.size())
            return std::nullopt;
        // The token keeps its outer backticks, since unquotedName is given the name as it stands
        // in SQL.
        const std::string name = unquotedName({Token::Kind::name, comment.substr(0, end + 1), 0});
        comment.remove_prefix(end + 1);
        if (comment.empty() || comment.front() != '=')
            return std::nullopt;
        comment.remove_prefix(1);
        std::uint64_t rows = 0;
        const auto [stop, error] = std::from_chars(comment.data(), comment.data() + comment.size(), rows);
        // A missing number, or one too large for 64 bits, makes the whole summary invalid; no
        // partial list is returned.
        if (error != std::errc() || stop == comment.data())
            return std::nullopt;
        comment.remove_prefix(static_cast<std::size_t>(stop - comment.data()));
        tables.push_back({name, rows});
        // After "`berlo`=3" the rest is ", `dij`=1", so the loop goes on with the next name. Only
        // spaces or a carriage return may follow the last count.
        if (comment.starts_with(", "))
            comment.remove_prefix(2);
        else if (!comment.empty() && comment.find_first_not_of(" \r") != std::string_view::npos)
            return std::nullopt;
        else
            break;
    }
    return tables;
}

void readHeader(const std::vector<std::string>& comments, CopyContents& contents)
{
    // The greedy group runs to the last closing bracket, so a version that has brackets itself is
    // kept whole.
    static const std::regex version(R"(^A zelmora adatbázis másolata \((.*)\)\.?$)");
    static const std::regex time(R"((\d{4}-\d{2}-\d{2}[ T]\d{2}:\d{2}(:\d{2})?))");
    for (const std::string& line : comments) {
        std::smatch found;
        // The first match wins for both fields, and the line that gives the version is not
        // searched for a time.
        if (contents.serverVersion.empty() && std::regex_search(line, found, version))
            contents.serverVersion = found[1];
        else if (!contents.madeAt && std::regex_search(line, found, time))
            contents.madeAt = found[1];
    }
}


std::vector<std::string> commentLines(std::string_view text, bool fromEnd)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The last line may lack its line break; start then passes the end of the text and the
        // loop stops.
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        start = end + 1;
        if (line.starts_with("-- "))
            lines.emplace_back(line.substr(3));
        else if (!line.empty() && !fromEnd)
            break;
        else if (!line.empty())
            lines.clear();  // only the comments after the last statement count
    }
    return lines;
}

} // namespace provisioning::copy_script
