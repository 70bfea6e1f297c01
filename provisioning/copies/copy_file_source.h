#pragma once

#include "provisioning/copies/copy_source.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace provisioning {

namespace copy_file {
class OpenFile;
}

// A copy in a file; the path may hold any letter (ő, ű) on Linux and Windows alike. Only a
// regular file is read (a link to one is followed): a folder, a named pipe, a device or a socket
// is refused at once with its kind named, and opening never waits for a writer or a device.
// Opened once, at the first call, so that a file that cannot be read is refused where the copy
// is checked, like one that is not a copy; rewinding goes back in the same open file.
class FileCopySource final : public CopySource {
public:
    explicit FileCopySource(std::filesystem::path path);
    ~FileCopySource() override;
    FileCopySource(FileCopySource&&) noexcept;
    FileCopySource& operator=(FileCopySource&&) noexcept;

    void rewind() override;
    std::size_t read(char* buffer, std::size_t size) override;
    std::optional<std::uint64_t> size() override;
    void seek(std::uint64_t offset) override;
    std::optional<std::size_t> readAt(std::uint64_t offset, char* buffer, std::size_t size) override;

private:
    copy_file::OpenFile& file();

    std::filesystem::path path_;
    std::unique_ptr<copy_file::OpenFile> file_;
};

} // namespace provisioning
