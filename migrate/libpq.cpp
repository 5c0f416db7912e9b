#include "migrate/libpq.h"

#include <dlfcn.h>

#include <string>

#include "migrate/target.h"

namespace migrate {

namespace {

LibPq Load() {
  void* library = nullptr;
  for (const char* name : {"libpq.so.5", "libpq.so"})
    if ((library = dlopen(name, RTLD_NOW | RTLD_LOCAL))) break;
  if (!library) {
    const char* why = dlerror();
    throw MigrationError(std::string("PostgreSQL: the client library libpq.so.5 cannot be loaded") +
                         (why ? std::string(" (") + why + ")" : std::string()));
  }
  // Kept loaded for the rest of the process, as a linked library would be.
  auto symbol = [&](auto& function, const char* name) {
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
    if (!function) throw MigrationError(std::string("PostgreSQL: the client library has no ") + name);
  };
  LibPq pq{};
  symbol(pq.connectdb, "PQconnectdb");
  symbol(pq.connectdbParams, "PQconnectdbParams");
  symbol(pq.connectionNeedsPassword, "PQconnectionNeedsPassword");
  symbol(pq.user, "PQuser");
  symbol(pq.status, "PQstatus");
  symbol(pq.setClientEncoding, "PQsetClientEncoding");
  symbol(pq.errorMessage, "PQerrorMessage");
  symbol(pq.finish, "PQfinish");
  symbol(pq.exec, "PQexec");
  symbol(pq.resultStatus, "PQresultStatus");
  symbol(pq.resultErrorMessage, "PQresultErrorMessage");
  symbol(pq.clear, "PQclear");
  symbol(pq.getResult, "PQgetResult");
  symbol(pq.putCopyData, "PQputCopyData");
  symbol(pq.putCopyEnd, "PQputCopyEnd");
  symbol(pq.ntuples, "PQntuples");
  symbol(pq.nfields, "PQnfields");
  symbol(pq.getvalue, "PQgetvalue");
  symbol(pq.getisnull, "PQgetisnull");
  return pq;
}

}  // namespace

const LibPq& Pq() {
  static const LibPq pq = Load();  // a failed load throws and is tried again next time
  return pq;
}

}  // namespace migrate
