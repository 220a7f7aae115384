// The README's command lines work as written: every line of its "```sh"
// blocks is in the table below, either run here or set aside with the
// reason, and the table names no line the README lost.
//
// The lines run from the root of a checkout laid out as the README's user
// has it: tools/simboard.py, and demo/ running in vttel with the voices
// demo/make_voices.sh speaks (its monitor port closed, so that the test
// holds no fixed port; analog ports added for the lines that address them).
// No SIMBOARD_SOCKET is set: the client finds the demo's socket itself.
// "build/release/" in a line names the programs of the build under test.
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/vttel/doc_blocks.h"
#include "tests/vttel/vttel_fixture.h"

namespace vttel_test {
namespace {

enum class Use {
  kRun,       // run to its end: exit status 0, `expect` in its output
  kFollow,    // runs until stopped: started first, stopped by SIGTERM at the end
  kSetAside,  // not run here, for `expect`'s reason
};

struct ReadmeCommand {
  const char* line;  // as the README writes it, without its comment
  Use use;
  const char* expect;
};

constexpr char kFirewall[] = "changes the machine's firewall";

// In the README's order; the lines of kRun run in this order.
const ReadmeCommand kCommands[] = {
    {"./vttel.sh run", Use::kSetAside,
     "installs packages and builds; this test runs what it builds as it starts it"},
    {"./vttel.sh test", Use::kSetAside, "the suite itself"},
    {"tools/simboard.py call E3 13900000000 8001", Use::kRun, "OK"},
    {"tools/simboard.py wait PLAYEND E3 10000", Use::kRun, "PLAYEND E3"},
    {"tools/simboard.py keys E3 123#", Use::kRun, "OK"},
    {"tools/simboard.py wait RELEASE E3 30000", Use::kRun, "RELEASE E3"},
    {"tools/simboard.py state E3", Use::kRun, "OK"},
    {"tools/simboard.py events", Use::kFollow, "RELEASE E3"},
    {"tools/simboard.py lift A0", Use::kRun, "OK"},
    {"tools/simboard.py reject A1 3", Use::kRun, "OK"},
    {"build/release/tools/vtsrun --check demo/demo.vts", Use::kRun, ""},
    {"build/release/tools/vttelctl quit", Use::kRun, ""},
    {"nft add table inet vttel", Use::kSetAside, kFirewall},
    {"nft add chain inet vttel input '{ type filter hook input priority 0; policy accept; }'",
     Use::kSetAside, kFirewall},
    {"nft add rule inet vttel input tcp dport 2004 ip saddr 192.0.2.10 accept", Use::kSetAside,
     kFirewall},
    {"nft add rule inet vttel input tcp dport 2004 iifname lo accept", Use::kSetAside, kFirewall},
    {"nft add rule inet vttel input tcp dport 2004 drop", Use::kSetAside, kFirewall},
    {"iptables -A INPUT -p tcp --dport 2004 -s 192.0.2.10 -j ACCEPT", Use::kSetAside, kFirewall},
    {"iptables -A INPUT -p tcp --dport 2004 -i lo -j ACCEPT", Use::kSetAside, kFirewall},
    {"iptables -A INPUT -p tcp --dport 2004 -j DROP", Use::kSetAside, kFirewall},
};

// The command lines of the README's "```sh" blocks, comments cut off.
std::vector<std::string> ReadmeCommandLines() {
  std::vector<std::string> lines;
  for (const DocBlock& block : CheckoutDocBlocks("README.md")) {
    if (block.kind != "sh") continue;
    std::istringstream in(block.text);
    for (std::string line; std::getline(in, line);) {
      line = line.substr(0, line.find(" #"));
      line.erase(line.find_last_not_of(' ') + 1);
      if (!line.empty()) lines.push_back(line);
    }
  }
  return lines;
}

TEST(ReadmeCommands, TheTableHoldsEveryCommandOfTheReadme) {
  const std::vector<std::string> readme = ReadmeCommandLines();
  std::set<std::string> table;
  for (const ReadmeCommand& c : kCommands) table.insert(c.line);
  for (const std::string& line : readme) EXPECT_TRUE(table.contains(line)) << line;
  for (const std::string& line : table) {
    EXPECT_NE(std::find(readme.begin(), readme.end(), line), readme.end()) << line;
  }
}

// The words of a command line (no quoting needed by the lines run here),
// with "build/release/" naming the build under test.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  const std::string release = "build/release/tools/";
  if (words[0].starts_with(release)) {
    words[0] = std::string(VTTEL_TOOLS_DIR) + "/" + words[0].substr(release.size());
  }
  return words;
}

bool StartIn(SpawnedProgram* p, const std::string& dir, const std::string& line) {
  testing_support::ScopedChdir cd(dir);
  std::vector<std::string> words = Words(line);
  const std::string program = words[0];
  words.erase(words.begin());
  return p->Start(program, words);
}

// A checkout's root as the README's reader has it.
void LayOutCheckout(const TempDir& root) {
  namespace fs = std::filesystem;
  const fs::path source = VTTEL_SOURCE_DIR;
  fs::create_directories(root.File("tools"));
  fs::create_directories(root.File("demo"));
  fs::copy_file(source / "tools/simboard.py", root.File("tools/simboard.py"));
  chmod(root.File("tools/simboard.py").c_str(), 0755);
  for (const char* f : {"Card.ini", "demo.vts", "make_voices.sh"}) {
    fs::copy_file(source / "demo" / f, root.File(std::string("demo/") + f));
  }
  WriteFile(root.File("demo/SimBoard.ini"),
            ReadFile((source / "demo/SimBoard.ini").string()).value_or("") + "AnalogPorts=0,1\n");
  WriteFile(
      root.File("demo/VtTelRun.cfg"),
      ReadFile((source / "demo/VtTelRun.cfg").string()).value_or("") + "MONITOR_MAX_CONN=0\n");
}

TEST(ReadmeCommands, TheCommandsRunAsWrittenFromTheCheckoutsRoot) {
  TempDir root, runtime;
  LayOutCheckout(root);
  std::string out;
  ASSERT_EQ(RunToEnd("/bin/bash", {root.File("demo/make_voices.sh")}, &out, 120000), 0) << out;

  ScopedEnv home("VTTEL_HOME", root.File("demo"));
  ScopedEnv runtime_env("XDG_RUNTIME_DIR", runtime.path());
  ScopedEnv headless("VTTEL_HEADLESS", std::string("1"));
  ScopedEnv no_socket("SIMBOARD_SOCKET", std::nullopt);
  SpawnedProgram vttel;
  ASSERT_TRUE(vttel.Start(kVttel, {}));
  // Line 3 is E1 channel 3; its start is logged (the log's name carries
  // the date: "msg_log<date>_<time>.txt").
  const auto log = [&root] {
    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(root.File("demo"))) {
      if (entry.path().filename().string().starts_with("msg_log")) {
        all += ReadFile(entry.path().string()).value_or("");
      }
    }
    return all;
  };
  ASSERT_TRUE(WaitFor([&] { return log().find("3 Run: tId:") != std::string::npos; }, 90000))
      << log();

  // The event follower starts first; the events it must print come seconds
  // after its start (the line hangs up after its prompts), and it is
  // stopped before the board goes away.
  const ReadmeCommand* follow = nullptr;
  for (const ReadmeCommand& c : kCommands) {
    if (c.use == Use::kFollow) follow = &c;
  }
  ASSERT_NE(follow, nullptr);
  SpawnedProgram follower;
  ASSERT_TRUE(StartIn(&follower, root.path(), follow->line));
  for (const ReadmeCommand& c : kCommands) {
    if (c.use != Use::kRun) continue;
    SCOPED_TRACE(c.line);
    if (std::string(c.line).find("vttelctl quit") != std::string::npos && follow != nullptr) {
      follower.Kill(SIGTERM);
      EXPECT_EQ(follower.Wait(10000), 0) << follower.stderr_text();
      EXPECT_NE(follower.stdout_text().find(follow->expect), std::string::npos)
          << follower.stdout_text();
      follow = nullptr;
    }
    SpawnedProgram p;
    ASSERT_TRUE(StartIn(&p, root.path(), c.line));
    EXPECT_EQ(p.Wait(60000), 0) << p.stdout_text() << p.stderr_text();
    EXPECT_NE(p.stdout_text().find(c.expect), std::string::npos) << p.stdout_text();
  }
  EXPECT_EQ(follow, nullptr);
  EXPECT_EQ(vttel.Wait(kQuitMs), 0);
}

}  // namespace
}  // namespace vttel_test
