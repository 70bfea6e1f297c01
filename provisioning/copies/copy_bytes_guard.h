#pragma once

#include "provisioning/copies/copy_format.h"
#include "provisioning/copies/copy_source.h"

namespace provisioning::copy_script {

// Hands on the bytes of another source and refuses, as they pass, a file that cannot be a copy,
// before any more of it is read: one that does not begin as every copy of the program does
// (kCopyHeaderStart), and a line longer than any copy holds (kLongestCopyLine). So /dev/zero or
// a large file of another kind is refused within its first bytes or its first 17 MiB. A file that
// ends inside the header passes, for the checker to call it incomplete.
class CopyBytesGuard final : public CopySource {
public:
    explicit CopyBytesGuard(CopySource& source) : source_(source) {}

    void rewind() override;
    std::size_t read(char* buffer, std::size_t size) override;
    std::optional<std::uint64_t> size() override { return source_.size(); }
    void seek(std::uint64_t offset) override;
    // Unguarded: a reader of parts guards each part itself.
    std::optional<std::size_t> readAt(std::uint64_t offset, char* buffer, std::size_t size) override
    {
        return source_.readAt(offset, buffer, size);
    }

private:
    void check(std::string_view bytes);

    CopySource& source_;
    std::uint64_t offset_ = 0;  // of the next byte, from the start
    std::uint64_t line_ = 1;    // counted from the last rewind; after a seek, from there
    std::uint64_t lineLength_ = 0;
};

} // namespace provisioning::copy_script
