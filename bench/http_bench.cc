// The HTTP server beside nginx (one worker, started for this run by the
// test servers helper): eight threads of this program calling the
// statements, each as a line of its own, sharing one listener (not lines
// that vttel runs from scripts), each taking requests with
// "HttpServerRecv(" and answering a 10 KB body with "HttpServerSend(",
// against nginx serving that file, both under
// ab -n 10000 -c 8. The servers are pinned to two processors (nginx's
// processes, and this process with its line threads), ab to two others;
// runs of each side are taken in turn. Each run gives the requests per
// second (ab's) and the server's processor time per request: user + system
// of the whole server process over the run (this process's rusage; nginx's
// master and worker through /proc/PID/task/TID/schedstat), divided by the
// requests. Medians and ranges of the runs; goal at least half nginx's
// requests per second.
//
//   http_bench [--server-cpus A,B] [--ab-cpus C,D] [--rounds N]
//
// (default: the four last processors of the machine, 5 rounds). "Http("
// against curl is measured as whole processes by bench/http_vs_curl.py.
#include <netinet/in.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_paths.h"
#include "engine/compile/control_compile.h"
#include "engine/compile/expression_hook.h"
#include "engine/run/script_control.h"
#include "engine/script/keyword_table.h"
#include "engine/script/line_call.h"
#include "engine/script/statement_registry.h"
#include "engine/script/tel_basic.h"
#include "services/net/socket_set.h"
#include "services/service_statements.h"

namespace {

constexpr size_t kSmallBody = 10 * 1024;
constexpr int kLines = 8;
constexpr int kAbRequests = 10000;

std::string Run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

struct Options {
  std::string server_cpus;
  std::string ab_cpus;
  int rounds = 5;
};

Options ParseOptions(int argc, char** argv) {
  const int n = static_cast<int>(std::thread::hardware_concurrency());
  Options o;
  o.server_cpus = std::to_string(std::max(0, n - 4)) + "," + std::to_string(std::max(0, n - 3));
  o.ab_cpus = std::to_string(std::max(0, n - 2)) + "," + std::to_string(std::max(0, n - 1));
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--server-cpus") o.server_cpus = argv[i + 1];
    if (arg == "--ab-cpus") o.ab_cpus = argv[i + 1];
    if (arg == "--rounds") o.rounds = std::max(1, std::atoi(argv[i + 1]));
  }
  return o;
}

// Pins the calling thread (and the threads it starts later) to cpus ("A,B").
void PinSelf(const std::string& cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::stringstream list(cpus);
  std::string cpu;
  while (std::getline(list, cpu, ',')) CPU_SET(std::atoi(cpu.c_str()), &set);
  if (sched_setaffinity(0, sizeof set, &set) != 0) std::perror("sched_setaffinity");
}

struct Nginx {
  std::string helper =
      std::string("python3 ") + VTTEL_SOURCE_DIR + "/tests/servers/test_servers.py";
  std::string state = "/tmp/vttel_http_bench_" + std::to_string(getpid()) + ".state";
  std::string folder;
  int port = 0;
  int pid = 0;
  Nginx() {
    if (std::system((helper + " start nginx --state " + state).c_str()) != 0) std::abort();
    FILE* f = std::fopen(state.c_str(), "r");
    char kind[64], key[64], value[512];
    while (f != nullptr && std::fscanf(f, "%63s %63s %511s", kind, key, value) == 3) {
      if (std::string(key) == "port") port = std::atoi(value);
      if (std::string(key) == "folder") folder = value;
      if (std::string(key) == "pid") pid = std::atoi(value);
    }
    if (f != nullptr) std::fclose(f);
  }
  ~Nginx() { std::system((helper + " stop --state " + state).c_str()); }
  void Serve(const std::string& name, size_t size) const {
    std::string bytes(size, 'x');
    FILE* f = std::fopen((folder + "/www/" + name).c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  std::string Url(const std::string& name) const {
    return "http://127.0.0.1:" + std::to_string(port) + "/" + name;
  }
  // The master and its worker, every thread pinned to cpus.
  void Pin(const std::string& cpus) const {
    for (const int p : Processes()) {
      Run("taskset -a -p -c " + cpus + " " + std::to_string(p) + " >/dev/null");
    }
  }
  std::vector<int> Processes() const {
    std::vector<int> all = {pid};
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                           "/children");
    int child;
    while (children >> child) all.push_back(child);
    return all;
  }
  // Processor time of the master and worker so far, in seconds.
  double CpuSeconds() const {
    double total = 0;
    for (const int p : Processes()) {
      const std::string tasks = "/proc/" + std::to_string(p) + "/task";
      DIR* d = opendir(tasks.c_str());
      if (d == nullptr) continue;
      while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream stat(tasks + "/" + e->d_name + "/schedstat");
        double ns = 0;
        if (stat >> ns) total += ns / 1e9;
      }
      closedir(d);
    }
    return total;
  }
};

double SelfCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// ab's requests per second, 0 when a request failed.
double RequestsPerSecond(const std::string& ab_output) {
  const size_t at = ab_output.find("Requests per second:");
  if (at == std::string::npos || ab_output.find("Failed requests:        0") == std::string::npos) {
    std::fprintf(stderr, "%s\n", ab_output.c_str());
    return 0;
  }
  return std::atof(ab_output.c_str() + at + 20);
}

// One side's runs: requests per second and processor microseconds per
// request.
struct Runs {
  std::vector<double> rps, us;
  void Add(double r, double cpu_seconds) {
    rps.push_back(r);
    us.push_back(cpu_seconds * 1e6 / kAbRequests);
  }
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string Summary(const std::vector<double>& v, const char* format) {
  char text[128];
  const auto [low, high] = std::minmax_element(v.begin(), v.end());
  std::snprintf(text, sizeof text, format, Median(v), *low, *high);
  return text;
}

// A thread calling the statements as one line's script would, answering
// requests from the shared listener until told to stop.
void ServeLine(engine::TagTelBasic* script, int32_t listener, const std::atomic<bool>* stop) {
  engine::TagVar l, h, b, a, conn, empty, body;
  l.SetInt(listener);
  empty.SetString("");
  const std::string bytes(kSmallBody, 'x');
  body.SetBytes(bytes.data(), bytes.size());
  auto build = [script](const char* keyword, std::vector<engine::TagVar*> args) {
    engine::StatementBuild statement;
    statement.row = engine::Keywords().FindKeyword(keyword);
    statement.args = std::move(args);
    statement.script = script;
    std::string error;
    return std::unique_ptr<engine::TagOper>(engine::Statements().Build(statement, &error));
  };
  auto recv = build("HttpServerRecv(", {&l, &h, &b, &a});
  auto send = build("HttpServerSend(", {&conn, &empty, &body});
  while (!stop->load(std::memory_order_relaxed)) {
    const int32_t c = recv->Execute();
    if (c < 0) {
      // What a script does when nothing waits: "Sleep(0.001)".
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    conn.SetInt(c);
    send->Execute();
  }
}

// Eight threads of this process calling the statements, each for a line
// of its own, sharing one listener.
class ScriptServer {
 public:
  ScriptServer() {
    char dir[] = "/tmp/vttel_http_bench_XXXXXX";
    if (mkdtemp(dir) == nullptr || chdir(dir) != 0) std::abort();
    dir_ = dir;
    FILE* f = std::fopen("empty.vts", "w");
    std::fputs("\n", f);
    std::fclose(f);
    for (int i = 0; i < kLines; ++i) {
      calls_.push_back(std::make_unique<engine::LineCallBase>());
      calls_.back()->lineNo = i;
      scripts_.push_back(
          std::make_unique<engine::TagTelBasic>("empty.vts", i, calls_.back().get(), 0, nullptr));
    }
    engine::TagVar port_value;
    port_value.SetInt(0);
    engine::StatementBuild open;
    open.row = engine::Keywords().FindKeyword("HttpServerOpen(");
    open.args = {&port_value};
    open.script = scripts_[0].get();
    std::string error;
    listener_ =
        std::unique_ptr<engine::TagOper>(engine::Statements().Build(open, &error))->Execute();
    if (listener_ < 0) std::abort();
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(services::SocketSetOf(scripts_[0].get())
                    ->Find(listener_, services::SocketKind::kHttpListener),
                reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~ScriptServer() {
    scripts_.clear();
    std::remove("empty.vts");
    chdir("/");
    rmdir(dir_.c_str());
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  // The lines run only while a run lasts, so their polls take nothing from
  // nginx's runs.
  void Start() {
    stop_ = false;
    for (auto& s : scripts_) lines_.emplace_back(ServeLine, s.get(), listener_, &stop_);
  }
  void Stop() {
    stop_ = true;
    for (std::thread& t : lines_) t.join();
    lines_.clear();
  }

 private:
  std::string dir_;
  std::vector<std::unique_ptr<engine::LineCallBase>> calls_;
  std::vector<std::unique_ptr<engine::TagTelBasic>> scripts_;
  int32_t listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::vector<std::thread> lines_;
};

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  engine::RegisterStatementCompiler();
  engine::RegisterScriptControlStatements();
  services::RegisterServiceStatements();
  Nginx nginx;
  nginx.Pin(options.server_cpus);
  PinSelf(options.server_cpus);
  nginx.Serve("small.bin", kSmallBody);
  ScriptServer ours;
  const std::string ab =
      "taskset -c " + options.ab_cpus + " ab -q -n " + std::to_string(kAbRequests) + " -c 8 ";
  double load[3] = {0, 0, 0};
  getloadavg(load, 1);
  const double load_before = load[0];
  Runs theirs_runs, our_runs;
  for (int round = 0; round < options.rounds; ++round) {
    double cpu = nginx.CpuSeconds();
    double rps = RequestsPerSecond(Run(ab + nginx.Url("small.bin")));
    theirs_runs.Add(rps, nginx.CpuSeconds() - cpu);
    ours.Start();
    cpu = SelfCpuSeconds();
    rps = RequestsPerSecond(Run(ab + ours.Url()));
    const double used = SelfCpuSeconds() - cpu;
    ours.Stop();
    our_runs.Add(rps, used);
  }
  getloadavg(load, 1);
  std::printf(
      "10 KB under ab -n %d -c 8 (servers on processors %s, ab on %s), %d runs of each in "
      "turn:\n",
      kAbRequests, options.server_cpus.c_str(), options.ab_cpus.c_str(), options.rounds);
  std::printf("  8 threads calling the statements: %s req/s, %s us of processor per request\n",
              Summary(our_runs.rps, "%.0f (%.0f-%.0f)").c_str(),
              Summary(our_runs.us, "%.1f (%.1f-%.1f)").c_str());
  std::printf("  nginx (1 worker):                 %s req/s, %s us of processor per request\n",
              Summary(theirs_runs.rps, "%.0f (%.0f-%.0f)").c_str(),
              Summary(theirs_runs.us, "%.1f (%.1f-%.1f)").c_str());
  const double theirs_rps = Median(theirs_runs.rps);
  std::printf(
      "  ratio 8 statement threads / nginx: %.2fx requests per second (goal >= 0.5), %.2fx "
      "processor per "
      "request\n  load average before %.2f, after %.2f\n",
      theirs_rps > 0 ? Median(our_runs.rps) / theirs_rps : 0.0,
      Median(our_runs.us) / Median(theirs_runs.us), load_before, load[0]);
  return 0;
}
