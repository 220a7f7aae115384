/*
 * Keeps one factory per keyword row in a fixed array, plus three process-wide function pointers
 * held in atomics for script-function calls and external-library calls. Registration fills an
 * empty row once and never replaces it. Lookups read the row directly, and Build turns a row
 * without a factory into an error naming the keyword.
 */
#include "engine/script/statement_registry.h"

#include <atomic>

namespace engine {

namespace {

std::atomic<CallFactory> call_factory{nullptr};
// Declared and Build are stored and loaded as two separate atomics, so a matching pair depends on
// SetDllCallFactory finishing before any compile reads them.
std::atomic<decltype(DllCallFactory::Declared)> dll_declared{nullptr};
std::atomic<decltype(DllCallFactory::Build)> dll_build{nullptr};

}  // namespace

void SetCallFactory(CallFactory factory) { call_factory.store(factory); }

CallFactory GetCallFactory() { return call_factory.load(); }

void SetDllCallFactory(const DllCallFactory& factory) {
  dll_declared.store(factory.Declared);
  dll_build.store(factory.Build);
}

DllCallFactory GetDllCallFactory() {
  DllCallFactory factory;
  factory.Declared = dll_declared.load();
  factory.Build = dll_build.load();
  return factory;
}

bool StatementRegistry::Register(std::string_view keyword, StatementFactory factory) {
  return RegisterRow(Keywords().FindKeyword(keyword), factory);
}

bool StatementRegistry::RegisterRow(int row, StatementFactory factory) {
  // Rejects out-of-range rows (including kNoKeyword from an unknown name), the compiler's own rows
  // and a null factory.
  if (row < 0 || row >= kKeywordCount || IsCompilerRow(row) || factory == nullptr) return false;
  StatementFactory& slot = factories_[static_cast<size_t>(row)];
  // The first registration wins; a duplicate returns false and leaves the existing factory in
  // place.
  if (slot != nullptr) return false;
  slot = factory;
  return true;
}

StatementFactory StatementRegistry::Find(int row) const {
  if (row < 0 || row >= kKeywordCount) return nullptr;
  return factories_[static_cast<size_t>(row)];
}

TagOper* StatementRegistry::Build(const StatementBuild& build, std::string* error) const {
  StatementFactory factory = Find(build.row);
  if (factory == nullptr) {
    *error = "语句未实现: ";
    // The keyword name is appended only for an in-range row, so an unknown row gets the bare
    // prefix.
    if (build.row >= 0 && build.row < kKeywordCount) *error += Keywords().row(build.row).name;
    return nullptr;
  }
  return factory(build, error);
}

std::vector<int> StatementRegistry::Missing(StatementFamily family) const {
  std::vector<int> rows;
  // Rows before kFirstStatementRow are never reported, whatever their family.
  for (int i = kFirstStatementRow; i < kKeywordCount; ++i) {
    if (Keywords().row(i).family == family && factories_[static_cast<size_t>(i)] == nullptr) {
      rows.push_back(i);
    }
  }
  return rows;
}

StatementRegistry& Statements() {
  // A function-local static, built on first use.
  static StatementRegistry registry;
  return registry;
}

}  // namespace engine
