// Opening the engine a connection string names.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "data/connection_string.h"
#include "data/dbase_engine.h"
#include "data/engine.h"
#include "data/engine_errors.h"
#include "data/jet_engine.h"
#include "text/cp1251.h"
#include "text/letter_case.h"
#include "text/trim.h"

namespace data {
namespace {

namespace fs = std::filesystem;

fs::path PathOf(const text::AnsiString& ansi) { return fs::path(text::Cp1251ToUtf8(ansi)); }

bool IsTrue(const std::optional<text::AnsiString>& value) {
  return value && (text::SameText(*value, "True") || *value == "-1" || *value == "1");
}

// The workgroup file is only a name to our engine: when it is missing and the string
// asks for it to be made, an empty placeholder is left where the provider would make
// one, if the folder lets us; the open goes on either way.
void PrepareWorkgroupFile(const ConnectionString& properties) {
  const auto file = properties.Get("Jet OLEDB:System database");
  if (!file || file->empty() || !IsTrue(properties.Get("Jet OLEDB:Create System Database"))) return;
  const fs::path path = PathOf(*file);
  std::error_code ec;
  if (fs::exists(path, ec)) return;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
}

std::unique_ptr<Engine> OpenJet(const ConnectionString& properties) {
  const auto source = properties.Get("Data Source");
  if (!source || source->empty())
    throw EDatabaseError("Не указан файл базы данных (Data Source)");
  PrepareWorkgroupFile(properties);
  jet::Database::OpenOptions options;
  options.password = text::Cp1251ToUtf16(properties.Get("Jet OLEDB:Database Password").value_or(""));
  const auto mode = properties.Get("Mode");
  options.readOnly = mode && text::UpperCase(*mode).find("WRITE") == std::string::npos &&
                     text::UpperCase(*mode).find("READ") != std::string::npos;
  const fs::path path = PathOf(*source);
  std::error_code ec;
  if (!fs::exists(path, ec))
    throw EDatabaseError("Не найден файл базы данных \"" + path.string() + "\"");
  if (fs::is_directory(path, ec))
    throw EDatabaseError("\"" + path.string() + "\" — папка, а не файл базы данных");
  auto database = WithDatabaseErrors([&] { return jet::Database::Open(path, options); });
  return std::make_unique<JetEngine>(std::move(database));
}

std::unique_ptr<Engine> OpenDbase(const ConnectionString& properties) {
  const auto source = properties.Get("Data Source");
  if (!source || source->empty()) throw EDatabaseError("dBASE: не указана папка (Data Source)");
  const fs::path folder = PathOf(*source);
  std::error_code ec;
  if (!fs::is_directory(folder, ec))
    throw EDatabaseError("dBASE: папка \"" + folder.string() + "\" не найдена");
  return std::make_unique<DbaseEngine>(folder);
}

std::unique_ptr<Engine> OpenParsed(const ConnectionString& properties) {
  const auto provider = properties.Get("Provider");
  if (!provider) throw EDatabaseError("В строке подключения не указан поставщик (Provider)");
  // Either provider opens either format, as the ACE provider does; the engine reads the
  // format from the file.
  if (!text::SameText(*provider, kJetProvider) && !text::SameText(*provider, kAceProvider))
    throw EDatabaseError("Поставщик \"" + text::Cp1251ToUtf8(*provider) + "\" не поддерживается");
  const auto extended = properties.Get("Extended Properties");
  if (extended && text::UpperCase(*extended).find("DBASE") != std::string::npos) return OpenDbase(properties);
  if (extended && !text::Trim(*extended).empty())
    throw EDatabaseError("Расширенные свойства \"" + text::Cp1251ToUtf8(*extended) + "\" не поддерживаются");
  return OpenJet(properties);
}

}  // namespace

Engine::~Engine() = default;

std::unique_ptr<Engine> OpenEngine(std::string_view connectionString) {
  std::optional<ConnectionString> properties;
  try {
    properties = ConnectionString::Parse(connectionString);
    return OpenParsed(*properties);
  } catch (const text::Exception& e) {
    // No message may show the password, even one an engine repeated.
    std::string message = e.what();
    const auto password = properties ? properties->Get("Jet OLEDB:Database Password") : std::nullopt;
    if (password && !password->empty()) {
      const std::string utf8 = text::Cp1251ToUtf8(*password);
      for (std::size_t at; (at = message.find(utf8)) != std::string::npos;) message.replace(at, utf8.size(), "***");
    }
    throw EDatabaseError(message);
  }
}

}  // namespace data
