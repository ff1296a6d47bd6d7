// StrToFloat on the kinds of text a points file holds, against strtold_l, which the slow path
// falls back to. Run: build/bench/number_bench

#include "platform/number.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <random>
#include <string>
#include <vector>

namespace {

// Coordinates as GIS exports write them: six to nine fraction digits, some negative.
std::vector<std::string> Coordinates()
{
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> value(-180.0, 180.0);
    std::vector<std::string> texts;
    char buffer[64];
    for (int i = 0; i < 4096; ++i) {
        std::snprintf(buffer, sizeof buffer, "%.*f", 6 + i % 4, value(random));
        texts.emplace_back(buffer);
    }
    return texts;
}

void BM_StrToFloat(benchmark::State& state)
{
    kartiva::SetDecimalSeparator('.');
    const std::vector<std::string> texts = Coordinates();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kartiva::StrToFloat(texts[i]));
        i = (i + 1) % texts.size();
    }
}
BENCHMARK(BM_StrToFloat);

void BM_StrToFloatManyDigits(benchmark::State& state)
{
    const std::string text = "12.345678901234567890123456789";
    for (auto _ : state)
        benchmark::DoNotOptimize(kartiva::StrToFloat(text));
}
BENCHMARK(BM_StrToFloatManyDigits);

void BM_StrtoldCLocale(benchmark::State& state)
{
    const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    const std::vector<std::string> texts = Coordinates();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(strtold_l(texts[i].c_str(), nullptr, c));
        i = (i + 1) % texts.size();
    }
    freelocale(c);
}
BENCHMARK(BM_StrtoldCLocale);

} // namespace

BENCHMARK_MAIN();
