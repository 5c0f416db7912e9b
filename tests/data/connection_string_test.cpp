// Connection strings by the OLE DB rules: a quoted value keeps ';', '=' and quotes and
// can never add or change another property.
#include <gtest/gtest.h>

#include "data/connection_string.h"
#include "data/error.h"

namespace {

using data::ConnectionString;

struct Case {
  const char* text;
  const char* name;
  const char* value;  // nullptr: absent
};

TEST(ConnectionString, ReadsPropertiesByTheOleDbRules) {
  const Case cases[] = {
      {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\a.mdb;", "data source", "C:\\a.mdb"},
      {"  Data Source  =  /tmp/x y.mdb  ;", "Data Source", "/tmp/x y.mdb"},
      {"Data Source=\"/tmp/a;b=c.mdb\";Mode=Read", "Data Source", "/tmp/a;b=c.mdb"},
      {"Data Source=\"/tmp/a;b=c.mdb\";Mode=Read", "Mode", "Read"},
      {"Data Source='it''s;here.mdb'", "Data Source", "it's;here.mdb"},
      {"Jet OLEDB:Database Password=\"p\"\"w;Data Source=evil\"", "Jet OLEDB:Database Password", "p\"w;Data Source=evil"},
      {"Data Source=/real.mdb;Jet OLEDB:Database Password=\"x;Data Source=/evil.mdb\"", "Data Source", "/real.mdb"},
      {"Persist Security Info=False; Jet OLEDB:Create System Database=True", "jet oledb:create system database", "True"},
      {"User ID=;Password=", "Password", ""},
      {"A==B=1", "A=B", "1"},
      {"Data Source=/a.mdb;Data Source=/b.mdb", "Data Source", "/b.mdb"},  // the last one counts
      {"Extended Properties=dBASE IV;;", "Extended Properties", "dBASE IV"},
      {"Provider=x", "Data Source", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto value = ConnectionString::Parse(c.text).Get(c.name);
    if (c.value) {
      ASSERT_TRUE(value.has_value());
      EXPECT_EQ(*value, c.value);
    } else {
      EXPECT_FALSE(value.has_value());
    }
  }
}

TEST(ConnectionString, QuotedValuesReadBackUnchanged) {
  for (const char* raw : {"plain", "a;b", "x=y", "it's", "say \"hi\"", "both ' and \"", " padded ", "",
                          ";Data Source=/evil.mdb;", "\xEF\xE0\xF0\xEE\xEB\xFC;1"}) {
    SCOPED_TRACE(raw);
    const std::string text = "Data Source=/db.mdb;Jet OLEDB:Database Password=" +
                             ConnectionString::QuoteValue(raw) + ";Mode=Share Deny None";
    const ConnectionString parsed = ConnectionString::Parse(text);
    EXPECT_EQ(parsed.Get("Jet OLEDB:Database Password").value_or("<absent>"), raw);
    EXPECT_EQ(parsed.Get("Data Source").value_or(""), "/db.mdb");
    EXPECT_EQ(parsed.Get("Mode").value_or(""), "Share Deny None");
  }
}

TEST(ConnectionString, MalformedTextIsAnErrorThatQuotesNothing) {
  for (const char* text : {"Password=\"secret;Data Source=x", "Password='secret' tail;", "secret;Data Source=x",
                           "=secret"}) {
    SCOPED_TRACE(text);
    try {
      ConnectionString::Parse(text);
      ADD_FAILURE() << "no error";
    } catch (const data::EDatabaseError& e) {
      EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
