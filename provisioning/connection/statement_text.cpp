/*
 * Joins a statement's lines for sending; a statement without lines gives an empty text.
 */
#include "provisioning/connection/statement_text.h"

namespace provisioning {

std::string joinStatementLines(const StatementText& statement)
{
    std::string text;
    for (const auto& line : statement) {
        text += line;
        text += "\r\n";
    }
    return text;
}

} // namespace provisioning
