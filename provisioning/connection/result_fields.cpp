/*
 * Turns the text fields of a result row into values for the callers, with SQL NULL refused for
 * numbers and read as "" for text.
 */
#include "provisioning/connection/result_fields.h"

#include "provisioning/connection/failure.h"

#include <charconv>

namespace provisioning {

std::uint64_t unsignedField(const std::optional<std::string>& field)
{
    std::uint64_t value = 0;
    const char* end = field ? field->data() + field->size() : nullptr;
    if (!field || std::from_chars(field->data(), end, value).ptr != end)
        throw Failure("SQL Error: unexpected answer from the server: " + field.value_or("NULL"));
    return value;
}

std::string textField(const ResultRow& row, std::size_t index)
{
    // at() throws std::out_of_range, not Failure, when the row is shorter.
    return row.at(index).value_or("");
}

} // namespace provisioning
