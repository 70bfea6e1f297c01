#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace provisioning {

// A failure of the database layer. what() is the text shown to the user; errorNumber() is the
// client library's or server's error number when the failure came from there.
class Failure : public std::runtime_error {
public:
    explicit Failure(const std::string& text, std::optional<unsigned> errorNumber = std::nullopt)
        : std::runtime_error(text), errorNumber_(errorNumber) {}

    std::optional<unsigned> errorNumber() const { return errorNumber_; }

private:
    std::optional<unsigned> errorNumber_;
};

} // namespace provisioning
