#pragma once

#include "provisioning/connection/connection.h"

#include <cstdint>
#include <optional>
#include <string>

namespace provisioning {

// A result field that holds an unsigned number (a count, an id); raises Failure for NULL or any
// other text, which no server of ours sends there.
std::uint64_t unsignedField(const std::optional<std::string>& field);

// The row's field at index as text, "" for SQL NULL.
std::string textField(const ResultRow& row, std::size_t index);

} // namespace provisioning
