// Text files beside python3 on the same files, each side in the same mode:
// reading a 64 MB CR LF file line by line (text mode: our "r" against
// python3's text readline() with universal newlines; binary: "rb" against
// "rb"), and writing 64 MB in 80-byte strings (text mode: our "w" against
// python3's text write() with CR LF newlines; binary: "wb" against "wb");
// then appends per second from 8 lines to one append file.
//
// Each side reports the processor time (user + system) of its loop as the
// iteration time: ours the process's, python3 its own (time.process_time()),
// its start-up not counted. Run the program pinned (taskset), so that
// python3 runs on the same processors. python3's text mode decodes its
// bytes as latin-1, one character a byte, the cheapest decoding that keeps
// them all.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/value/tag_var.h"
#include "services/files/text_file.h"
#include "services/files/txt_append.h"

namespace {

constexpr size_t kFileBytes = 64u << 20;
constexpr size_t kPieceBytes = 80;

std::string BenchPath(const char* name) {
  return (std::filesystem::temp_directory_path() / name).string();
}

// A 64 MB file of CR LF lines of 78 characters, made once.
const std::string& CrLfFile() {
  static const std::string path = [] {
    const std::string p = BenchPath("vttel-text-bench-crlf.txt");
    std::string line(78, 'x');
    line += "\r\n";
    FILE* f = std::fopen(p.c_str(), "wb");
    for (size_t n = 0; n < kFileBytes; n += line.size())
      std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
    return p;
  }();
  return path;
}

// Runs a python3 program that prints the processor seconds of its loop.
double PythonSeconds(const std::string& program) {
  const std::string command = "python3 -c '" + program + "'";
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return -1;
  double seconds = -1;
  if (std::fscanf(p, "%lf", &seconds) != 1) seconds = -1;
  pclose(p);
  return seconds;
}

// python3's open(path, ...) arguments for a mode: binary, or text with
// latin-1 and the newline argument given.
std::string PythonOpen(const std::string& path, bool binary, const char* mode,
                       const char* newline) {
  if (binary) return "open(\"" + path + "\", \"" + mode + "b\")";
  return "open(\"" + path + "\", \"" + mode + "\", encoding=\"latin-1\", newline=" + newline + ")";
}

void BytesProcessed(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

// Our side: the process's processor seconds of each run of loop.
template <typename Loop>
void TimeLoop(benchmark::State& state, Loop loop) {
  for (auto _ : state) {
    const std::clock_t start = std::clock();
    loop();
    state.SetIterationTime(static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC);
  }
  BytesProcessed(state);
}

// The python3 side: its own processor seconds of each run of program.
void TimePython(benchmark::State& state, const std::string& program) {
  for (auto _ : state) state.SetIterationTime(PythonSeconds(program));
  BytesProcessed(state);
}

// Every benchmark below: range(0) 0 text mode, 1 binary; manual time is
// processor time.
void ModeArgs(benchmark::internal::Benchmark* b) {
  b->ArgName("binary")->Arg(0)->Arg(1)->UseManualTime()->Iterations(3)->Unit(
      benchmark::kMillisecond);
}

void BM_ReadLine(benchmark::State& state) {
  const std::string& path = CrLfFile();
  int64_t lines = 0;
  TimeLoop(state, [&] {
    services::TTextFileRead file(path, state.range(0) != 0 ? "rb" : "r");
    engine::TagVar line;
    while (file.ReadLine(line) >= 0) ++lines;
  });
  benchmark::DoNotOptimize(lines);
}
BENCHMARK(BM_ReadLine)->Apply(ModeArgs);

void BM_PythonReadline(benchmark::State& state) {
  const bool binary = state.range(0) != 0;
  const std::string program = "import time\nf = " + PythonOpen(CrLfFile(), binary, "r", "None") +
                              "\nt = time.process_time()\nn = 0\nfor l in iter(f.readline, " +
                              (binary ? "b\"\"" : "\"\"") +
                              "): n += 1\nprint(time.process_time() - t)\n";
  TimePython(state, program);
}
BENCHMARK(BM_PythonReadline)->Apply(ModeArgs);

void BM_Write80ByteStrings(benchmark::State& state) {
  const std::string path = BenchPath("vttel-text-bench-out.txt");
  const std::string piece(kPieceBytes, 'y');
  engine::TagVar value;
  value.SetBytes(piece.data(), piece.size());
  TimeLoop(state, [&] {
    services::TTextFileRead file(path, state.range(0) != 0 ? "wb" : "w");
    for (size_t n = 0; n < kFileBytes; n += kPieceBytes) file.Write(value);
  });
  std::filesystem::remove(path);
}
BENCHMARK(BM_Write80ByteStrings)->Apply(ModeArgs);

void BM_PythonWrite80ByteStrings(benchmark::State& state) {
  const bool binary = state.range(0) != 0;
  const std::string path = BenchPath("vttel-text-bench-py.txt");
  const std::string program =
      "import time\nf = " + PythonOpen(path, binary, "w", "\"\\r\\n\"") +
      "\nb = " + (binary ? "b" : "") + "\"y\" * " + std::to_string(kPieceBytes) +
      "\nt = time.process_time()\nfor i in range(" + std::to_string(kFileBytes / kPieceBytes) +
      "): f.write(b)\nf.close()\nprint(time.process_time() - t)\n";
  TimePython(state, program);
  std::filesystem::remove(path);
}
BENCHMARK(BM_PythonWrite80ByteStrings)->Apply(ModeArgs);

// Appends (mode 3, with the time and line prefix) from 8 lines to one file.
void BM_AppendFromEightLines(benchmark::State& state) {
  static services::TTxtAppend appender;
  static const std::string path = BenchPath("vttel-append-bench.txt");
  const int32_t line = static_cast<int32_t>(state.thread_index());
  for (auto _ : state) appender.Append(path, line, "an appended line of the bench", 3);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendFromEightLines)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
