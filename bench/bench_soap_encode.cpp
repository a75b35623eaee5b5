// The SOAP writer's own costs in one process: a streamed Download body pulled in the
// host's 8 KiB pieces (against the plain Base64 encoder on the same bytes), a listing
// response, and both fault writers.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/UWM.h"
#include "service/InvContext.h"
#include "service/InvokeRegistry.h"
#include "service/NorvoTransferIntf.h"
#include "soap/Base64Text.h"
#include "soap/FaultWriter.h"
#include "soap/ResponseBody.h"
#include "soap/ResponseEncoder.h"

namespace {

using namespace norvo;

// Measures how responses are built, from a method's result to the finished text or stream.
// Respond() plays the part of a completed call: it puts a result in a context, has BuildResponse
// write the body, and hands that body back. The Download run then drains the body's stream, while
// the listing run takes its text. The fault runs need no interface entry or context and call their
// writers directly.
constexpr std::size_t kDownloadSize = 64u << 20;
constexpr TSOAPConvertOptions kOptions = soSendMultiRefObj | soTryAllSchema;

// Registers the units before searching, since the search can only find what is already there. The
// pointer found is kept for the life of the process, so the registry's entries must stay where
// they are.
const TIntfEntry& Transfer() {
  static const TIntfEntry* entry = [] {
    RegisterUnits();
    for (const TIntfEntry& e : InvRegistry().Interfaces())
      if (e.name == "INorvoTransfer") return &e;
    return static_cast<const TIntfEntry*>(nullptr);
  }();
  return *entry;
}

TByteDynArray Bytes(std::size_t n) {
  TByteDynArray v(n);
  std::mt19937_64 rng(7);
  // Keeps the low eight bits of each draw; the fixed seed makes the data repeatable.
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// Wraps a result as the answer to the method at this index; here 0 is used with a file list and 1
// with bytes. The same index selects the method in the context and in BuildResponse, so the two
// must agree. The context ends on return, before callers read the body.
TResponseBody Respond(int method, TValue result) {
  TInvContext ctx;
  TInvContext::CurrentScope scope(ctx);
  ctx.SetMethod(Transfer().info->methods[static_cast<std::size_t>(method)]);
  ctx.Result() = std::move(result);
  TResponseBody body;
  BuildResponse(Transfer(), method, ctx, body, {}, kOptions);
  return body;
}

// Builds the Download response and reads it the way the host sends a stream body.
void BM_DownloadStreamed(benchmark::State& state) {
  const TByteDynArray data = Bytes(kDownloadSize);
  std::vector<char> piece(8192);
  for (auto _ : state) {
    state.PauseTiming();
    // Respond() consumes its value, so each iteration needs its own 64 MiB copy, made while the
    // clock is stopped.
    TByteDynArray copy = data;
    state.ResumeTiming();
    TResponseBody body = Respond(1, TValue(std::move(copy)));
    std::unique_ptr<TStream> stream = body.TakeStream();
    std::size_t total = 0;
    while (std::size_t n = stream->Read(piece.data(), piece.size())) total += n;
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDownloadSize));
}
BENCHMARK(BM_DownloadStreamed)->Unit(benchmark::kMillisecond);

// Baseline: the whole Base64 text in one buffer.
void BM_DownloadWholeBase64(benchmark::State& state) {
  const TByteDynArray data = Bytes(kDownloadSize);
  for (auto _ : state) {
    std::string text = EncodeBase64(data, kBase64XmlCrLf);
    benchmark::DoNotOptimize(text.data());
  }
  // Counts input bytes, not characters of text, to match the streamed run.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDownloadSize));
}
BENCHMARK(BM_DownloadWholeBase64)->Unit(benchmark::kMillisecond);

void BM_AvailableFilesResponse(benchmark::State& state) {
  for (auto _ : state) {
    // The list is moved into the response, so it is rebuilt each time and its construction is part
    // of the figure.
    TValueList list;
    for (int i = 0; i < state.range(0); ++i) {
      auto f = std::make_shared<TRemoteFile>();
      f->Name = "file" + std::to_string(i) + ".txt";
      f->Size = i;
      // Gives each entry its own values: for i = 2 the name is file2.txt, the size 2 and the time
      // 45002.5.
      f->Modified = 45000.5 + i;
      list.emplace_back(std::shared_ptr<TRemotable>(f));
    }
    std::string text = Respond(0, TValue(std::move(list))).Text();
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_AvailableFilesResponse)->Arg(3)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_BuildFault(benchmark::State& state) {
  // Made once outside the loop, so only writing the fault is timed, not creating the exception.
  const EFOpenError error("Cannot open file \"/srv/data/missing.txt\". No such file or directory");
  for (auto _ : state) {
    TResponseBody body;
    BuildFault(error, body, kOptions);
    std::string text = body.Text();
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_BuildFault);

void BM_FallbackFault(benchmark::State& state) {
  for (auto _ : state) {
    std::string text = FallbackFault("No interface  registered for soap action 'urn:unknown'");
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_FallbackFault);

}  // namespace
