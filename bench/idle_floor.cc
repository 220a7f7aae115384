// idle_floor: the least an idle program with the same lines can cost, for
// bench/whole_idle_bench.py to print beside the program's own figure: as
// many bare threads as the program has lines, each doing only the waits
// an idle line does, and nothing else.
//
//   idle_floor e1      480 threads, each in waits of 5 s (an E1 line in
//                      "WaitRing(" looks at its channel every 5 s)
//   idle_floor analog  200 threads, each waiting 180 ms and then reading
//                      one shared word (a port's "Sleep(0.18)" and
//                      "GetHookState(")
//
// It runs until SIGTERM or SIGINT; "ready" on stdout once every thread
// waits.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Kind {
  const char* name;
  int threads;
  std::chrono::milliseconds wait;
};
constexpr Kind kKinds[] = {{"e1", 480, std::chrono::milliseconds(5000)},
                           {"analog", 200, std::chrono::milliseconds(180)}};

std::atomic<bool> stopping{false};
std::atomic<int> hook_word{0};
std::atomic<int> waiting{0};

// One line: its own lock and condition, as a line's wait has.
void Line(std::chrono::milliseconds wait) {
  std::mutex mu;
  std::condition_variable cv;
  std::unique_lock<std::mutex> hold(mu);
  waiting.fetch_add(1);
  while (!stopping.load(std::memory_order_relaxed)) {
    cv.wait_for(hold, wait);
    if (hook_word.load(std::memory_order_relaxed) != 0) break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const Kind* kind = nullptr;
  for (const Kind& k : kKinds) {
    if (argc == 2 && std::strcmp(argv[1], k.name) == 0) kind = &k;
  }
  if (kind == nullptr) {
    std::fprintf(stderr, "usage: idle_floor e1|analog\n");
    return 2;
  }
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // the threads inherit the mask
  std::vector<std::thread> lines;
  for (int i = 0; i < kind->threads; ++i) lines.emplace_back(Line, kind->wait);
  while (waiting.load() < kind->threads) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::printf("ready\n");
  std::fflush(stdout);
  int signal_number = 0;
  sigwait(&stop, &signal_number);
  // The threads end at their next wake; the process ends without waiting
  // for them.
  stopping.store(true);
  hook_word.store(1);
  std::_Exit(0);
}
