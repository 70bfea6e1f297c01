#include "provisioning/client_library.h"

#include "provisioning/client_library_platform.h"
#include "provisioning/failure.h"

namespace provisioning {
namespace {

template <typename Function>
bool resolve(void* handle, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(client_library_platform::symbol(handle, name));
    return function != nullptr;
}

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const auto& name : names) {
        if (!text.empty())
            text += ", ";
        text += name;
    }
    return text;
}

} // namespace

// Empty when every function is there, otherwise the first one missing.
std::string ClientLibrary::resolveAll()
{
    resolve(handle_, "mysql_real_escape_string_quote", realEscapeStringQuote);
    const std::pair<const char*, bool> required[] = {
        {"mysql_server_init", resolve(handle_, "mysql_server_init", serverInit)},
        {"mysql_init", resolve(handle_, "mysql_init", init)},
        {"mysql_options", resolve(handle_, "mysql_options", options)},
        {"mysql_real_connect", resolve(handle_, "mysql_real_connect", realConnect)},
        {"mysql_real_query", resolve(handle_, "mysql_real_query", realQuery)},
        {"mysql_store_result", resolve(handle_, "mysql_store_result", storeResult)},
        {"mysql_free_result", resolve(handle_, "mysql_free_result", freeResult)},
        {"mysql_next_result", resolve(handle_, "mysql_next_result", nextResult)},
        {"mysql_errno", resolve(handle_, "mysql_errno", errorNumber)},
        {"mysql_error", resolve(handle_, "mysql_error", errorText)},
        {"mysql_get_server_info", resolve(handle_, "mysql_get_server_info", serverInfo)},
        {"mysql_real_escape_string", resolve(handle_, "mysql_real_escape_string", realEscapeString)},
        {"mysql_close", resolve(handle_, "mysql_close", close)},
    };
    for (const auto& [name, found] : required)
        if (!found)
            return name;
    return {};
}

std::shared_ptr<const ClientLibrary> ClientLibrary::load(const std::vector<std::string>& fileNames)
{
    std::string reasons;
    for (const auto& name : fileNames) {
        // A fresh object per candidate keeps pointers into a rejected library from reaching the
        // next one.
        auto library = std::make_shared<ClientLibrary>(LoadKey{});
        std::string reason;
        library->handle_ = client_library_platform::open(name, reason);
        // The handle decides, not the reason: on Windows a load that succeeds through PATH leaves
        // the first attempt's error text there.
        if (library->handle_ != nullptr) {
            if (const std::string missing = library->resolveAll(); !missing.empty())
                reason = "lacks " + missing;
            else if (library->serverInit(0, nullptr, nullptr) != 0)
                reason = "mysql_server_init failed";
            else {
                library->fileName_ = name;
                return library;
            }
        }
        reasons += (reasons.empty() ? "" : "\n") + name + ": " + reason;
    }
    throw Failure("No dynamic library from the list " + joined(fileNames) + " found", std::nullopt,
                  reasons);
}

ClientLibrary::~ClientLibrary()
{
    // Null when the open failed.
    if (handle_ != nullptr)
        client_library_platform::close(handle_);
}

} // namespace provisioning
