// Parsing a 100 MiB request whose Body holds one Base64 text: speed against expat alone
// on the same bytes, and peak memory of a process that parses it (and decodes it, as an
// Upload does), measured in a child process so earlier runs do not count.
#include <benchmark/benchmark.h>

#include <expat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "soap/Base64Text.h"
#include "soap/ScalarText.h"
#include "xml/XmlParser.h"

namespace {

// Compares ways of parsing one large envelope, by time and by memory. The speed runs share the
// text from Envelope(), whereas each memory run starts this same program again as a child, which
// builds its own. MeasurePeak() names the scenario and a pipe descriptor in environment variables;
// kIsScenarioProcess notices them before main() and calls RunScenario(), which reports through the
// pipe and exits. The parent reads that report first, then collects the peak from the kernel when
// the child ends.
constexpr std::size_t kEnvelopeSize = 100u << 20;

// Built in place, a block at a time, so building holds nothing but the envelope itself.
std::string BuildEnvelope() {
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
      "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><SOAP-ENV:Body>"
      "<NS1:Upload xmlns:NS1=\"urn:NorvoTransferIntf-INorvoTransfer\">"
      "<Arq xsi:type=\"xsd:string\">big.bin</Arq><Data xsi:type=\"xsd:base64Binary\">";
  const std::string tail = "</Data></NS1:Upload></SOAP-ENV:Body></SOAP-ENV:Envelope>";
  // Bytes whose Base64 text (with CR LF) fills the envelope to about 100 MiB.
  const std::size_t bytes = kEnvelopeSize / 78 * 57;
  const std::size_t block = 57 * 1024;  // whole lines, so blocks join seamlessly
  std::string s;
  // Without this, growth would move the text to larger buffers, briefly holding two copies and
  // raising the peak that the memory runs measure.
  s.reserve(head.size() + norvo::Base64TextLength(bytes) + tail.size());
  s += head;
  std::vector<std::uint8_t> data(block);
  std::mt19937_64 rng(7);
  for (std::size_t done = 0; done < bytes; done += block) {
    // The last block is shorter: 1312 full blocks leave 840 lines, or 47880 bytes.
    std::size_t n = std::min(block, bytes - done);
    for (std::size_t i = 0; i < n; ++i) data[i] = std::uint8_t(rng());
    std::size_t at = s.size();
    s.resize(at + norvo::Base64TextLength(n));
    // The string was first grown to make room; the encoder returns how much it wrote, and the
    // second resize cuts the string to that.
    s.resize(at + norvo::EncodeBase64Range({data.data(), n}, 0, n, norvo::kBase64CrLf, s.data() + at));
  }
  s += tail;
  return s;
}

const std::string& Envelope() {
  static const std::string envelope = BuildEnvelope();
  return envelope;
}

void BM_ParseXml(benchmark::State& state) {
  const std::string& xml = Envelope();
  for (auto _ : state) {
    auto doc = norvo::ParseXml(xml);
    benchmark::DoNotOptimize(doc.get());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(xml.size()));
}
BENCHMARK(BM_ParseXml)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_ParseXmlReleasing(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    // Parsing consumes the string, so the shared envelope is copied first, off the clock. The
    // first call to Envelope() also builds it here.
    std::string copy = Envelope();
    state.ResumeTiming();
    auto doc = norvo::ParseXmlReleasing(std::move(copy));
    benchmark::DoNotOptimize(doc.get());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(Envelope().size()));
}
BENCHMARK(BM_ParseXmlReleasing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// expat on the same bytes in the same chunks, with a character handler that does nothing.
void BM_Baseline_ExpatOnly(benchmark::State& state) {
  const std::string& xml = Envelope();
  for (auto _ : state) {
    XML_Parser p = XML_ParserCreateNS(nullptr, '\x01');
    XML_SetCharacterDataHandler(p, [](void*, const XML_Char*, int) {});
    for (std::size_t off = 0; off < xml.size(); off += 256 * 1024) {
      std::size_t n = std::min<std::size_t>(256 * 1024, xml.size() - off);
      // The last argument tells expat that the input is complete, and is true only for the chunk
      // that reaches the end. A parse error aborts, so a partial parse is never timed.
      if (XML_Parse(p, xml.data() + off, int(n), off + n == xml.size()) != XML_STATUS_OK) std::abort();
    }
    XML_ParserFree(p);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(xml.size()));
}
BENCHMARK(BM_Baseline_ExpatOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Takes the second field of statm, the resident page count, and converts it to KiB: with 4096-byte
// pages, 25600 pages give 102400. Returns 0 if the file cannot be opened or read as two numbers.
long CurrentRssKiB() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The values 1, 2 and 3 travel to the child as decimal text and are cast back there.
enum class Scenario { ParseKeepingInput = 1, ParseReleasingInput, UploadPath };

constexpr const char* kScenarioVariable = "NORVO_BENCH_PEAK_SCENARIO";
constexpr const char* kReportFdVariable = "NORVO_BENCH_PEAK_FD";

// The measured process: started afresh by MeasurePeak, it runs one scenario before main()
// and reports the input's size and the resident size once the input is built.
void RunScenario(Scenario scenario, int reportFd) {
  std::string xml = BuildEnvelope();
  // Input size, resident size and decoded size, in KiB. The second is taken before parsing, as a
  // base for judging the peak; the third stays 0 unless the upload path runs.
  long values[3] = {long(xml.size() / 1024), CurrentRssKiB(), 0};
  if (scenario == Scenario::ParseKeepingInput) {
    auto doc = norvo::ParseXml(xml);
    benchmark::DoNotOptimize(doc.get());
  } else {
    auto doc = norvo::ParseXmlReleasing(std::move(xml));
    if (scenario == Scenario::UploadPath) {
      // Walks from Envelope to Body to Upload, then takes its second child, Data; index 0 is Arq.
      // Changing the envelope's layout means changing this path.
      norvo::XmlElement& data =
          *doc->DocumentElement()->FirstChildElement()->FirstChildElement()->ChildElements()[1];
      std::string text = norvo::TakeElementSingleText(data);
      auto bytes = norvo::DecodeBase64Text(text);
      // Frees the buffer, which clear() would keep. It comes after decoding, so text and bytes
      // exist together at that point, and the peak includes both.
      text = std::string();
      values[2] = long(bytes.size() / 1024);
      benchmark::DoNotOptimize(bytes.data());
    }
  }
  if (write(reportFd, values, sizeof values) != sizeof values) _exit(1);
  _exit(0);
}

// Runs during static initialisation, so a child with both variables set never reaches the
// benchmark library. In an ordinary run it is simply false.
const bool kIsScenarioProcess = [] {
  const char* scenario = std::getenv(kScenarioVariable);
  const char* fd = std::getenv(kReportFdVariable);
  if (scenario && fd) RunScenario(Scenario(std::atoi(scenario)), std::atoi(fd));
  return false;
}();

void MeasurePeak(benchmark::State& state, Scenario scenario) {
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      setenv(kScenarioVariable, std::to_string(int(scenario)).c_str(), 1);
      // The pipe's write end has no close-on-exec flag, so it stays open under the same number in
      // the new program.
      setenv(kReportFdVariable, std::to_string(fds[1]).c_str(), 1);
      execl("/proc/self/exe", "bench_xml_parse", static_cast<char*>(nullptr));
      _exit(127);
    }
    // The parent must drop its own write end; otherwise the read below would wait forever if the
    // child died without reporting.
    close(fds[1]);
    long values[3] = {0, 0, 0};
    if (read(fds[0], values, sizeof values) != sizeof values) std::abort();
    close(fds[0]);
    int status = 0;
    rusage usage{};
    // Returns the usage of this one child, so earlier children do not affect the figure. Linux
    // gives ru_maxrss in KiB, hence the division by 1024 below.
    wait4(pid, &status, 0, &usage);
    state.counters["input_MiB"] = double(values[0]) / 1024;
    state.counters["rss_with_input_MiB"] = double(values[1]) / 1024;
    state.counters["decoded_MiB"] = double(values[2]) / 1024;
    state.counters["peak_MiB"] = double(usage.ru_maxrss) / 1024;
  }
}

void BM_PeakMemory_ParseKeepingInput(benchmark::State& state) {
  MeasurePeak(state, Scenario::ParseKeepingInput);
}
void BM_PeakMemory_ParseReleasingInput(benchmark::State& state) {
  MeasurePeak(state, Scenario::ParseReleasingInput);
}
void BM_PeakMemory_UploadPath(benchmark::State& state) { MeasurePeak(state, Scenario::UploadPath); }
// One iteration is enough, because the result is the memory counters and not the time.
BENCHMARK(BM_PeakMemory_ParseKeepingInput)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakMemory_ParseReleasingInput)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakMemory_UploadPath)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
