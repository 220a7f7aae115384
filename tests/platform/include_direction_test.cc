// Includes point one way: each layer, and each folder of the engine,
// telephony and services layers, includes only the folders below it and its
// own, whatever the form of the include line. The order is the table of
// cmake/VttelLayer.cmake (vttel_unit), given to this test as
// VTTEL_UNIT_TABLE ("folder:below below|folder:..."); the folders with rules
// of their own (VTTEL_OWN_RULE_FOLDERS) may be included by none of them but
// include/, which the table names.
//
// This test reads the include lines of the sources; tools/include_direction.py
// (the test IncludeDirection.CompiledIncludes) checks what the compiler
// included into every object of the build, however it was reached.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/platform/include_directive.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The blank-separated words of a text.
std::set<std::string> Words(std::string_view text) {
  std::set<std::string> words;
  while (!text.empty()) {
    const size_t blank = text.find(' ');
    if (blank != 0) words.insert(std::string(text.substr(0, blank)));
    if (blank == std::string_view::npos) break;
    text.remove_prefix(blank + 1);
  }
  return words;
}

// A folder of a layer and the folders its files may include: its own, the
// folders the table names below it and, in turn, what those may include.
struct Unit {
  std::string folder;
  std::vector<std::string> may_include;
};

// The table of cmake/VttelLayer.cmake, each folder after the folders below it.
const std::vector<Unit>& Units() {
  static const std::vector<Unit> units = [] {
    std::vector<Unit> table;
    std::map<std::string, std::set<std::string>> reach = {{"include", {}}};
    std::string_view text = VTTEL_UNIT_TABLE;
    while (!text.empty()) {
      const size_t bar = text.find('|');
      const std::string_view entry = text.substr(0, bar);
      text.remove_prefix(bar == std::string_view::npos ? text.size() : bar + 1);
      const size_t colon = entry.find(':');
      const std::string folder(entry.substr(0, colon));
      std::set<std::string>& mine = reach[folder];
      mine.insert(folder);
      for (const std::string& below : Words(entry.substr(colon + 1))) {
        mine.insert(below);
        mine.insert(reach[below].begin(), reach[below].end());
      }
      table.push_back(Unit{folder, std::vector<std::string>(mine.begin(), mine.end())});
    }
    return table;
  }();
  return units;
}

// The folders with rules of their own: the public C headers (which two
// units may include), the programs, the tests, the fuzz targets, the
// benchmarks and the demo (which no unit may include). Files in any folder
// under them belong to them.
const std::set<std::string>& OtherFolders() {
  static const std::set<std::string> folders = Words(VTTEL_OWN_RULE_FOLDERS);
  return folders;
}

const Unit* FindUnit(std::string_view folder) {
  for (const Unit& u : Units()) {
    if (folder == u.folder) return &u;
  }
  return nullptr;
}

// The unit of a path relative to the source root ("services/net/x.h"): its
// folder when that is a unit, the folder with rules of its own that holds
// it, or "" for a folder the table does not know.
std::string UnitOf(std::string_view path) {
  const std::string folder = fs::path(path).parent_path().generic_string();
  if (FindUnit(folder) != nullptr) return folder;
  for (std::string_view other : OtherFolders()) {
    if (path.size() > other.size() && path.starts_with(other) && path[other.size()] == '/') {
      return std::string(other);
    }
  }
  return "";
}

// A relative path that stays inside the tree.
bool InTree(const fs::path& path) {
  return !path.empty() && path.is_relative() && *path.begin() != "..";
}

// The file of the tree, relative to the source root, that an include in
// `file` (relative to the root) names, found as the compiler finds it: a
// quoted path beside the including file first, then any path from the
// source root (the include root). A path that does not leave the tree and
// names a file of it, or starts with a folder of it, is that tree path; a
// path that leaves the tree or names neither (a system header) gives "".
std::string TreePath(const fs::path& root, std::string_view file, const IncludeDirective& d) {
  if (!d.angle) {
    const fs::path beside = (fs::path(file).parent_path() / d.path).lexically_normal();
    if (InTree(beside) && fs::is_regular_file(root / beside)) return beside.generic_string();
  }
  const fs::path from_root = fs::path(d.path).lexically_normal();
  if (!InTree(from_root)) return "";
  if (fs::is_regular_file(root / from_root) ||
      (from_root.has_parent_path() && fs::is_directory(root / *from_root.begin()))) {
    return from_root.generic_string();
  }
  return "";
}

// Whether a file of unit `from` may include the tree file `header`.
bool MayInclude(std::string_view from, std::string_view header) {
  const Unit* unit = FindUnit(from);
  const std::string to = UnitOf(header);
  return unit != nullptr && !to.empty() &&
         std::find(unit->may_include.begin(), unit->may_include.end(), to) !=
             unit->may_include.end();
}

// The top folders whose files the table rules: every folder at the source
// root but the folders with rules of their own, hidden folders and build
// trees.
std::vector<fs::path> RuledTops(const fs::path& root) {
  std::vector<fs::path> tops;
  for (const auto& entry : fs::directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_directory() || name.starts_with(".") || name == "build" ||
        fs::exists(entry.path() / "CMakeCache.txt") || OtherFolders().count(name) != 0) {
      continue;
    }
    tops.push_back(entry.path());
  }
  return tops;
}

// The C++ files of the layers (under the ruled top folders: sources,
// headers and the files of other extensions that they include), relative
// to the source root, in order.
std::vector<std::string> LayerFiles(const fs::path& root) {
  std::vector<std::string> files;
  for (const fs::path& top : RuledTops(root)) {
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
      const std::string ext = entry.path().extension().string();
      if (entry.is_regular_file() &&
          (ext == ".cc" || ext == ".h" || ext == ".inc" || ext == ".def")) {
        files.push_back(fs::relative(entry.path(), root).generic_string());
      }
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Calls f(tree path, line number, line) for each include of a file of the
// tree that names a file of the tree.
void ForEachInclude(const fs::path& root, const std::string& file,
                    const std::function<void(const std::string&, int, const std::string&)>& f) {
  std::ifstream in(root / file);
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    const auto directive = IncludeOf(line);
    if (!directive) continue;
    const std::string header = TreePath(root, file, *directive);
    if (!header.empty()) f(header, n, line);
  }
}

using Graph = std::map<std::string, std::set<std::string>>;

// Each cycle a depth-first walk of the graph closes ("a -> b -> a").
std::vector<std::string> Cycles(const Graph& edges) {
  std::vector<std::string> cycles;
  std::map<std::string, int> state;  // 1 on the path, 2 done
  std::vector<std::string> path;
  std::function<void(const std::string&)> visit = [&](const std::string& u) {
    state[u] = 1;
    path.push_back(u);
    if (auto out = edges.find(u); out != edges.end()) {
      for (const std::string& v : out->second) {
        if (state[v] == 1) {
          std::string cycle;
          for (auto it = std::find(path.begin(), path.end(), v); it != path.end(); ++it) {
            cycle += *it + " -> ";
          }
          cycles.push_back(cycle + v);
        } else if (state[v] == 0) {
          visit(v);
        }
      }
    }
    path.pop_back();
    state[u] = 2;
  };
  for (const auto& [u, out] : edges) {
    if (state[u] == 0) visit(u);
  }
  return cycles;
}

TEST(IncludeDirection, IncludeDirectivesOfEveryForm) {
  struct Case {
    const char* line;
    const char* path;  // "" for no directive
    bool angle;
  };
  const Case cases[] = {
      {"#include \"platform/clock.h\"", "platform/clock.h", false},
      {"  #  include <telephony/call/vt_call.h>", "telephony/call/vt_call.h", true},
      {"#include\t\"../../services/net/http_server.h\" // why", "../../services/net/http_server.h",
       false},
      {"#include <string>", "string", true},
      {"// #include \"frame/log.h\"", "", false},
      {"#include \"frame/log.h", "", false},
      {"#include VTTEL_HEADER", "", false},
      {"#include_next <string>", "", false},
      {"#define X \"frame/log.h\"", "", false},
  };
  for (const Case& c : cases) {
    const auto directive = IncludeOf(c.line);
    EXPECT_EQ(directive.has_value(), *c.path != '\0') << c.line;
    if (!directive) continue;
    EXPECT_EQ(directive->path, c.path) << c.line;
    EXPECT_EQ(directive->angle, c.angle) << c.line;
  }
}

TEST(IncludeDirection, UnitsOfPathsAndWhatTheyMayInclude) {
  struct Case {
    const char* file;
    const char* line;
    bool allowed;
  };
  const Case cases[] = {
      {"services/net/http_client.cc", "#include \"services/net/connect.h\"", true},
      {"services/net/http_client.cc", "#include \"connect.h\"", true},
      {"services/net/http_client.cc", "#include \"engine/script/tel_basic.h\"", true},
      {"services/net/http_client.cc", "#include <string>", true},
      {"services/db/syb.cc", "#include \"services/text/calendar.h\"", false},
      {"services/db/syb.cc", "#include \"../text/calendar.h\"", false},
      {"services/db/syb.cc", "#include <services/text/calendar.h>", false},
      {"services/db/syb.cc", "  #  include \"services/process_stores.h\"", false},
      {"services/db/wrndb_client.h", "#include \"include/wrndbapi.h\"", true},
      {"services/text/calendar.cc", "#include \"include/wrndbapi.h\"", false},
      {"services/process_stores.cc", "#include \"services/db/db_connection_pool.h\"", true},
      {"services/process_stores.cc", "#include \"db/db_connection_pool.h\"", true},
      {"services/service_statements.cc", "#include \"telephony/call/vt_call.h\"", false},
      {"engine/script/tel_basic.h", "#include \"services/db/data_set.h\"", false},
      {"engine/run/run_loop.cc", "#include \"engine/compile/complex_expre.h\"", true},
      {"engine/compile/load_file.cc", "#include \"engine/run/run_stores.h\"", false},
      {"engine/value/tag_var.cc", "#include \"engine/script/run_fault.h\"", false},
      {"engine/value/tag_var.cc", "#include <telephony/call/vt_call.h>", false},
      {"engine/value/map_table.cc", "#include \"../../services/net/http_server.h\"", false},
      {"engine/value/map_table.cc", "#include \"./map_element.h\"", true},
      {"engine/value/map_table.cc", "#include \"../../../../usr/include/stdio.h\"", true},
      {"engine/debug/script_debug.cc", "#include \"engine/statement_context.h\"", false},
      {"engine/statement_context.cc", "#include \"engine/debug/script_debug.h\"", true},
      {"telephony/call/vt_call.cc", "#include \"engine/script/tel_basic.h\"", true},
      {"telephony/call/vt_call.h", "#include \"telephony/voice/pc_voice.h\"", true},
      {"telephony/call/cell_keys.cc", "#include \"vt_call.h\"", true},
      {"telephony/voice/voice_path.cc", "#include \"telephony/call/vt_call.h\"", false},
      {"telephony/voice/voice_path.cc", "#include \"telephony/fax/text_fax.h\"", false},
      {"telephony/fax/text_fax.cc", "#include \"telephony/voice/voice_wav.h\"", false},
      {"telephony/board/vir_call.cc", "#include \"telephony/call/vt_call.h\"", true},
      {"telephony/board/vir_call.cc", "#include \"telephony/tel_drive.h\"", false},
      {"telephony/board/vt_card.cc", "#include \"telephony/statements/line_statement.h\"", false},
      {"telephony/call/vt_call.cc", "#include \"telephony/board/vt_card.h\"", false},
      {"telephony/statements/call_statements.cc", "#include \"telephony/board/vir_call.h\"", true},
      {"telephony/statements/call_statements.cc", "#include \"telephony/tel_drive.h\"", false},
      {"telephony/tel_drive.cc", "#include \"telephony/statements/line_statement.h\"", true},
      {"services/sip/sip_client.cc", "#include \"services/net/connect.h\"", false},
      {"engine/value/tag_var.cc", "#include \"services/sip/sip_client.h\"", false},
      {"services/text/calendar.cc", "#include \"tests/test_support.h\"", false},
      {"frame/log.cc", "#include \"tests/test_support.h\"", false},
      {"platform/clock.cc", "#include <platform/clock.h>", true},
      {"platform/clock.cc", "// #include \"frame/log.h\"", true},
  };
  const fs::path root(VTTEL_SOURCE_DIR);
  for (const Case& c : cases) {
    const auto directive = IncludeOf(c.line);
    const std::string header = directive ? TreePath(root, c.file, *directive) : "";
    EXPECT_EQ(header.empty() || MayInclude(UnitOf(c.file), header), c.allowed)
        << c.file << ": " << c.line << " (names \"" << header << "\")";
  }
}

TEST(IncludeDirection, EveryFolderOfTheLayersIsInTheTable) {
  const fs::path root(VTTEL_SOURCE_DIR);
  std::set<std::string> folders;
  for (const std::string& file : LayerFiles(root)) {
    folders.insert(fs::path(file).parent_path().generic_string());
  }
  ASSERT_GT(folders.size(), 20u);
  for (const std::string& folder : folders) {
    EXPECT_NE(FindUnit(folder), nullptr)
        << folder << "/ holds C++ files but is not a folder of the include table (nor of its "
        << "layer's folders in cmake/VttelLayer.cmake)";
  }
}

TEST(IncludeDirection, EveryFileIncludesOnlyWhatItMay) {
  const fs::path root(VTTEL_SOURCE_DIR);
  const std::vector<std::string> files = LayerFiles(root);
  ASSERT_GT(files.size(), 500u);
  for (const std::string& file : files) {
    const std::string from = UnitOf(file);
    if (FindUnit(from) == nullptr) continue;  // EveryFolderOfTheLayersIsInTheTable
    ForEachInclude(root, file, [&](const std::string& header, int n, const std::string& line) {
      if (MayInclude(from, header)) return;
      const std::string to = UnitOf(header);
      ADD_FAILURE() << file << ":" << n << ": " << line << "\n  (" << from
                    << (to.empty() ? " includes a folder that is not in the include table: "
                                   : " may not include " + to + ": ")
                    << header << ")";
    });
  }
}

TEST(IncludeDirection, TheFoldersIncludeEachOtherWithoutACycle) {
  // The folder graph of the includes as they are, beside the table.
  const fs::path root(VTTEL_SOURCE_DIR);
  Graph edges;
  for (const std::string& file : LayerFiles(root)) {
    const std::string from = UnitOf(file);
    ForEachInclude(root, file, [&](const std::string& header, int, const std::string&) {
      const std::string to = UnitOf(header);
      if (to != from) edges[from].insert(to);
    });
  }
  // A sign that the includes were read: the line kinds include the call
  // object, the line drive includes the cards.
  EXPECT_EQ(edges["telephony/board"].count("telephony/call"), 1u);
  EXPECT_EQ(edges["telephony"].count("telephony/board"), 1u);
  for (const std::string& cycle : Cycles(edges)) ADD_FAILURE() << "folder include cycle: " << cycle;
}

TEST(IncludeDirection, ServicesFilesIncludeEachOtherWithoutACycle) {
  // A unit here is a header with its source file (the path without the
  // extension).
  const fs::path root(VTTEL_SOURCE_DIR);
  auto stem = [](std::string_view path) { return std::string(path.substr(0, path.rfind('.'))); };
  Graph edges;
  for (const std::string& file : LayerFiles(root)) {
    if (!file.starts_with("services/")) continue;
    std::set<std::string>& out = edges[stem(file)];
    ForEachInclude(root, file, [&](const std::string& header, int, const std::string&) {
      if (header.starts_with("services/") && stem(header) != stem(file)) {
        out.insert(stem(header));
      }
    });
  }
  ASSERT_GT(edges.size(), 50u);
  for (const std::string& cycle : Cycles(edges)) ADD_FAILURE() << "include cycle: " << cycle;
}

}  // namespace
}  // namespace platform
