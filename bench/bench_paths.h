// Where the benchmarks find the checkout (its tools and the test servers'
// helper), the library the external-call benchmark loads and the program
// the call-load benchmark runs.
//
// The values are the build's own: bench/CMakeLists.txt writes them into one
// generated source (bench_paths.cc in the build folder), so no benchmark
// object names a folder of one checkout and the compiler cache reuses them
// from one clone to the next. Each VTTEL_* name below is a `const char*`
// fixed for the whole run.
#ifndef VTTEL_BENCH_BENCH_PATHS_H_
#define VTTEL_BENCH_BENCH_PATHS_H_

namespace bench_paths {

extern const char* const kSourceDir;        // the checkout
extern const char* const kExtcallBenchLib;  // the external-call benchmark's library
extern const char* const kVttelProgram;     // the build's vttel

}  // namespace bench_paths

#define VTTEL_SOURCE_DIR (::bench_paths::kSourceDir)
#define VTTEL_EXTCALL_BENCH_LIB (::bench_paths::kExtcallBenchLib)
#define VTTEL_PROGRAM (::bench_paths::kVttelProgram)

#endif  // VTTEL_BENCH_BENCH_PATHS_H_
