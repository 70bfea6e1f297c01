#pragma once

#include "provisioning/copies/copy_source.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

// A copy held in a string, handed out in small reads so that every piece of the reading code
// meets a statement split across reads; counts the bytes it hands out.
class TextCopySource : public provisioning::CopySource {
public:
    explicit TextCopySource(std::string text, std::size_t largestRead = 777)
        : text_(std::move(text)), largestRead_(largestRead) {}

    void rewind() override { position_ = 0; }
    std::size_t read(char* buffer, std::size_t size) override
    {
        const std::size_t n = std::min({size, largestRead_, text_.size() - position_});
        std::memcpy(buffer, text_.data() + position_, n);
        position_ += n;
        handedOut += n;
        return n;
    }
    std::optional<std::uint64_t> size() override { return text_.size(); }
    void seek(std::uint64_t offset) override { position_ = std::min<std::size_t>(offset, text_.size()); }
    std::optional<std::size_t> readAt(std::uint64_t offset, char* buffer, std::size_t size) override
    {
        const std::size_t from = std::min<std::size_t>(offset, text_.size());
        const std::size_t n = std::min({size, largestRead_, text_.size() - from});
        std::memcpy(buffer, text_.data() + from, n);
        handedOut += n;  // counted from several threads only where the check reads in parts
        return n;
    }

    std::atomic<std::uint64_t> handedOut = 0;

private:
    std::string text_;
    std::size_t largestRead_;
    std::size_t position_ = 0;
};
