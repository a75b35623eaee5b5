// Throughput of Download and Upload on a real folder, each beside a plain baseline in the
// same run (one read(2) into a ready buffer; write(2) to a new file, without and with
// fdatasync), so results compare as ratios on a noisy machine.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "service/NorvoTransferImpl.h"

namespace {

struct Folder {
  std::string path;
  Folder() {
    std::string base = std::filesystem::temp_directory_path() / "norvo-bench-XXXXXX";
    path = mkdtemp(base.data()) ? base : "";
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

norvo::TByteDynArray Payload(std::size_t size) {
  norvo::TByteDynArray data(size);
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 131 + (i >> 12));
  return data;
}

void BM_Download(benchmark::State& state) {
  Folder folder;
  const std::string file = folder.path + "/file.bin";
  norvo::TNorvoTransfer service;
  service.Upload(file, Payload(static_cast<std::size_t>(state.range(0))));
  // Opened and checked, then every byte read through the file's window, as the answer
  // does while it is sent.
  for (auto _ : state) {
    const norvo::TFileByteArray bytes = service.Download(file);
    for (std::uint64_t at = 0; at < bytes->Size();) at += bytes->At(at, 1).size();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_BaselineRead(benchmark::State& state) {
  Folder folder;
  const std::string file = folder.path + "/file.bin";
  norvo::TNorvoTransfer service;
  service.Upload(file, Payload(static_cast<std::size_t>(state.range(0))));
  std::vector<char> buffer(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    int fd = open(file.c_str(), O_RDONLY);
    benchmark::DoNotOptimize(read(fd, buffer.data(), buffer.size()));
    close(fd);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Upload(benchmark::State& state) {
  Folder folder;
  const std::string file = folder.path + "/file.bin";
  norvo::TNorvoTransfer service;
  const auto data = Payload(static_cast<std::size_t>(state.range(0)));
  service.Upload(file, data);  // every timed call replaces an existing file
  for (auto _ : state) service.Upload(file, data);
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BaselineWrite(benchmark::State& state, bool sync) {
  Folder folder;
  const std::string file = folder.path + "/file.bin";
  const auto data = Payload(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    benchmark::DoNotOptimize(write(fd, data.data(), data.size()));
    if (sync) fdatasync(fd);
    close(fd);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_BaselineWrite(benchmark::State& state) { BaselineWrite(state, false); }
void BM_BaselineWriteSync(benchmark::State& state) { BaselineWrite(state, true); }

}  // namespace

BENCHMARK(BM_Download)->Arg(4 << 10)->Arg(64 << 20)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BaselineRead)->Arg(4 << 10)->Arg(64 << 20)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Upload)->Arg(4 << 10)->Arg(64 << 20)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BaselineWrite)->Arg(4 << 10)->Arg(64 << 20)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BaselineWriteSync)->Arg(4 << 10)->Arg(64 << 20)->Unit(benchmark::kMicrosecond)->UseRealTime();
