// The work an overlay does for each line of a points file, piece by piece, on one thread: reading
// the lines, mapping them to pixels, and marking dense squares in a cover. The file is written
// once, as the overlay bench writes its points ("6340.41<TAB>4648.56<TAB>"), and read from the
// page cache. Run: build/bench/points_bench

#include "overlay/point_mapping.h"
#include "overlay/points_reader.h"
#include "overlay/square_cover.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kSide = 8000;
constexpr int kLines = 2'000'000;

// A points file of kLines random points on a kSide x kSide raster, written on first use: without
// labels, as the overlay bench writes them, or with a short label on every line.
const std::string& PointsFile(bool labelled = false)
{
    static const auto write = [](bool labels) {
        char name[] = "/tmp/kartiva-points-bench.XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0)
            std::abort();
        FILE* file = fdopen(fd, "w");
        std::mt19937_64 random(7);
        std::uniform_real_distribution<double> value(0.0, kSide);
        std::fputs("X\tY\t\n", file);
        for (int i = 0; i < kLines; ++i) {
            const double x = value(random), y = value(random);
            if (labels)
                std::fprintf(file, "%.2f\t%.2f\tP%d\n", x, y, i % 1000);
            else
                std::fprintf(file, "%.2f\t%.2f\t\n", x, y);
        }
        std::fclose(file);
        return std::string(name);
    };
    static const std::string plain = write(false);
    static const std::string withLabels = write(true);
    static const int removed = std::atexit([] {
        std::remove(plain.c_str());
        std::remove(withLabels.c_str());
    });
    static_cast<void>(removed);
    return labelled ? withLabels : plain;
}

kartiva::RSTinfo Raster()
{
    kartiva::RSTinfo info;
    info.maxX = info.maxY = info.columns = info.rows = kSide;
    info.cellWidth = info.cellHeight = 1;
    return info;
}

constexpr std::size_t kBatch = 64;

// state.range(0): 1 for lines with labels.
void BM_ReadLines(benchmark::State& state)
{
    const std::string& path = PointsFile(state.range(0) != 0);
    std::vector<kartiva::PointFields> fields(kBatch);
    for (auto _ : state) {
        kartiva::PointsReader reader(path);
        std::uint64_t sum = 0;
        while (const std::size_t n = reader.NextBatch(fields.data(), kBatch))
            for (std::size_t i = 0; i < n; ++i)
                sum += fields[i].firstNumber.digits + fields[i].secondNumber.digits;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ReadLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ReadAndMap(benchmark::State& state)
{
    const kartiva::PointMapping mapping(Raster(), false);
    const std::string& path = PointsFile();
    std::vector<kartiva::PointFields> fields(kBatch);
    std::vector<kartiva::PointPixel> pixels(kBatch);
    for (auto _ : state) {
        kartiva::PointsReader reader(path);
        std::int64_t sum = 0;
        while (const std::size_t n = reader.NextBatch(fields.data(), kBatch)) {
            std::size_t mapped = 0;
            mapping.MapAll(fields.data(), n, pixels.data(), mapped);
            for (std::size_t i = 0; i < n; ++i)
                sum += pixels[i].x + pixels[i].y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ReadAndMap)->Unit(benchmark::kMillisecond);

void BM_CoverAdd(benchmark::State& state)
{
    std::mt19937 random(3);
    std::uniform_int_distribution<std::int32_t> value(0, kSide - 1);
    std::vector<std::int64_t> xy(2 * kLines);
    for (auto& v : xy)
        v = value(random);
    kartiva::SquareCover cover(kSide, kSide, 5);
    for (auto _ : state) {
        // In runs of 64, as the overlay adds them.
        for (std::size_t i = 0; i < xy.size(); i += 2 * 64)
            cover.AddAll(&xy[i], &xy[i + 1], 2, 64);
        cover.Flush();
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_CoverAdd)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
