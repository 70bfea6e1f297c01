#include "provisioning/connection/client_library.h"

#include "provisioning/connection/client_library_platform.h"
#include "provisioning/connection/failure.h"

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
    resolve(handle_, "mariadb_get_infov", getInfo);
    resolve(handle_, "mysql_thread_init", threadInit);
    std::string missing;
    auto need = [&](const char* name, auto& function) {
        if (!resolve(handle_, name, function) && missing.empty())
            missing = name;
    };
    need("mysql_server_init", serverInit);
    need("mysql_init", init);
    need("mysql_options", options);
    need("mysql_real_connect", realConnect);
    need("mysql_real_query", realQuery);
    need("mysql_store_result", storeResult);
    need("mysql_use_result", useResult);
    need("mysql_free_result", freeResult);
    need("mysql_num_fields", numFields);
    need("mysql_fetch_row", fetchRow);
    need("mysql_fetch_lengths", fetchLengths);
    need("mysql_next_result", nextResult);
    need("mysql_errno", errorNumber);
    need("mysql_error", errorText);
    need("mysql_get_server_info", serverInfo);
    need("mysql_real_escape_string", realEscapeString);
    need("mysql_close", close);
    need("mysql_thread_id", threadId);
    return missing;
}

std::shared_ptr<const ClientLibrary> ClientLibrary::load(const std::vector<std::string>& fileNames)
{
    std::string reasons;
    for (const auto& name : fileNames) {
        auto library = std::make_shared<ClientLibrary>(LoadKey{});
        std::string reason;
        library->handle_ = client_library_platform::open(name, reason);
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
    if (handle_ != nullptr)
        client_library_platform::close(handle_);
}

} // namespace provisioning
