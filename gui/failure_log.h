#pragma once

#include <exception>

namespace gui {

// Writes what lies behind a failure's text (a database-layer failure's detail) to the debug
// category "zelmora.failure", which is off unless QT_LOGGING_RULES turns it on
// ("zelmora.failure.debug=true").
void logFailureDetail(const std::exception& failure);

} // namespace gui
