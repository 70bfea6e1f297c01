#pragma once

#include <mysql.h>

#include <memory>
#include <string>
#include <vector>

namespace provisioning {

// The MySQL C client library, loaded at run time (client_library_platform). Only
// mysql_init(NULL) and accessor functions are used, since the MYSQL struct's layout differs
// between MariaDB's and Oracle's libraries; the one exception, the options that MariaDB
// Connector/C read from the option files (option_files.cpp), is read only where getInfo shows
// that the library is Connector/C, whose header this program is built with.
class ClientLibrary {
public:
    // Loads the first file of the list that provides every function below; raises Failure
    // "No dynamic library from the list ... found" when none does, with each file's reason as
    // its detail.
    static std::shared_ptr<const ClientLibrary> load(const std::vector<std::string>& fileNames);

    struct LoadKey {
        explicit LoadKey() = default;
    };
    explicit ClientLibrary(LoadKey) {}
    ~ClientLibrary();
    ClientLibrary(const ClientLibrary&) = delete;
    ClientLibrary& operator=(const ClientLibrary&) = delete;

    const std::string& fileName() const { return fileName_; }

    decltype(&::mysql_server_init) serverInit = nullptr;
    decltype(&::mysql_init) init = nullptr;
    decltype(&::mysql_options) options = nullptr;
    decltype(&::mysql_real_connect) realConnect = nullptr;
    decltype(&::mysql_real_query) realQuery = nullptr;
    decltype(&::mysql_store_result) storeResult = nullptr;
    decltype(&::mysql_use_result) useResult = nullptr;
    decltype(&::mysql_free_result) freeResult = nullptr;
    decltype(&::mysql_num_fields) numFields = nullptr;
    decltype(&::mysql_fetch_row) fetchRow = nullptr;
    decltype(&::mysql_fetch_lengths) fetchLengths = nullptr;
    decltype(&::mysql_next_result) nextResult = nullptr;
    decltype(&::mysql_errno) errorNumber = nullptr;
    decltype(&::mysql_error) errorText = nullptr;
    decltype(&::mysql_get_server_info) serverInfo = nullptr;
    decltype(&::mysql_real_escape_string) realEscapeString = nullptr;
    decltype(&::mysql_close) close = nullptr;
    decltype(&::mysql_thread_id) threadId = nullptr;
    // Oracle's libraries only (5.7.6 and later); may stay null.
    using EscapeQuoteFunction = unsigned long (*)(MYSQL*, char*, const char*, unsigned long, char);
    EscapeQuoteFunction realEscapeStringQuote = nullptr;
    // Sets up the library's per-thread state in a thread other than the one that loaded it
    // (Oracle's libraries need it; MariaDB's does nothing). May stay null.
    decltype(&::mysql_thread_init) threadInit = nullptr;
    // MariaDB Connector/C only; may stay null. Its presence also tells that mysql_options takes
    // MariaDB's option numbers (MYSQL_OPT_SSL_ENFORCE, MARIADB_OPT_RESTRICTED_AUTH), which
    // Oracle's libraries number differently.
    decltype(&::mariadb_get_infov) getInfo = nullptr;

private:
    std::string resolveAll();

    void* handle_ = nullptr;
    std::string fileName_;
};

} // namespace provisioning
