/*
 * Reads a copy from a file through a platform file object that is made at the first call needing
 * it and then kept. Rewinding, reading and seeking all go through file(), so they share one
 * position. The two refusals that opening can raise are worded here, and a fallback seek serves
 * sources that have none of their own.
 */
#include "provisioning/copies/copy_file_source.h"

#include "provisioning/copies/copy_file_platform.h"
#include "provisioning/connection/failure.h"

#include <algorithm>
#include <array>

namespace provisioning {
namespace copy_file {
namespace {

std::string utf8(const std::filesystem::path& path)
{
    // u8string() gives UTF-8 on every platform but in char8_t, which std::string does not take
    // directly, so the bytes are copied over.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace

void unreadable(const std::filesystem::path& path)
{
    throw Failure("A másolat fájlja nem olvasható: " + utf8(path) + ".");
}

void notRegular(const std::filesystem::path& path, const char* kind)
{
    throw Failure("A fájl nem a program másolata, ezért nem állítható vissza: " + utf8(path)
                  + " nem közönséges fájl, hanem " + kind + ".");
}

} // namespace copy_file

// A source without a seek of its own reads up to the offset.
void CopySource::seek(std::uint64_t offset)
{
    rewind();
    std::array<char, 1 << 16> skipped;
    while (offset > 0) {
        // Offset 100000 takes a read of up to 65536 bytes, then one for the rest; a short read
        // only adds a turn.
        const std::size_t got = read(skipped.data(), static_cast<std::size_t>(std::min<std::uint64_t>(offset, skipped.size())));
        // The copy ended before the offset: the position stays at its end and nothing is raised.
        if (got == 0)
            return;
        offset -= got;
    }
}

FileCopySource::FileCopySource(std::filesystem::path path) : path_(std::move(path)) {}

// Defined here and not in the header, where OpenFile is only declared: unique_ptr needs the whole
// type to delete it.
FileCopySource::~FileCopySource() = default;
FileCopySource::FileCopySource(FileCopySource&&) noexcept = default;
FileCopySource& FileCopySource::operator=(FileCopySource&&) noexcept = default;

copy_file::OpenFile& FileCopySource::file()
{
    // If opening throws, file_ stays empty and the next call tries again.
    if (!file_)
        file_ = std::make_unique<copy_file::OpenFile>(path_);
    return *file_;
}

void FileCopySource::rewind()
{
    file().seek(0);
}

std::size_t FileCopySource::read(char* buffer, std::size_t size)
{
    return file().read(buffer, size);
}

std::optional<std::uint64_t> FileCopySource::size()
{
    return file().size();
}

void FileCopySource::seek(std::uint64_t offset)
{
    file().seek(offset);
}

std::optional<std::size_t> FileCopySource::readAt(std::uint64_t offset, char* buffer, std::size_t size)
{
    return file().readAt(offset, buffer, size);
}

} // namespace provisioning
