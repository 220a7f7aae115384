/*
 * Builds and compiles scripts. The main-script constructor creates the per-line stores and
 * built-in variables, imports a parent's variables into a child, loads and links the file, reports
 * unclosed constructs, prunes uncalled functions and summarizes, leaving 0 or -2 in initResult. A
 * function's constructor only takes its owner's line, run mode and call object and adds the two
 * temporaries. The run flags are atomics that any thread sets; each raising setter also raises the
 * attention word so the run loop looks at them, and the stores hear of a stop or of leaving the
 * line.
 */
#include "engine/script/tel_basic.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/script/keyword_table.h"
#include "frame/cpu_load.h"
#include "platform/clock.h"
#include "platform/file_ops.h"
#include "platform/message_service.h"

namespace engine {
namespace {

// Written once at start with release order and read with acquire order, so a reader sees what the
// installer set up before storing it.
std::atomic<LineCompiler> line_compiler{nullptr};

// The file-name and directory parts of a script path (the directory keeps
// its separator; without one the directory is "").
void SplitPath(std::string_view path, std::string* dir, std::string* file) {
  // Splits at the last '/' or '\\': "a/b\\c.vts" gives dir "a/b\\" and file "c.vts".
  size_t cut = path.find_last_of("/\\");
  if (cut == std::string_view::npos) {
    dir->clear();
    file->assign(path);
    return;
  }
  dir->assign(path.substr(0, cut + 1));
  file->assign(path.substr(cut + 1));
}

std::unique_ptr<TagVar> NewInt(std::string_view name, const char* note, int32_t value,
                               uint8_t read_only) {
  auto v = std::make_unique<TagVar>();
  v->InitInt(name, note, value, read_only);
  return v;
}

std::unique_ptr<TagVar> NewString(std::string_view name, const char* note, std::string_view text,
                                  uint8_t read_only) {
  auto v = std::make_unique<TagVar>();
  v->InitString(name, note, text, read_only);
  return v;
}

}  // namespace

void SetLineCompiler(LineCompiler compiler) {
  line_compiler.store(compiler, std::memory_order_release);
}

LineCompiler GetLineCompiler() { return line_compiler.load(std::memory_order_acquire); }

std::string ErrorFileName(int32_t line_no) { return "errmsg" + std::to_string(line_no) + ".txt"; }

TagTelBasic::TagTelBasic(std::string_view path, int32_t line_no, LineCallBase* call_object,
                         int32_t run_mode, TagTelBasic* env)
    : ScriptDefinition("_main_", nullptr, params_),
      sourcePath(path),
      lineNo(line_no),
      runMode(run_mode),
      isChild(env != nullptr ? 1 : 0),
      environment(env) {
  // Only a main script loaded to run on a positive line waits for the CPU; children and
  // stand-alone loads skip the wait.
  if (line_no > 0 && run_mode != 0 && env == nullptr) frame::WaitCpuIdle(20, 45);
  // Removing the previous error file first leaves only this compile's entries in it.
  platform::RemoveScriptFile(ErrorFileName(lineNo));
  call = call_object;
  // Without a call object, or with a negative line, nothing is compiled: no stores and no
  // built-ins exist and initResult is -2.
  if (call == nullptr || call->lineNo < 0) {
    initResult = -2;
    return;
  }
  CreateStores();
  // Runs after the check above, which CreateBuiltIns needs because it reads call->lineKind.
  CreateBuiltIns(/*main_script=*/true);
  // Variables are imported only when the parent enabled export.
  if (environment != nullptr && environment->exportVariables_) ImportVariables(*environment);
  compileState.errorCount = 0;
  compileState.warningCount = 0;
  platform::Clock& clock = platform::GetClock();
  const uint32_t start = clock.TickCount();
  const int32_t lines = LoadFile(0, path);
  LinkEnd();
  // TickCount is in milliseconds; the unsigned difference still gives the elapsed time across a
  // wrap.
  const double seconds = static_cast<double>(clock.TickCount() - start) / 1000.0;
  CheckOpenConstructs(lines < 0 ? 0 : lines);
  if (pruneFunctions == 1) PruneFunctions();
  // Reset to 0 before the summary, then set to -2 only if any error was counted.
  initResult = 0;
  Summarize(seconds);
  if (compileState.errorCount > 0) initResult = -2;
  SplitVariables();
}

TagTelBasic::TagTelBasic(std::string_view path, std::string_view function_name,
                         TagTelBasic* owner_script)
    : ScriptDefinition(function_name, owner_script, params_), sourcePath(path) {
  if (owner != nullptr) {
    runMode = owner->runMode;
    lineNo = owner->lineNo;
    call = owner->call;
  }
  // Only _tempVal and _retVal, so in both kinds of script they sit at kTempValIndex and
  // kRetValIndex.
  CreateBuiltIns(/*main_script=*/false);
  initResult = 0;
}

TagTelBasic::~TagTelBasic() {
  DeleteStore(StoreSlot::kSpeech);
  stopped_.store(1, std::memory_order_relaxed);
  DeleteStore(StoreSlot::kDatabases);
  DeleteStore(StoreSlot::kSockets);
  DeleteStore(StoreSlot::kHttpRequests);
  statements.Clear();
  compileState.pendingExpressions.clear();
  functions.Clear();
  allVariables.Clear();
  includes.Clear();
  DeleteStore(StoreSlot::kMessages);
  DeleteStore(StoreSlot::kTimers);
  // Resets every slot, including any not deleted by name above.
  for (auto& s : stores_) s.reset();
}

void TagTelBasic::LeaveLine() {
  stopped_.store(1, std::memory_order_relaxed);
  // The attention word is always the main script's, so a stop raised on a function wakes its
  // owner's loop.
  MainScript()->attention.Raise();
  // Functions, children and scripts without a call object only raise stopped; their stores and the
  // call are left alone.
  if (owner != nullptr || isChild || call == nullptr) return;
  for (auto& s : stores_) {
    if (s != nullptr) s->OnLeaveLine();
  }
  call->RaiseStop();
}

void TagTelBasic::CreateStores() {
  for (size_t i = 0; i < stores_.size(); ++i) {
    // A slot without a registered factory stays null, and store() then returns null for it.
    if (StoreFactory factory = FindStoreFactory(static_cast<StoreSlot>(i))) {
      stores_[i] = factory(*this);
    }
  }
}

void TagTelBasic::DeleteStore(StoreSlot slot) { stores_[static_cast<size_t>(slot)].reset(); }

void TagTelBasic::SetQuit(uint8_t flag) {
  quitRequest_.store(flag, std::memory_order_relaxed);
  // Clearing only stores 0 and raises nothing, since clearing a flag needs no attention word.
  if (flag == 0) return;
  attention.Raise();
  for (const auto& s : stores_) {
    if (s != nullptr) s->OnStop();
  }
}

void TagTelBasic::RequestEndRun() {
  endRun_.store(1, std::memory_order_relaxed);
  attention.Raise();
}

void TagTelBasic::SetStepMode(uint8_t flag) {
  stepMode.store(flag, std::memory_order_relaxed);
  // Clearing stepRelease takes back a step released earlier, so no statement slips through on the
  // mode change.
  stepRelease_.store(0, std::memory_order_relaxed);
  if (flag) attention.Raise();
}

void TagTelBasic::RaiseStopped() {
  stopped_.store(1);
  MainScript()->attention.Raise();
}

void TagTelBasic::RequestStop() {
  // Clearing the reload first makes IsReloadPending false, so the stop is handled as a quit and
  // not as a reload.
  SetReload(0);
  SetQuit(1);
  if (call != nullptr) call->RaiseStop();
  stopped_.store(1, std::memory_order_relaxed);
  attention.Raise();
  platform::WakeStopSleepers();
}

void TagTelBasic::CreateBuiltIns(bool main_script) {
  AddVariable(NewInt("_tempVal", "临时变量", 0, 0));
  AddVariable(NewInt("_retVal", "操作返回值", -1, 0));
  if (!main_script) return;
  std::string dir, file;
  SplitPath(sourcePath, &dir, &file);
  AddVariable(NewInt("_lineNo", "线路号", lineNo, 1));
  // The call object cannot be null here because the main constructor returns before this point
  // without one.
  AddVariable(NewInt("_lineType", "线路类型", call->lineKind, 1));
  AddVariable(NewInt("_linesCount", "总线路数", LinesCount(), 1));
  AddVariable(NewString("_vtsFile", "脚本文件名", file, 1));
  AddVariable(NewString("_vtsDir", "脚本路径", dir, 1));
  AddVariable(NewInt("true", "逻辑真", 1, 1));
  AddVariable(NewInt("false", "逻辑假", 0, 1));
  // NULL is a fresh variable with only its name and read-only flag set.
  auto null_value = std::make_unique<TagVar>();
  null_value->SetName("NULL");
  null_value->readOnly = 1;
  AddVariable(std::move(null_value));
}

void TagTelBasic::ImportVariables(const TagTelBasic& from) {
  for (const TagVar* v : from.allVariables) {
    // Function variables are skipped; a name this script already has is overwritten through
    // Assign, and any other is added as a new copy.
    if (v == nullptr || v->kind == kVarFunction) continue;
    if (int32_t i = FindOwnVariable(v->name()); i >= 0) {
      allVariables.at(i)->Assign(*v);
      continue;
    }
    auto copy = std::make_unique<TagVar>();
    copy->SetName(v->name());
    copy->Assign(*v);
    AddVariable(std::move(copy));
  }
}

// Constructs still open at the end of the file, each one error.
void TagTelBasic::CheckOpenConstructs(int32_t last_line) {
  auto statement_at = [&](int32_t index) { return statements.at(index); };
  // An if whose body closes on the last line is complete.
  if (!compileState.ifStack.empty() && statementCount() > 0) {
    TagOper* last = statements.at(statementCount() - 1);
    // If the last statement closes a block whose opening statement directly follows an if or
    // else-if, that innermost if counts as finished and is popped.
    if (last != nullptr && last->kindLetter == kKindBlockEnd && last->partner != nullptr) {
      TagOper* open = last->partner;
      TagOper* before =
          open->statementIndex > 0 ? statements.at(open->statementIndex - 1) : nullptr;
      if (before != nullptr &&
          (before->kindLetter == kKindIf || before->kindLetter == kKindElseIf)) {
        compileState.ifStack.pop_back();
      }
    }
  }
  // Only the innermost open entry of each stack is reported, one error per stack, at last_line,
  // with the opener's own line number in the text.
  auto report_stack = [&](const std::vector<int32_t>& stack, const char* format) {
    if (stack.empty()) return;
    TagOper* s = statement_at(stack.back());
    char text[128];
    std::snprintf(text, sizeof text, format, s != nullptr ? s->lineNumber : 0);
    Error(last_line, text, s != nullptr ? s->sourceText : std::string());
  };
  report_stack(compileState.ifStack, "if语句没有结束 (行数:%d)");
  report_stack(compileState.loopStack, "while语句没有结束 (行数:%d)");
  report_stack(compileState.switchStack, "switch语句没有结束 (行数:%d)");
  if (!compileState.braceStack.empty()) {
    TagOper* s = statement_at(compileState.braceStack.back());
    char text[128];
    std::snprintf(text, sizeof text, "{语句没有相应的} (行数:%d)",
                  s != nullptr ? s->lineNumber : 0);
    Error(last_line, text, "");
  }
  // An unclosed block comment is reported at the line that opened it.
  if (!compileState.commentStack.empty())
    Error(compileState.commentStack.back(), "注释没有结束", "");
  if (!compileState.functionStack.empty()) {
    char text[128];
    std::snprintf(text, sizeof text, "函数定义没有结束 (行数:%d)",
                  compileState.functionStack.back());
    TagTelBasic* last = functionCount() > 0 ? functions.at(functionCount() - 1) : nullptr;
    Error(last_line, text, last != nullptr ? last->headerText : std::string());
  }
}

// Removes the functions nothing calls, again and again until a pass
// removes none; the function-kind variable of a removed function is
// cleared so that it reads as NULL.
void TagTelBasic::PruneFunctions() {
  // Removing a function drops it as a caller of others (RemoveCaller), which can leave them
  // uncalled, so passes repeat: if uncalled A is B's only caller, pass one removes A and pass two
  // removes B.
  for (bool removed = true; removed;) {
    removed = false;
    // Removed in this pass; freed at its end.
    std::vector<const TagTelBasic*> removed_now;
    for (TagTelBasic* f : functions) {
      if (f == nullptr || !f->callers.empty()) continue;
      RemoveCaller(f->name);
      // The warning goes to one less than the line of the function's first statement, or to 0 when
      // the function has no statements.
      const int32_t first = f->statementCount() > 0 && f->statements.at(0) != nullptr
                                ? f->statements.at(0)->lineNumber - 1
                                : 0;
      f->Warning(first, "该函数从来没有被调用过, 已被优化", f->headerText);
      for (TagVar* v : allVariables) {
        if (v != nullptr && v->kind == kVarFunction && v->function == f) {
          v->kind = kVarNull;
          v->function = nullptr;
        }
      }
      removed_now.push_back(f);
      removed = true;
    }
    // Removal happens after the scan so the loop over functions stays valid while it runs.
    functions.RemoveIf([&](const TagTelBasic* f) {
      return std::find(removed_now.begin(), removed_now.end(), f) != removed_now.end();
    });
  }
}

void TagTelBasic::Summarize(double seconds) {
  // Reports when there are errors, or, outside run mode, when there are warnings.
  if (compileState.errorCount == 0 && !(runMode == 0 && compileState.warningCount > 0)) return;
  // "%.3f" of the seconds, without the process locale.
  const long long ms = std::llround(seconds * 1000.0);
  char text[160];
  std::snprintf(text, sizeof text, "总错误数: %d; 总警告数: %d; 编译时间: %lld.%03lld秒",
                compileState.errorCount, compileState.warningCount, ms / 1000, ms % 1000);
  ReportError(kSummaryLine, text, "编译结束", false);
  // The message box and the opening of the error file are only for main scripts with errors.
  if (compileState.errorCount > 0 && !isChild) {
    char box[96];
    std::snprintf(box, sizeof box, "编译结束, 请参看错误日志errmsg%d.txt", lineNo);
    ShowError(kSummaryLine, text, box);
    platform::OpenDocument(ErrorFileName(lineNo));
  }
}

TagOper* TagTelBasic::Append(TagOper* statement, char kind, int32_t line_no,
                             std::string_view source, std::string_view note) {
  AppendContext c;
  c.statements = &statements;
  // The pending expressions and target move into the statement and are reset, so the next line
  // starts with none.
  c.pendingArgs = std::move(compileState.pendingExpressions);
  compileState.pendingExpressions.clear();
  c.pendingTarget = compileState.pendingTarget;
  compileState.pendingTarget = TagVarRef();
  // The statement gets this script's own _retVal at its fixed index and the main script's
  // attention word.
  c.retVal = allVariables.at(kRetValIndex);
  c.attention = &MainScript()->attention;
  c.depth = compileState.blockDepth;
  c.source = source;
  c.note = note;
  c.line = line_no;
  AppendStatement(statement, kind, c);
  return statement;
}

void TagTelBasic::SetReload(uint8_t flag) {
  reloadRequest_.store(flag, std::memory_order_relaxed);
  // The call object is told of the change whether the flag is raised or cleared.
  if (call != nullptr) call->NoteScriptChange();
  if (flag) attention.Raise();
  // A reload waits for a connected call to end: only a pending one stops
  // what the line is waiting in.
  if (flag && call != nullptr && IsReloadPending()) {
    call->RaiseStop();
  }
}

bool TagTelBasic::IsReloadPending() const {
  // Pending only if a reload is requested, the script is reloadable and no call is connected; with
  // no call object it counts as not connected.
  return reloadRequest_.load(std::memory_order_relaxed) != 0 &&
         reloadable_.load(std::memory_order_relaxed) &&
         (call == nullptr || call->callState.load(std::memory_order_relaxed) != kCallConnected);
}

TagTelBasic* TagTelBasic::GetRunContext() {
  // The non-const form forwards to the const one and casts the result back.
  return const_cast<TagTelBasic*>(std::as_const(*this).GetRunContext());
}

const TagTelBasic* TagTelBasic::GetRunContext() const {
  // A function resolves to its owner first, then to that owner's environment: a function of a
  // child gives the child's parent.
  const TagTelBasic* s = owner != nullptr ? owner : this;
  return s->environment != nullptr ? s->environment : s;
}

}  // namespace engine
