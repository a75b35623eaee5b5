// Placeholder so the bench tree builds; real benchmarks sit beside it.
#include <benchmark/benchmark.h>
