#pragma once
// A PostgreSQL server of the tests' own: initdb into a temporary folder, the server
// listening only on a Unix socket there, stopped and removed when the object dies.
// As root the server runs as "nobody" (PostgreSQL refuses root).
#include <filesystem>
#include <memory>
#include <string>

namespace migratetest {

class PostgresServer {
 public:
  // The running server, or nullptr with `whyNot` saying what is missing or failed.
  static std::unique_ptr<PostgresServer> Start(std::string& whyNot);
  PostgresServer() = default;  // not started; use Start()
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  // libpq connection settings for database `name` ("postgres" always exists).
  std::string conninfo(const std::string& name = "postgres") const;
  // Makes a new, empty database.
  void createDatabase(const std::string& name) const;

 private:
  std::string run(const std::string& command) const;  // as the server's user

  std::filesystem::path bin_, dir_;
  std::string asUser_;  // prefix that runs a command as the server's user
  bool started_ = false;
};

}  // namespace migratetest
