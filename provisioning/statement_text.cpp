/*
 * Joins a statement's lines into one text, ending even the last with CR LF.
 */
#include "provisioning/statement_text.h"

namespace provisioning {

std::string joinStatementLines(const StatementText& statement)
{
    std::size_t size = 0;
    // The 2 counts each line's CR LF.
    for (const auto& line : statement)
        size += line.size() + 2;
    std::string text;
    text.reserve(size);
    for (const auto& line : statement) {
        text += line;
        text += "\r\n";
    }
    return text;
}

} // namespace provisioning
