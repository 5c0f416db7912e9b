// The passwords a libpq connection string holds are found in both of its forms, so the
// command line blanks them and no message shows them.
#include <gtest/gtest.h>

#include "migrate/conninfo_password.h"

namespace {

TEST(ConninfoPassword, FoundInEveryForm) {
  const struct {
    const char* conninfo;
    std::vector<std::string> given, read;  // as written; as libpq reads them
  } cases[] = {
      {"host=db user=me password=Sekret123 dbname=x", {"Sekret123"}, {"Sekret123"}},
      {"password = 'two words' host=db", {"'two words'"}, {"two words"}},
      {R"(password='it\'s \\ ok')", {R"('it\'s \\ ok')"}, {R"(it's \ ok)"}},
      {R"(password=back\ slash host=db)", {R"(back\ slash)"}, {"back slash"}},
      {"host=db passwordx=no user=password", {}, {}},
      {"postgresql://me:Sekret123@db:5432/x", {"Sekret123"}, {"Sekret123"}},
      {"postgres://me:p%40ss%2Fw@db/x?sslmode=require", {"p%40ss%2Fw"}, {"p@ss/w"}},
      {"postgresql://me@db/x?password=Q%26A&host=db", {"Q%26A"}, {"Q&A"}},
      {"postgresql://me:Пароль密码@/x?host=/run&password=второй", {"Пароль密码", "второй"}, {"Пароль密码", "второй"}},
      {"postgresql://db:5432/x", {}, {}},
      {"", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.conninfo);
    const std::string_view text = c.conninfo;
    std::vector<std::string> given;
    for (const auto& range : migrate::PasswordRanges(text)) given.emplace_back(text.substr(range.offset, range.length));
    EXPECT_EQ(given, c.given);
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < c.given.size(); ++i) {
      expected.push_back(c.given[i]);
      expected.push_back(c.read[i]);
    }
    EXPECT_EQ(migrate::PasswordsOf(text), expected);
  }
}

TEST(ConninfoPassword, MessagesLoseEveryCopy) {
  const std::vector<std::string> secrets = {"", "Sek", "p@ss"};
  EXPECT_EQ(migrate::WithoutSecrets("token \"Sek%zz\" and Sek again, p@ss", secrets), "token \"***%zz\" and *** again, ***");
  EXPECT_EQ(migrate::WithoutSecrets("nothing to hide", secrets), "nothing to hide");
}

}  // namespace
