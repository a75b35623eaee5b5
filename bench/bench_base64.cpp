// Base64 speed on a 64 MiB buffer: our encoder, decoder and streaming producer, against
// coreutils `base64 -w 76` (and `base64 -d`) on the same bytes in the same run.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "soap/Base64Text.h"
#include "soap/ScalarText.h"

namespace {

// Times Base64 work on one shared block of random bytes and reports each rate over those
// 67,108,864 raw bytes, so encoding, decoding and the shell baselines compare directly. Data()
// builds the bytes on first use and Text() encodes them; benchmarks that need them ask before
// their timed loops, so neither cost is measured. The plain encode and decode runs allocate a
// result per iteration, while the Compute runs reuse one buffer; the fill baseline helps explain
// the gap. The size must stay a multiple of 8, because Data() writes eight bytes per step.
constexpr std::size_t kSize = 64u << 20;

const std::vector<std::uint8_t>& Data() {
  static const std::vector<std::uint8_t> data = [] {
    std::vector<std::uint8_t> v(kSize);
    // The fixed seed gives the same bytes in every process, so results of separate runs can be
    // compared.
    std::mt19937_64 rng(42);
    for (std::size_t i = 0; i < kSize; i += 8) {
      std::uint64_t x = rng();
      // Spreads one draw over eight bytes, lowest first: 0x0102030405060708 stores 0x08 at i and
      // 0x01 at i + 7.
      for (std::size_t k = 0; k < 8; ++k) v[i + k] = std::uint8_t(x >> (8 * k));
    }
    return v;
  }();
  return data;
}

const std::string& Text() {
  static const std::string text = norvo::EncodeBase64Text(Data());
  return text;
}

// Files for the coreutils baseline, written once per run.
std::string TempFile(const char* name, const void* data, std::size_t size) {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir ? dir : "/tmp") + "/" + name + std::to_string(getpid());
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before a
  // shell command opens the path. The caller removes the file.
  std::ofstream(path, std::ios::binary).write(static_cast<const char*>(data), std::streamsize(size));
  return path;
}

void RunShell(const std::string& command) {
  // A failed command would finish early and look fast, so any nonzero status ends the whole run.
  if (std::system(command.c_str()) != 0) std::abort();
}

void BM_EncodeBase64Text(benchmark::State& state) {
  const auto& data = Data();
  for (auto _ : state) {
    // The string is created and freed inside the loop, so memory for the result is part of the
    // measured time.
    std::string text = norvo::EncodeBase64Text(data);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kSize));
}
BENCHMARK(BM_EncodeBase64Text)->Unit(benchmark::kMillisecond)->UseRealTime();

// The Download path: text generated in 8 KiB pieces, never held whole.
void BM_ProduceBase64XmlText(benchmark::State& state) {
  // One producer over the shared bytes serves all iterations, so its construction is not timed.
  norvo::Base64TextProducer producer{std::span<const std::uint8_t>(Data())};
  for (auto _ : state) {
    std::size_t total = 0;
    producer.Produce([&](std::string_view piece) {
      benchmark::DoNotOptimize(piece.data());
      total += piece.size();
    });
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kSize));
}
BENCHMARK(BM_ProduceBase64XmlText)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeBase64Text(benchmark::State& state) {
  const auto& text = Text();
  for (auto _ : state) {
    auto bytes = norvo::DecodeBase64Text(text);
    benchmark::DoNotOptimize(bytes.data());
  }
  // Measured in decoded bytes, like the encoder.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kSize));
}
BENCHMARK(BM_DecodeBase64Text)->Unit(benchmark::kMillisecond)->UseRealTime();

// The arithmetic alone: into a buffer that is already mapped.
void BM_EncodeBase64Compute(benchmark::State& state) {
  const auto& data = Data();
  // Filling with zeros touches the whole buffer before timing starts, which keeps first-use page
  // faults out of the loop.
  std::string out(norvo::Base64TextLength(kSize), '\0');
  for (auto _ : state) {
    std::size_t n = norvo::EncodeBase64Range(data, 0, kSize, norvo::kBase64CrLf, out.data());
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kSize));
}
BENCHMARK(BM_EncodeBase64Compute)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeBase64Compute(benchmark::State& state) {
  const auto& text = Text();
  // The capacity comes from the text's length, line ends included. The vector zeroes its elements,
  // so this memory too is touched before the loop.
  std::vector<std::uint8_t> out(norvo::Base64DecodedCapacity(text.size()));
  for (auto _ : state) {
    std::size_t n = norvo::DecodeBase64Into(text, out.data());
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kSize));
}
BENCHMARK(BM_DecodeBase64Compute)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the platform charges for a fresh result buffer of the encoded size, written once.
void BM_Baseline_FreshBufferFill(benchmark::State& state) {
  for (auto _ : state) {
    std::string buffer(norvo::Base64TextLength(kSize), 'x');
    benchmark::DoNotOptimize(buffer.data());
  }
  // Counts the raw size, not the longer text that was filled, so this rate can be set beside the
  // encoder's.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kSize));
}
BENCHMARK(BM_Baseline_FreshBufferFill)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Baseline_CoreutilsEncode(benchmark::State& state) {
  std::string in = TempFile("b64in", Data().data(), kSize);
  // The time includes starting a shell and the tool, and reading the file; only the writing of the
  // input file stays outside.
  for (auto _ : state) RunShell("base64 -w 76 " + in + " > /dev/null");
  unlink(in.c_str());
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kSize));
}
// Wall time is essential here: the work happens in a child process, which this process's own CPU
// time would miss.
BENCHMARK(BM_Baseline_CoreutilsEncode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Baseline_CoreutilsDecode(benchmark::State& state) {
  // coreutils wants LF line ends; the decoded size is the same.
  std::string lf;
  // Dropping characters can only shorten the text, so this one reservation suffices.
  lf.reserve(Text().size());
  for (char c : Text())
    if (c != '\r') lf += c;
  std::string in = TempFile("b64txt", lf.data(), lf.size());
  for (auto _ : state) RunShell("base64 -d " + in + " > /dev/null");
  unlink(in.c_str());
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kSize));
}
BENCHMARK(BM_Baseline_CoreutilsDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
