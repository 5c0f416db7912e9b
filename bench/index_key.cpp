// The text key encoder: keys per second for texts of 20 characters in Latin (with
// accents), Cyrillic and CJK script, as index writes and seeks build them.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "jet/index_key.h"

namespace {

std::vector<jet::Value> Texts(std::u16string_view alphabet) {
  std::vector<jet::Value> texts;
  for (std::size_t i = 0; i < 64; ++i) {
    std::u16string s;
    for (std::size_t k = 0; k < 20; ++k) s.push_back(alphabet[(i * 7 + k * 13) % alphabet.size()]);
    texts.push_back(std::move(s));
  }
  return texts;
}

void EncodeKeys(benchmark::State& state, std::u16string_view alphabet) {
  const auto texts = Texts(alphabet);
  jet::IndexKey key;
  std::size_t i = 0;
  for (auto _ : state) {
    key.clear();
    jet::AppendIndexKeyColumn(key, jet::ColumnType::Text, texts[i++ % texts.size()], true);
    benchmark::DoNotOptimize(key.data());
  }
  state.counters["keys_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_KeyLatin(benchmark::State& state) { EncodeKeys(state, u"abcdefghijklmnopqrstuvwxyz ABCDEFGHIJéèàüöçñ"); }
void BM_KeyCyrillic(benchmark::State& state) { EncodeKeys(state, u"абвгдеёжзийклмнопрстуфхцчшщъыьэюя АБВГДЕЖЗ"); }
void BM_KeyCjk(benchmark::State& state) { EncodeKeys(state, u"漢字仮名交じり文日本語中文한국어東京大阪北京上海人口統計"); }

BENCHMARK(BM_KeyLatin);
BENCHMARK(BM_KeyCyrillic);
BENCHMARK(BM_KeyCjk);

}  // namespace

BENCHMARK_MAIN();
