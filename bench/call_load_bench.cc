// The call load: vttel, headless, on 240 E1 lines (8 trunks) of the
// simulated board, every line running a short call flow: answer, a 0.5 s
// prompt, the caller's keys up to "#", hang up. This program is the far
// end, through the board's control socket: it offers calls at a fixed rate
// on the lines that are free (each line's next call once its last one was
// released), presses "123#" when the prompt has ended, and counts.
//
//   call_load_bench [--program PATH] [--rates 100,240,300] [--seconds 30]
//                   [--vttel-cpus 6,7] [--load-cpus 4,5] [--key-gap-ms 0]
//                   [--folder DIR]
//
// vttel (the build's own, or PATH) runs pinned to --vttel-cpus through
// taskset, this program to --load-cpus. A warm-up call on every line comes
// first (it also waits for the lines to start); then for each rate calls
// are offered for --seconds and the calls still up are let end. The far
// end reads the board's events at the instants of its offers (every 5 ms
// while calls end), so answer times count from the offer to the first
// instant that saw the answer. Per rate:
//   answered_in_1s_per_s  calls answered within 1 s of their offer, per
//                         second of offering (an offer that finds no free
//                         line, or that the board refuses, is not answered);
//   answer_p50_ms, answer_p99_ms  from the offer to the ANSWER event, over
//                         the calls answered;
//   cpu_ms_per_call       vttel's own processor time (user + system, from
//                         /proc) from the first offer until the last call
//                         ended, over the calls answered; in brackets the
//                         part of the line threads and of the board's
//                         control thread (this far end's requests and
//                         events, which no real line has);
//   vttel_cpu_percent     that time over the same wall time, of one core;
//   load_average          the machine's one-minute load at the end.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_paths.h"
#include "simboard/control_client.h"

extern char** environ;

namespace {

using Steady = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kTrunks = 8;
constexpr int kLines = kTrunks * 30;
// The prompt's bytes as the line plays them (0.5 s of A-law); a board play
// of a ".WAV" name starts this far into the file.
constexpr size_t kPromptBytes = 4000;
constexpr size_t kWavPlayOffset = 200;
constexpr const char* kKeys = "123#";
constexpr auto kAnswerGoal = std::chrono::seconds(1);
// A line whose call the board refused is offered again after this.
constexpr auto kRefusedPause = std::chrono::milliseconds(50);
constexpr auto kStartBound = std::chrono::seconds(120);
constexpr auto kDrainBound = std::chrono::seconds(60);
constexpr auto kQuitBound = std::chrono::seconds(60);
constexpr auto kDrainStep = std::chrono::milliseconds(5);

constexpr const char* kScript =
    "SetSndDir(\"voc/\", \"voc/\", \"voc/\")\n"
    "SelectLan(0)\n"
    "SetEndKey(\"#\")\n"
    "SetBreak(1)\n"
    "WaitRing(1)\n"
    "Play(\"prompt\")\n"
    "key = \"\"\n"
    "GetKeys(key, 8, 10)\n"
    "Hangup()\n";

struct Options {
  std::string program = VTTEL_PROGRAM;
  std::vector<int> rates = {100, 240, 300};
  int seconds = 30;
  std::string vttel_cpus = "6,7";
  std::string load_cpus = "4,5";
  int key_gap_ms = 0;
  std::string folder;
};

std::vector<int> ParseList(const std::string& text) {
  std::vector<int> values;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) values.push_back(std::stoi(item));
  return values;
}

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--program") {
      o.program = value;
    } else if (name == "--rates") {
      o.rates = ParseList(value);
    } else if (name == "--seconds") {
      o.seconds = std::stoi(value);
    } else if (name == "--vttel-cpus") {
      o.vttel_cpus = value;
    } else if (name == "--load-cpus") {
      o.load_cpus = value;
    } else if (name == "--key-gap-ms") {
      o.key_gap_ms = std::stoi(value);
    } else if (name == "--folder") {
      o.folder = value;
    } else {
      return false;
    }
  }
  return argc % 2 == 1;
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A 44-byte-header A-law WAV file whose bytes from kWavPlayOffset on are
// the prompt.
std::string PromptWav() {
  const uint32_t data = static_cast<uint32_t>(kPromptBytes + kWavPlayOffset - 44);
  std::string wav;
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) wav.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto put16 = [&](uint16_t v) {
    wav.push_back(static_cast<char>(v));
    wav.push_back(static_cast<char>(v >> 8));
  };
  wav += "RIFF";
  put32(36 + data);
  wav += "WAVEfmt ";
  put32(16);
  put16(6);  // A-law
  put16(1);
  put32(8000);
  put32(8000);
  put16(1);
  put16(8);
  wav += "data";
  put32(data);
  for (uint32_t i = 0; i < data; ++i) wav.push_back(static_cast<char>(0xD5 ^ (i % 16)));
  return wav;
}

void WriteFolder(const fs::path& home) {
  fs::remove_all(home);
  fs::create_directories(home / "voc");
  fs::create_directories(home / "run");
  fs::permissions(home / "run", fs::perms::owner_all);
  WriteText(home / "VtTelRun.cfg",
            "IS_SHOW_FORM=no\nLANGUAGE_TYPE=EN\nIS_WRITE_LOG=1\nIS_IMMEDIATE_LOG=0\n"
            "LOG_FILE=vttel.log\nLOG_SIZE=80\nLOAD_DELAY=5\nVIR_LINES_NUM=0\n0-" +
                std::to_string(kLines - 1) + "=load.vts\n");
  WriteText(home / "SimBoard.ini", "Trunks=" + std::to_string(kTrunks) + "\nJournal=0\n");
  WriteText(home / "Card.ini", "CONF=NO\nFAX=NO\n");
  WriteText(home / "load.vts", kScript);
  WriteText(home / "voc" / "prompt.WAV", PromptWav());
}

void PinSelf(const std::string& cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu : ParseList(cpus)) CPU_SET(cpu, &set);
  if (sched_setaffinity(0, sizeof set, &set) != 0) std::perror("sched_setaffinity");
}

// vttel through taskset on its processors, in its folder, headless.
pid_t StartVttel(const Options& o, const fs::path& home) {
  std::vector<std::string> env = {"VTTEL_HOME=" + home.string(), "VTTEL_HEADLESS=1",
                                  "VTTEL_SOUND=null", "XDG_RUNTIME_DIR=" + (home / "run").string()};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("VTTEL_", 0) != 0 && entry.rfind("XDG_RUNTIME_DIR=", 0) != 0 &&
        entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0) {
      env.push_back(entry);
    }
  }
  std::vector<std::string> args = {"taskset", "-c", o.vttel_cpus, o.program};
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string out = (home / "vttel.out").string();
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addchdir_np(&actions, home.c_str());
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "taskset", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    std::fprintf(stderr, "cannot start taskset: %d\n", rc);
    std::exit(2);
  }
  return pid;
}

// User + system time in seconds of a process (/proc/<pid>/stat).
double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::stringstream fields(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(field);
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A thread's time on a processor in seconds (schedstat, in nanoseconds:
// the ticks of stat would lose up to one per thread) and its name.
double ThreadRunSeconds(const fs::path& task, std::string& name) {
  std::ifstream comm(task / "comm");
  std::getline(comm, name);
  std::ifstream schedstat(task / "schedstat");
  double ns = 0;
  schedstat >> ns;
  return ns / 1e9;
}

// vttel's processor time: the whole process, and the part of its line
// threads and of the board's control thread (the far end's requests and
// events).
struct VttelCpu {
  double all = 0;
  double lines = 0;
  double control = 0;

  static VttelCpu Of(pid_t pid) {
    const fs::path proc = "/proc/" + std::to_string(pid);
    VttelCpu cpu;
    cpu.all = CpuSeconds(pid);
    std::error_code error;
    for (const auto& task : fs::directory_iterator(proc / "task", error)) {
      std::string name;
      const double seconds = ThreadRunSeconds(task.path(), name);
      if (name.rfind("line run", 0) == 0) cpu.lines += seconds;
      if (name == "simboard-ctl") cpu.control += seconds;
    }
    return cpu;
  }
  VttelCpu operator-(const VttelCpu& before) const {
    return {all - before.all, lines - before.lines, control - before.control};
  }
};

double LoadAverage() {
  std::ifstream loadavg("/proc/loadavg");
  double one_minute = 0;
  loadavg >> one_minute;
  return one_minute;
}

bool Running(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == 0;
}

// The far end of the lines.
class FarEnd {
 public:
  FarEnd(const fs::path& home, pid_t vttel, int key_gap_ms)
      : socket_((home / "simboard.sock").string()), vttel_(vttel), key_gap_ms_(key_gap_ms) {}

  bool Connect() {
    const auto deadline = Steady::now() + kStartBound;
    while (Steady::now() < deadline && Running(vttel_)) {
      if (requests_.Connect(socket_, 1000) && events_.Connect(socket_, 1000) && events_.Events()) {
        return true;
      }
    }
    return false;
  }

  // One call on every line, and their ends: the lines have started.
  bool WarmUp() {
    for (int line = 0; line < kLines; ++line) free_.push_back(Line{line, Steady::now()});
    for (int line = 0; line < kLines; ++line) Offer();
    const auto deadline = Steady::now() + kStartBound;
    while (busy_ > 0 && Steady::now() < deadline && Running(vttel_)) {
      std::this_thread::sleep_for(kDrainStep);
      HandleEvents();
    }
    return busy_ == 0;
  }

  struct Figures {
    int offered = 0;
    int answered = 0;
    int answered_in_time = 0;
    std::vector<double> answer_ms;
  };

  // Offers calls at rate a second for seconds, then lets the calls end.
  Figures Run(int rate, int seconds) {
    figures_ = Figures{};
    const auto start = Steady::now();
    const auto end = start + std::chrono::seconds(seconds);
    const auto period = std::chrono::duration<double>(1.0 / rate);
    for (int64_t n = 0;; ++n) {
      const auto due = start + std::chrono::duration_cast<Steady::duration>(period * n);
      if (due >= end) break;
      std::this_thread::sleep_until(due);
      HandleEvents();
      ++figures_.offered;
      Offer();
    }
    const auto deadline = Steady::now() + kDrainBound;
    while (busy_ > 0 && Steady::now() < deadline && Running(vttel_)) {
      std::this_thread::sleep_for(kDrainStep);
      HandleEvents();
    }
    return figures_;
  }

 private:
  struct Line {
    int line;
    Steady::time_point free_from;
  };
  struct Call {
    bool up = false;
    bool answered = false;
    bool keys_sent = false;
    Steady::time_point offered;
  };

  // A call on the longest free line that the board takes; none when no line
  // is free.
  void Offer() {
    const auto now = Steady::now();
    for (size_t tries = free_.size(); tries > 0; --tries) {
      const Line next = free_.front();
      free_.pop_front();
      if (next.free_from > now) {
        free_.push_back(next);
        continue;
      }
      const std::string addr = "E" + std::to_string(next.line);
      calls_[next.line] = Call{true, false, false, Steady::now()};
      if (requests_.Call(addr, "13900000000", "8001") == "OK") {
        ++busy_;
        return;
      }
      calls_[next.line].up = false;
      free_.push_back(Line{next.line, now + kRefusedPause});
    }
  }

  // The events that have come. The far end reads them at its own instants
  // rather than waiting on its connection, so that the board's sends find
  // no reader to wake (which would charge vttel with waking this program).
  void HandleEvents() {
    for (std::optional<std::string> event = events_.NextEvent(0); event;
         event = events_.NextEvent(0)) {
      Handle(*event);
    }
  }

  // "EV <seq> <type> <addr> <args>"
  void Handle(const std::string& event) {
    std::stringstream words(event);
    std::string ev, seq, type, addr;
    words >> ev >> seq >> type >> addr;
    if (addr.size() < 2 || addr[0] != 'E') return;
    const int line = std::atoi(addr.c_str() + 1);
    if (line < 0 || line >= kLines || !calls_[line].up) return;
    Call& call = calls_[line];
    if (type == "ANSWER" && !call.answered) {
      call.answered = true;
      const auto waited = Steady::now() - call.offered;
      ++figures_.answered;
      if (waited <= kAnswerGoal) ++figures_.answered_in_time;
      figures_.answer_ms.push_back(std::chrono::duration<double, std::milli>(waited).count());
    } else if (type == "PLAYEND" && !call.keys_sent) {
      call.keys_sent = true;
      requests_.Keys(addr, kKeys, key_gap_ms_);
    } else if (type == "RELEASE") {
      call.up = false;
      --busy_;
      free_.push_back(Line{line, Steady::now()});
    }
  }

  const std::string socket_;
  const pid_t vttel_;
  const int key_gap_ms_;
  simboard::ControlClient requests_;
  simboard::ControlClient events_;
  std::deque<Line> free_;
  Call calls_[kLines];
  int busy_ = 0;
  Figures figures_;
};

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t at = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

void Quit(pid_t pid) {
  kill(pid, SIGTERM);
  const auto deadline = Steady::now() + kQuitBound;
  while (Running(pid)) {
    if (Steady::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: call_load_bench [--program PATH] [--rates 100,240,300] [--seconds 30] "
                 "[--vttel-cpus 6,7] [--load-cpus 4,5] [--key-gap-ms 0] [--folder DIR]\n");
    return 2;
  }
  const fs::path home =
      o.folder.empty() ? fs::temp_directory_path() / "vttel-call-load-bench" : fs::path(o.folder);
  WriteFolder(home);
  PinSelf(o.load_cpus);
  const pid_t vttel = StartVttel(o, home);
  FarEnd far(home, vttel, o.key_gap_ms);
  if (!far.Connect() || !far.WarmUp()) {
    std::fprintf(stderr, "vttel did not take a call on each of its %d lines (see %s)\n", kLines,
                 (home / "vttel.out").c_str());
    Quit(vttel);
    return 1;
  }
  std::printf("program=%s lines=%d prompt_ms=500 keys=%s key_gap_ms=%d vttel_cpus=%s\n",
              o.program.c_str(), kLines, kKeys, o.key_gap_ms, o.vttel_cpus.c_str());
  for (int rate : o.rates) {
    const VttelCpu cpu0 = VttelCpu::Of(vttel);
    const auto t0 = Steady::now();
    FarEnd::Figures f = far.Run(rate, o.seconds);
    const VttelCpu cpu = VttelCpu::Of(vttel) - cpu0;
    const double wall = std::chrono::duration<double>(Steady::now() - t0).count();
    const double per_call = f.answered > 0 ? 1000.0 / f.answered : 0.0;
    std::printf(
        "rate=%d offered=%d answered=%d answered_in_1s_per_s=%.1f answer_p50_ms=%.1f "
        "answer_p99_ms=%.1f cpu_ms_per_call=%.3f (lines %.3f, control %.3f) "
        "vttel_cpu_percent=%.1f load_average=%.2f\n",
        rate, f.offered, f.answered, f.answered_in_time / static_cast<double>(o.seconds),
        Percentile(f.answer_ms, 0.5), Percentile(f.answer_ms, 0.99), cpu.all * per_call,
        cpu.lines * per_call, cpu.control * per_call, cpu.all * 100 / wall, LoadAverage());
    std::fflush(stdout);
  }
  Quit(vttel);
  return 0;
}
