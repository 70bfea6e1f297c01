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

bool ClientLibrary::resolveAll()
{
    resolve(handle_, "mysql_real_escape_string_quote", realEscapeStringQuote);
    return resolve(handle_, "mysql_server_init", serverInit)
        && resolve(handle_, "mysql_init", init)
        && resolve(handle_, "mysql_options", options)
        && resolve(handle_, "mysql_real_connect", realConnect)
        && resolve(handle_, "mysql_real_query", realQuery)
        && resolve(handle_, "mysql_store_result", storeResult)
        && resolve(handle_, "mysql_free_result", freeResult)
        && resolve(handle_, "mysql_next_result", nextResult)
        && resolve(handle_, "mysql_errno", errorNumber)
        && resolve(handle_, "mysql_error", errorText)
        && resolve(handle_, "mysql_get_server_info", serverInfo)
        && resolve(handle_, "mysql_real_escape_string", realEscapeString)
        && resolve(handle_, "mysql_close", close);
}

std::shared_ptr<const ClientLibrary> ClientLibrary::load(const std::vector<std::string>& fileNames)
{
    for (const auto& name : fileNames) {
        auto library = std::make_shared<ClientLibrary>(LoadKey{});
        library->handle_ = client_library_platform::open(name);
        if (library->handle_ == nullptr || !library->resolveAll())
            continue;
        if (library->serverInit(0, nullptr, nullptr) != 0)
            continue;
        library->fileName_ = name;
        return library;
    }
    throw Failure("No dynamic library from the list " + joined(fileNames) + " found");
}

ClientLibrary::~ClientLibrary()
{
    if (handle_ != nullptr)
        client_library_platform::close(handle_);
}

} // namespace provisioning
