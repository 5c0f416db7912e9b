// Keyword colouring over an in-memory text document, and the keyword list.
#include <set>

#include <gtest/gtest.h>

#include "sql/keyword_colouring.h"
#include "sql/keyword_list.h"

namespace {

// A document of UTF-16 text with one colour per position; it records freezing and
// whether colour changes happened while undo was suspended.
struct MemoryDocument : sql::TextDocument {
  std::u16string text;
  std::vector<std::uint32_t> colours;
  std::vector<std::string> calls;
  bool suspended = false;
  int coloursOutsideSuspend = 0;

  struct Range : sql::TextRange {
    MemoryDocument& doc;
    std::int32_t first, last;
    Range(MemoryDocument& d, std::int32_t f, std::int32_t l) : doc(d), first(f), last(l) {}
    void SetRange(std::int32_t f, std::int32_t l) override { first = f; last = l; }
    bool GetChar(std::int32_t& code) override {
      if (first < 0 || first >= static_cast<std::int32_t>(doc.text.size())) return false;
      code = doc.text[first];
      return true;
    }
    void SetForeColor(std::uint32_t colour) override {
      if (!doc.suspended) ++doc.coloursOutsideSuspend;
      for (auto i = first; i < last; ++i) doc.colours.at(i) = colour;
    }
  };

  explicit MemoryDocument(std::u16string t, std::uint32_t initial = 0x123456)
      : text(std::move(t)), colours(text.size(), initial) {}
  void Freeze() override { calls.push_back("Freeze"); }
  void Unfreeze() override { calls.push_back("Unfreeze"); }
  void Undo(std::int32_t count) override {
    calls.push_back(count == sql::tomSuspend ? "Suspend" : count == sql::tomResume ? "Resume" : "?");
    suspended = count == sql::tomSuspend;
  }
  std::int32_t TextLength() override { return static_cast<std::int32_t>(text.size()); }
  std::unique_ptr<sql::TextRange> Range(std::int32_t f, std::int32_t l) override {
    return std::make_unique<struct Range>(*this, f, l);
  }
  // 'B' blue, '.' black, 'x' untouched.
  std::string Mask() const {
    std::string m;
    for (auto c : colours) m += c == sql::kKeywordColour ? 'B' : c == sql::kTextColour ? '.' : 'x';
    return m;
  }
};

TEST(SqlKeywordList, MadeFromTheLiteral) {
  const auto& list = sql::SqlKeywordList();
  ASSERT_EQ(list.size(), 199u);
  EXPECT_EQ(list.front(), "ADD");
  EXPECT_EQ(list.back(), "PREPARE");
  EXPECT_EQ(std::set<text::AnsiString>(list.begin(), list.end()).size(), 199u);
  EXPECT_NE(std::find(list.begin(), list.end(), "NATIONAL"), list.end());
  for (const auto& k : list) {
    EXPECT_GE(k.size(), 2u);
    EXPECT_LE(k.size(), 17u);
    EXPECT_EQ(k.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_"), std::string::npos) << k;
  }
  EXPECT_EQ(sql::SplitKeywordLiteral(" A ,\tB C,, D\x01"),
            (std::vector<text::AnsiString>{"A", "B", "C", "D"}));
}

TEST(Memo1KeyUp, Colouring) {
  struct Case {
    const char* what;
    std::u16string text;
    int key;
    std::string mask;
    std::uint32_t initial = 0x123456;
  };
  const Case cases[] = {
      {"a keyword then space", u"select ", 32, "BBBBBB."},
      {"any letter case, ends by tab and paragraph end", u"Select\nSELECT\tsElEcT ", 13,
       "BBBBBB.BBBBBB.BBBBBB."},
      {"a word at the very end is not compared", u"from select", 13, "BBBB......."},
      {"other keys start no pass", u"select ", 65, "xxxxxxx"},
      {"punctuation and longer names stay black", u"SELECT, (SELECT SELECTED from(x) ", 32,
       std::string(33, '.')},
      {"NATIONAL is a keyword", u"national ", 32, "BBBBBBBB."},
      {"Cyrillic words are never coloured", u"выбрать select ", 32, "........BBBBBB."},
      {"one-character words are not compared; two-letter keywords are", u"a in b ", 32,
       "..BB..."},
      {"a word that stopped being a keyword turns black", u"selxect ", 32, "........",
       sql::kKeywordColour},
      {"the longest keyword", u"current_timestamp x_y ", 13, "BBBBBBBBBBBBBBBBB....."},
      {"blanks and controls only", u" \t\x01 ", 32, "...."},
  };
  for (const auto& c : cases) {
    MemoryDocument doc(c.text, c.initial);
    sql::Memo1KeyUp(c.key, &doc);
    EXPECT_EQ(doc.Mask(), c.mask) << c.what;
    EXPECT_EQ(doc.text, c.text) << c.what;
  }
}

TEST(Memo1KeyUp, FrozenAndOutsideTheUndoHistory) {
  MemoryDocument doc(u"select * from t\n");
  sql::Memo1KeyUp(13, &doc);
  EXPECT_EQ(doc.calls, (std::vector<std::string>{"Freeze", "Suspend", "Resume", "Unfreeze"}));
  EXPECT_EQ(doc.coloursOutsideSuspend, 0);
  EXPECT_EQ(doc.Mask(), "BBBBBB...BBBB...");
  sql::Memo1KeyUp(13, nullptr);  // no document: nothing happens
}

}  // namespace
