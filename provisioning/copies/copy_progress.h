#pragma once

#include <cstdint>
#include <string>

namespace provisioning {

// How far a copy, or a restore, has got: the table at hand, its rows so far, and all rows so far.
struct CopyProgress {
    std::string table;
    std::uint64_t tableRows = 0;
    std::uint64_t rowsInAll = 0;
};

} // namespace provisioning
