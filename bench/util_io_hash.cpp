// content_hash throughput in memory, on a chapter-sized and a very large input (no file, no
// process start: bench_compare_hash times the whole process beside b3sum).
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "velmora/util-io/content_hash.hpp"

namespace {

std::string random_bytes_of(std::size_t size) {
  std::mt19937_64 rng(7);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(rng());
  return bytes;
}

void BM_ContentHash(benchmark::State& state) {
  const std::string bytes = random_bytes_of(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(velmora::util_io::content_hash(bytes));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BM_ContentHash)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
