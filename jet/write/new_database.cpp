// New databases: the header and the system objects Access's own empty files hold (see
// ARCHITECTURE.md for what is written and what is left to Access).
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "jet/byte_io.h"
#include "jet/crypt/cryptoapi_rc4.h"
#include "jet/crypt/database_cipher.h"
#include "jet/crypt/encryption_info.h"
#include "jet/error.h"
#include "jet/header.h"
#include "jet/format/data_page.h"
#include "jet/write/row_values.h"
#include "jet/write/session_internal.h"
#include "jet/write/workgroup_sids.h"

namespace jet::write {

namespace {

constexpr std::int32_t kDatabaseObject = 0x10000000;  // MSysDb
// A complex-type template in MSysObjects: a system table Access keeps out of sight.
constexpr std::int32_t kComplexTemplateFlags = std::int32_t(0x80030000u);

NewColumn Col(std::u16string name, ColumnType type, int chars = 255) {
  NewColumn c;
  c.name = std::move(name);
  c.type = type;
  c.textChars = chars;
  return c;
}

NewTable CatalogTable() {
  return NewTable{u"MSysObjects",
                  {Col(u"Id", ColumnType::Long), Col(u"ParentId", ColumnType::Long), Col(u"Name", ColumnType::Text),
                   Col(u"Type", ColumnType::Integer), Col(u"DateCreate", ColumnType::DateTime),
                   Col(u"DateUpdate", ColumnType::DateTime), Col(u"Owner", ColumnType::Binary),
                   Col(u"Flags", ColumnType::Long), Col(u"Database", ColumnType::Memo), Col(u"Connect", ColumnType::Memo),
                   Col(u"ForeignName", ColumnType::Text), Col(u"RmtInfoShort", ColumnType::Binary),
                   Col(u"RmtInfoLong", ColumnType::OLE), Col(u"Lv", ColumnType::OLE), Col(u"LvProp", ColumnType::OLE),
                   Col(u"LvModule", ColumnType::OLE), Col(u"LvExtra", ColumnType::OLE)},
                  {NewIndex{u"ParentIdName", {{u"ParentId", true}, {u"Name", true}}, false, true, false, false},
                   NewIndex{u"Id", {{u"Id", true}}, true, true, false, true}}};
}

NewTable AcesTable() {
  return NewTable{u"MSysACEs",
                  {Col(u"ObjectId", ColumnType::Long), Col(u"SID", ColumnType::Binary), Col(u"ACM", ColumnType::Long),
                   Col(u"FInheritable", ColumnType::Boolean)},
                  {NewIndex{u"ObjectId", {{u"ObjectId", true}}, false, false, true, true}}};
}

NewTable QueriesTable() {
  return NewTable{u"MSysQueries",
                  {Col(u"ObjectId", ColumnType::Long), Col(u"Attribute", ColumnType::Byte), Col(u"Order", ColumnType::Binary),
                   Col(u"Name1", ColumnType::Text), Col(u"Name2", ColumnType::Text), Col(u"Expression", ColumnType::Memo),
                   Col(u"Flag", ColumnType::Integer), Col(u"LvExtra", ColumnType::Long)},
                  {NewIndex{u"ObjectIdAttribute", {{u"ObjectId", true}, {u"Attribute", true}, {u"Order", true}},
                            false, false, true, true}}};
}

NewTable RelationshipsTable() {
  return NewTable{u"MSysRelationships",
                  {Col(u"szRelationship", ColumnType::Text), Col(u"grbit", ColumnType::Long), Col(u"ccolumn", ColumnType::Long),
                   Col(u"icolumn", ColumnType::Long), Col(u"szObject", ColumnType::Text), Col(u"szColumn", ColumnType::Text),
                   Col(u"szReferencedObject", ColumnType::Text), Col(u"szReferencedColumn", ColumnType::Text)},
                  {NewIndex{u"szObject", {{u"szObject", true}}, false, false, true, false},
                   NewIndex{u"szReferencedObject", {{u"szReferencedObject", true}}, false, false, true, false},
                   NewIndex{u"szRelationship", {{u"szRelationship", true}}, false, false, true, false}}};
}

NewTable ComplexColumnsTable() {
  NewTable s{u"MSysComplexColumns", {}, {}};
  auto id = Col(u"ComplexID", ColumnType::Long);
  id.autoNumber = true;
  s.columns = {Col(u"ColumnName", ColumnType::Text), Col(u"ComplexTypeObjectID", ColumnType::Long),
               Col(u"FlatTableID", ColumnType::Long), Col(u"ConceptualTableID", ColumnType::Long), id};
  s.indexes = {NewIndex{u"IdxID", {{u"ComplexID", true}}, true, true, false, true},
               NewIndex{u"IdxConceptualTableID", {{u"ConceptualTableID", true}}, false, false, false, false},
               NewIndex{u"IdxFlatTableID", {{u"FlatTableID", true}}, false, false, false, false}};
  return s;
}

// The templates of ACE's complex columns: a multi-value column's flat table takes the
// "Value" column of one of these, an attachment column's the attachment columns.
std::vector<NewTable> ComplexTypeTemplates() {
  const auto value = [](std::u16string kind, ColumnType type) {
    return NewTable{u"MSysComplexType_" + std::move(kind), {Col(u"Value", type)}, {}};
  };
  return {value(u"UnsignedByte", ColumnType::Byte), value(u"Short", ColumnType::Integer),
          value(u"Long", ColumnType::Long),         value(u"IEEESingle", ColumnType::Single),
          value(u"IEEEDouble", ColumnType::Double), value(u"GUID", ColumnType::GUID),
          value(u"Decimal", ColumnType::Numeric),   value(u"Text", ColumnType::Text),
          NewTable{u"MSysComplexType_Attachment",
                   {Col(u"FileURL", ColumnType::Memo), Col(u"FileName", ColumnType::Text),
                    Col(u"FileType", ColumnType::Text), Col(u"FileData", ColumnType::OLE),
                    Col(u"FileTimeStamp", ColumnType::DateTime), Col(u"FileFlags", ColumnType::Long)},
                   {}}};
}

std::uint16_t CodePageOf(std::u16string_view locale) {
  auto pos = locale.find(u";CP=");
  if (pos == std::u16string_view::npos) return 1252;
  unsigned v = 0;
  for (std::size_t i = pos + 4; i < locale.size() && locale[i] >= u'0' && locale[i] <= u'9'; ++i) v = v * 10 + unsigned(locale[i] - u'0');
  return v ? std::uint16_t(v) : 1252;
}

// The protection of `source` (page 0, masked region undone) on the new header `p`: the
// database key and, in ACE files, the encryption info after it. RC4 CryptoAPI gets a
// fresh salt and verifier under `password`, so fresh page keys. Agile encryption keeps
// its key and per-page IVs (a fresh key would need the info's integrity fields made
// anew, which no reader documents for Access files): the same pages under the same key
// that Access itself rewrites in place whenever a page of the file changes.
void TakeProtection(std::uint8_t* p, std::span<const std::uint8_t> source, std::u16string_view password) {
  if (source.size() != kPageSize) throw Error(text::ErrorKind::Internal, "internal error: a header page to copy protection from");
  std::memcpy(p + kHeaderKeyOffset, source.data() + kHeaderKeyOffset, 4);
  if (source[kHeaderVersionOffset] < std::uint8_t(FormatVersion::Ace12)) return;
  const std::size_t length = 2 + std::size_t(Get16(source.data() + crypt::kEncryptionInfoOffset));
  if (crypt::kEncryptionInfoOffset + length > kPageSize)
    throw Error(text::ErrorKind::Damaged, "the encryption info of the header page runs past it");
  std::memcpy(p + crypt::kEncryptionInfoOffset, source.data() + crypt::kEncryptionInfoOffset, length);
  crypt::RenewCryptoApiRc4Key({p, kPageSize}, password.substr(0, crypt::kMaxPasswordLength));
}

// Page 0: the database header, its masked region holding code page, sort order,
// creation date and the (empty) password. ACE files made since Access 2010 name the
// General sort order of Access 2010 and later (version 1).
void BuildHeader(std::uint8_t* p, const Session::NewDatabase& shape, DateTime created) {
  const bool ace = shape.format != FormatVersion::Jet4;
  std::memset(p, 0, kPageSize);
  p[1] = 0x01;
  std::memcpy(p + 4, ace ? "Standard ACE DB" : "Standard Jet DB", 15);
  p[kHeaderVersionOffset] = std::uint8_t(shape.format);
  for (std::uint32_t i = 0; i < 6; ++i) Put32(p + kHeaderMaskedOffset + 4 * i, i == 0 ? 0x100 : (i == 1 ? 0x101 : i));
  Put16(p + kHeaderCodePageOffset, shape.codePage);
  Put32(p + kHeaderKeyOffset, 0);
  std::uint32_t m = std::uint32_t(std::int32_t(created.days));
  for (std::size_t i = 0; i < kHeaderPasswordLength; ++i) p[kHeaderPasswordOffset + i] = std::uint8_t(m >> (8 * (i % 4)));
  // Two fields no reader names, which every Access file we know holds non-zero: the
  // masked one at 0x6A varies between files (0x11A6 in most made by Access 2007-2019),
  // the plain one at 0x98 is 0x0654 in all of them.
  Put16(p + 0x6A, 0x11A6);
  Put32(p + 0x98, 0x0654);
  Put32(p + kHeaderSortOrderOffset, kGeneralSortOrder);
  if (ace) p[kHeaderSortOrderVersionOffset] = shape.sortOrderVersion;
  std::memcpy(p + kHeaderCreatedOffset, &created.days, 8);
  if (!shape.protectionOf.empty()) TakeProtection(p, shape.protectionOf, shape.password);
  ToggleHeaderMask({p, kPageSize});
  std::memcpy(p + 0x9C, "4.0", 3);
}

}  // namespace

// What the engine and Access keep in every new database, as Access's own empty files
// hold it: the engine's containers and tables, the containers Access keeps its objects
// in, and (ACE) the complex-column tables; each with the rights those files give it.
void Session::writeSystemObjects(bool ace) {
  using Owner = CatalogOwner;
  const WorkgroupSids& sid = WorkgroupSidsOf(ace);
  struct Right {
    const Bytes& sid;
    std::int32_t rights;
    bool inheritable;
  };
  const auto grant = [&](std::int32_t object, std::initializer_list<Right> rights) {
    for (const Right& r : rights) insert(u"MSysACEs", {object, r.sid, r.rights, r.inheritable});
  };
  const std::uint32_t catalog = writeNewTable(CatalogTable(), true);
  if (catalog != 2) throw Error(text::ErrorKind::Internal, "internal error: the catalog must start on page 2");
  const std::uint32_t aces = writeNewTable(AcesTable(), true);
  const std::uint32_t queries = writeNewTable(QueriesTable(), true);
  const std::uint32_t relationships = writeNewTable(RelationshipsTable(), true);

  addCatalogRow(kTablesContainer, kRootContainer, u"Tables", 3, kSystemFlag, {}, Owner::Engine);
  addCatalogRow(kDatabasesContainer, kRootContainer, u"Databases", 3, kSystemFlag, {}, Owner::Engine);
  addCatalogRow(kRelationshipsContainer, kRootContainer, u"Relationships", 3, kSystemFlag, {}, Owner::Engine);
  addCatalogRow(kDatabaseObject, kDatabasesContainer, u"MSysDb", 2, kSystemFlag, {}, Owner::Admin);
  addCatalogRow(std::int32_t(catalog), kTablesContainer, u"MSysObjects", 1, kSystemFlag, {}, Owner::Engine);
  addCatalogRow(std::int32_t(aces), kTablesContainer, u"MSysACEs", 1, kSystemFlag, {}, Owner::Engine);
  addCatalogRow(std::int32_t(queries), kTablesContainer, u"MSysQueries", 1, kSystemFlag, {}, Owner::Engine);
  addCatalogRow(std::int32_t(relationships), kTablesContainer, u"MSysRelationships", 1, kSystemFlag, {}, Owner::Engine);
  grant(kTablesContainer, {{sid.admins, 0xF00FE, true}, {sid.admin, 0xFFEFF, true}, {sid.users, 0xFFEFF, true}});
  grant(kDatabasesContainer, {{sid.admin, 0x60000, false}});
  grant(kRelationshipsContainer, {{sid.admins, 0xF00FE, true}, {sid.admin, 0x60001, false}, {sid.users, 0xFFFFF, true}});
  grant(kDatabaseObject, {{sid.admin, 0x6000E, false}, {sid.users, 0x0E, false}});
  grant(std::int32_t(catalog), {{sid.admin, 0x60000, false}, {sid.users, 0x14, false}});
  grant(std::int32_t(aces), {{sid.admin, 0x60000, false}});
  grant(std::int32_t(queries), {{sid.admin, 0x60000, false}, {sid.users, 0x14, false}});
  grant(std::int32_t(relationships), {{sid.admin, 0xE0000, false}, {sid.users, 0x14, false}});

  // Where Access keeps its forms, reports, macros, modules, pages and relationship layout.
  static constexpr std::pair<std::int32_t, const char16_t*> kAccessContainers[] = {
      {std::int32_t(0x80000000u), u"DataAccessPages"}, {std::int32_t(0x80000001u), u"Forms"},
      {std::int32_t(0x80000002u), u"Modules"},         {std::int32_t(0x80000003u), u"Reports"},
      {std::int32_t(0x80000004u), u"Scripts"},         {std::int32_t(0x80000005u), u"SysRel"}};
  for (const auto& [id, name] : kAccessContainers) {
    addCatalogRow(id, kRootContainer, name, 3, 0, {}, Owner::Admin);
    grant(id, {{sid.users, 0xFFFFF, true}, {sid.admin, 0xFFFFF, true}, {sid.admins, 0xFFFFF, true}});
  }
  if (!ace) return;
  // ACE: where complex columns name their tables, and the templates of their kinds.
  const std::uint32_t complexColumns = writeNewTable(ComplexColumnsTable(), true);
  addCatalogRow(std::int32_t(complexColumns), kTablesContainer, u"MSysComplexColumns", 1, kSystemFlag, {}, Owner::None);
  grant(std::int32_t(complexColumns), {{sid.admin, 0x60000, false}, {sid.users, 0x14, false}});
  for (const NewTable& templateTable : ComplexTypeTemplates()) {
    const std::uint32_t page = writeNewTable(templateTable, true);
    addCatalogRow(std::int32_t(page), kTablesContainer, templateTable.name, 1, kComplexTemplateFlags, {}, Owner::None);
    grant(std::int32_t(page), {{sid.admin, 0x60000, false}, {sid.users, 0x14, false}});
  }
}

void Session::CreateDatabase(const std::filesystem::path& file, std::u16string_view locale, FormatVersion format) {
  NewDatabase shape;
  shape.format = format;
  shape.sortOrderVersion = format == FormatVersion::Jet4 ? 0 : 1;
  shape.codePage = CodePageOf(locale);
  CreateDatabase(file, shape);
}

void Session::CreateDatabase(const std::filesystem::path& file, const NewDatabase& shape) {
  const FormatVersion format = shape.format;
  if (format < FormatVersion::Jet4 || format > FormatVersion::Ace17)
    throw Error("cannot create " + file.string() + ": Tabulon makes Access 2000 (Jet 4) and Access 2007-2019 (ACE) files");
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) throw Error(text::ErrorKind::FileExists, "cannot create " + file.string() + ": the file exists", file.string());
  auto folder = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
  std::filesystem::path temp = folder / ("." + file.filename().string() + ".tabulon-new");
  struct Cleanup {
    std::filesystem::path path;
    bool armed = true;
    ~Cleanup() {
      if (armed) {
        std::error_code e;
        std::filesystem::remove(path, e);
        std::filesystem::remove(PageStore::JournalPath(path), e);
      }
    }
  } cleanup{temp};
  // Page 0 and room for page 1, which is written below through the page store (so
  // enciphered in a protected file).
  std::vector<std::uint8_t> pages(2 * kPageSize, 0);
  BuildHeader(pages.data(), shape, Now());
  {
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) throw Error(text::ErrorKind::FileWrite, "cannot create " + file.string() + ": " + std::strerror(errno), file.string(), errno);
    bool ok = ::write(fd, pages.data(), pages.size()) == ssize_t(pages.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) throw Error(text::ErrorKind::FileWrite, "cannot write " + file.string() + ": " + std::strerror(errno), file.string(), errno);
  }
  // A protected file's pages are enciphered from the first one on: no plain page is written.
  std::shared_ptr<const PageCipher> cipher;
  if (!shape.protectionOf.empty()) {
    std::vector<std::uint8_t> header(pages.begin(), pages.begin() + kPageSize);
    ToggleHeaderMask(header);
    Header named;
    named.version = std::uint8_t(format);
    named.databaseKey = Get32(header.data() + kHeaderKeyOffset);
    cipher = OpenPageCipher(header, named, shape.password);
  }
  {
    auto s = Open(temp);
    if (!s) throw Error(text::ErrorKind::FileWrite, "cannot write " + file.string(), file.string());
    s->store().setCipher(cipher);
    s->begin();
    // Page 1: the file's free-page map (row 0) and a second, empty map row.
    std::uint8_t* p1 = s->store_->modify(1);
    InitDataPage(p1, 1);
    AddRow(p1, UsageMap::EmptyRow());
    AddRow(p1, UsageMap::EmptyRow());
    s->writeSystemObjects(format != FormatVersion::Jet4);
    s->commit();
  }
  if (std::filesystem::exists(file, ec)) throw Error(text::ErrorKind::FileExists, "cannot create " + file.string() + ": the file exists", file.string());
  std::filesystem::rename(temp, file, ec);
  if (ec) throw Error(text::ErrorKind::FileWrite, "cannot create " + file.string() + ": " + ec.message(), file.string(), ec.value());
  cleanup.armed = false;
}

}  // namespace jet::write
