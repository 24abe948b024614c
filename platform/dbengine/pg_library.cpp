/*
 * Binds libpq at run time: LoadLibrary opens the shared library, looks up each function into a
 * local table and publishes that table only when it is complete. Pq() then hands the table out, so
 * calls elsewhere read Pq().PQexec(...) and go through a pointer. LoadLibrary has to succeed
 * before anything is called through Pq(). A failed attempt leaves no trace except the reason, so a
 * later call tries again from the start.
 */
#include "platform/dbengine/pg_library.h"

#include <dlfcn.h>

namespace dbengine::pg {
namespace {

// The library Debian's libpq5 package installs.
constexpr char kLibraryName[] = "libpq.so.5";

// All pointers are null until LoadLibrary has succeeded.
Library library;
bool loaded = false;

// The type of the field passed in sets the type of the cast, so each pointer gets the signature
// that libpq-fe.h declares.
template <class Function>
bool Find(void* handle, Function& function, const char* name, std::string& why) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (!function) why = std::string(kLibraryName) + " has no function " + name + ".";
    return function != nullptr;
}

}  // namespace

bool LoadLibrary(std::string& why) {
    if (loaded) return true;
    void* handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror may return null, and a std::string cannot be built from that.
        const char* error = dlerror();
        why =
            std::string(kLibraryName) + " cannot be loaded: " + (error ? error : "not found") + ".";
        return false;
    }
    Library found{};
    // The chain stops at the first function not found, so `why` names that one.
    const bool complete = Find(handle, found.PQcancel, "PQcancel", why) &&
                          Find(handle, found.PQclear, "PQclear", why) &&
                          Find(handle, found.PQcmdTuples, "PQcmdTuples", why) &&
                          Find(handle, found.PQconnectdbParams, "PQconnectdbParams", why) &&
                          Find(handle, found.PQdescribePrepared, "PQdescribePrepared", why) &&
                          Find(handle, found.PQerrorMessage, "PQerrorMessage", why) &&
                          Find(handle, found.PQexec, "PQexec", why) &&
                          Find(handle, found.PQexecParams, "PQexecParams", why) &&
                          Find(handle, found.PQfinish, "PQfinish", why) &&
                          Find(handle, found.PQfmod, "PQfmod", why) &&
                          Find(handle, found.PQfname, "PQfname", why) &&
                          Find(handle, found.PQfreeCancel, "PQfreeCancel", why) &&
                          Find(handle, found.PQfreemem, "PQfreemem", why) &&
                          Find(handle, found.PQftype, "PQftype", why) &&
                          Find(handle, found.PQgetCancel, "PQgetCancel", why) &&
                          Find(handle, found.PQgetCopyData, "PQgetCopyData", why) &&
                          Find(handle, found.PQgetResult, "PQgetResult", why) &&
                          Find(handle, found.PQgetisnull, "PQgetisnull", why) &&
                          Find(handle, found.PQgetvalue, "PQgetvalue", why) &&
                          Find(handle, found.PQnfields, "PQnfields", why) &&
                          Find(handle, found.PQntuples, "PQntuples", why) &&
                          Find(handle, found.PQprepare, "PQprepare", why) &&
                          Find(handle, found.PQputCopyData, "PQputCopyData", why) &&
                          Find(handle, found.PQputCopyEnd, "PQputCopyEnd", why) &&
                          Find(handle, found.PQresultErrorField, "PQresultErrorField", why) &&
                          Find(handle, found.PQresultStatus, "PQresultStatus", why) &&
                          Find(handle, found.PQsendQuery, "PQsendQuery", why) &&
                          Find(handle, found.PQsendQueryParams, "PQsendQueryParams", why) &&
                          Find(handle, found.PQsetNoticeProcessor, "PQsetNoticeProcessor", why) &&
                          Find(handle, found.PQsetSingleRowMode, "PQsetSingleRowMode", why) &&
                          Find(handle, found.PQstatus, "PQstatus", why);
    if (!complete) {
        // The pointers found so far die with the handle; they are only in `found`, which is
        // dropped.
        dlclose(handle);
        return false;
    }
    // The handle is not kept: the library stays open until the process ends, as these pointers
    // need.
    library = found;
    loaded = true;
    return true;
}

const Library& Pq() {
    return library;
}

}  // namespace dbengine::pg
