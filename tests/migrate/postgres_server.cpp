#include "tests/migrate/postgres_server.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <random>

#include "tests/support/fixtures.h"

namespace migratetest {
namespace {

constexpr int kPort = 54329;

std::filesystem::path FindServerPrograms() {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec))
    if (fs::exists(e.path() / "bin" / "initdb") && fs::exists(e.path() / "bin" / "pg_ctl")) return e.path() / "bin";
  return {};
}

}  // namespace

std::unique_ptr<PostgresServer> PostgresServer::Start(std::string& whyNot) {
  auto server = std::make_unique<PostgresServer>();
  server->bin_ = FindServerPrograms();
  if (server->bin_.empty()) {
    whyNot = "PostgreSQL server programs missing (/usr/lib/postgresql/*/bin; Debian package postgresql)";
    return nullptr;
  }
  if (geteuid() == 0) {
    if (!testsupport::HaveProgram("runuser")) {
      whyNot = "running as root without runuser; PostgreSQL refuses to run as root";
      return nullptr;
    }
    server->asUser_ = "runuser -u nobody -- ";
  }
  std::random_device rd;
  server->dir_ = std::filesystem::temp_directory_path() / ("tabulon-pg-" + std::to_string(rd()));
  std::filesystem::create_directory(server->dir_);
  if (geteuid() == 0) testsupport::RunCommand("chown nobody '" + server->dir_.string() + "'");
  const std::string data = (server->dir_ / "data").string();
  std::string out = server->run("'" + (server->bin_ / "initdb").string() + "' -D '" + data +
                                "' -U tabulon --auth=trust -E UTF8 --locale=C.UTF-8 2>&1");
  if (!std::filesystem::exists(server->dir_ / "data" / "PG_VERSION")) {
    whyNot = "initdb failed: " + out.substr(0, 500);
    return nullptr;
  }
  out = server->run("'" + (server->bin_ / "pg_ctl").string() + "' -D '" + data + "' -l '" +
                    (server->dir_ / "log").string() + "' -w -o \"-k '" + server->dir_.string() +
                    "' -c listen_addresses='' -p " + std::to_string(kPort) + " -c fsync=off\" start 2>&1");
  server->started_ = true;
  if (!std::filesystem::exists(server->dir_ / ("data/postmaster.pid"))) {
    whyNot = "the server did not start: " + out.substr(0, 500);
    return nullptr;
  }
  return server;
}

PostgresServer::~PostgresServer() {
  if (started_)
    run("'" + (bin_ / "pg_ctl").string() + "' -D '" + (dir_ / "data").string() + "' -m immediate -w stop >/dev/null 2>&1");
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string PostgresServer::run(const std::string& command) const {
  return testsupport::RunCommand(asUser_ + command).out;
}

std::string PostgresServer::conninfo(const std::string& name) const {
  return "host='" + dir_.string() + "' port=" + std::to_string(kPort) + " user=tabulon dbname='" + name + "'";
}

void PostgresServer::createDatabase(const std::string& name) const {
  PGconn* c = PQconnectdb(conninfo().c_str());
  PQclear(PQexec(c, ("CREATE DATABASE \"" + name + "\"").c_str()));
  PQfinish(c);
}

}  // namespace migratetest
