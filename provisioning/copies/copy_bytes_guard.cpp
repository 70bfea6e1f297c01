/*
 * Checks bytes as read() passes them on, carrying the offset and the current line's length from
 * one call to the next, so the result does not depend on how the reads are cut.
 */
#include "provisioning/copies/copy_bytes_guard.h"

#include "provisioning/connection/failure.h"
#include "provisioning/copies/copy_format.h"

#include <algorithm>

namespace provisioning::copy_script {
namespace {

constexpr std::string_view kRefusal = "A fájl nem a program másolata, ezért nem állítható vissza: ";

} // namespace

void CopyBytesGuard::rewind()
{
    source_.rewind();
    offset_ = 0;
    line_ = 1;
    lineLength_ = 0;
}

void CopyBytesGuard::seek(std::uint64_t offset)
{
    source_.seek(offset);
    offset_ = offset;
    // The length restarts because the bytes skipped are not known; line_ stays as it was.
    lineLength_ = 0;
}

std::size_t CopyBytesGuard::read(char* buffer, std::size_t size)
{
    const std::size_t got = source_.read(buffer, size);
    check(std::string_view(buffer, got));
    return got;
}

void CopyBytesGuard::check(std::string_view bytes)
{
    // A header may arrive in pieces: after a first read of 4 bytes, the next is compared from the
    // header's offset 4 on. A seek past the header skips this test.
    if (offset_ < kCopyHeaderStart.size()) {
        const std::size_t start = static_cast<std::size_t>(offset_);
        const std::size_t length = std::min(bytes.size(), kCopyHeaderStart.size() - start);
        if (bytes.substr(0, length) != kCopyHeaderStart.substr(start, length))
            throw Failure(std::string(kRefusal) + "nem úgy kezdődik, ahogy a program másolatai („"
                          + std::string(kCopyHeaderStart) + "…”).");
    }
    offset_ += bytes.size();
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t end = bytes.find('\n', at);
        lineLength_ += (end == std::string_view::npos ? bytes.size() : end) - at;
        // Tested before the line's end is looked at, so a line still unfinished in this buffer is
        // refused as soon as it is too long.
        if (lineLength_ > kLongestCopyLine)
            throw Failure(std::string(kRefusal) + "a(z) " + std::to_string(line_) + ". sora hosszabb "
                          + std::to_string(kLongestCopyLine >> 20) + " MiB-nál, a program másolatainak "
                          "egy sora sem ilyen hosszú.");
        if (end == std::string_view::npos)
            break;
        ++line_;
        lineLength_ = 0;
        at = end + 1;
    }
}

} // namespace provisioning::copy_script
