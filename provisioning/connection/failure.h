#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace provisioning {

// A failure of the database layer. what() is the text shown to the user; errorNumber() is the
// client library's or server's error number when the failure came from there; detail() is what
// lies behind the text, for a debug log (e.g. each library file's reason for not loading).
class Failure : public std::runtime_error {
public:
    explicit Failure(const std::string& text, std::optional<unsigned> errorNumber = std::nullopt,
                     std::string detail = {})
        : std::runtime_error(text), errorNumber_(errorNumber), detail_(std::move(detail)) {}

    std::optional<unsigned> errorNumber() const { return errorNumber_; }
    const std::string& detail() const { return detail_; }

private:
    std::optional<unsigned> errorNumber_;
    std::string detail_;
};

// The user stopped a long operation (raised by its progress report, e.g. from "Mégse"); the
// operation undoes what it began and passes this on.
class OperationStopped : public std::exception {
public:
    const char* what() const noexcept override { return "A műveletet a felhasználó leállította."; }
};

} // namespace provisioning
