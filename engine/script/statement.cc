/*
 * Implements the out-of-line parts of statements. These include reading a result target, the two
 * shared run entries for statements without their own, initialisation, and breakpoint counting.
 * They also include the debugger's name scan and the compiler's append, which links a new
 * statement into its script's list.
 */
#include "engine/script/statement.h"

#include <cstring>

#include "frame/run_cfg.h"

namespace engine {

void TagVarRef::CopyTo(TagVar& dest) const {
  // Without a variable, dest is left unchanged.
  if (variable_ == nullptr) return;
  TagVar scratch;
  dest.Assign(index_ != nullptr ? *variable_->ElementValue(*index_, scratch) : *variable_);
}

void StoreRunResult(const TagOper& statement, int32_t result, TagVar& ret_val) {
  // Value statements copy their target into "_retVal". Calls and returns leave it as it is, and
  // every other kind writes the integer result.
  switch (statement.kindLetter) {
    case kKindValue: statement.resultTarget.CopyTo(ret_val); return;
    case kKindCall:
    case kKindReturn: break;
    default: ret_val.AssignInt(result); break;
  }
  // Then "_retVal" goes into the target of any statement that has one.
  if (!statement.resultTarget.empty()) statement.StoreResult(ret_val);
}

TagOper* PlainRunEntry(TagOper& s, RunFrame& frame) {
  s.previousExecuted = frame.previous;
  const int32_t result = s.ExecuteNow();
  // kLinks goes on through runNext, kExecute uses the fixedNext that Execute just wrote, and
  // otherwise the virtual Next decides.
  switch (s.nextFrom) {
    case NextFrom::kLinks: return ContinueAfter(s, result, frame);
    case NextFrom::kExecute: return LandAfter(s.fixedNext, result, frame);
    default: return LandAfter(s.Next(), result, frame);
  }
}

TagOper* GeneralRunEntry(TagOper& s, RunFrame& frame) {
  s.previousExecuted = frame.previous;
  // Argument expressions run before Execute so their result variables hold fresh values.
  if (!s.argExpressions.empty()) s.RunArgs();
  const int32_t result = s.ExecuteNow();
  frame.result = result;
  StoreRunResult(s, result, *frame.retVal);
  // A return ends the loop: returned is set and no next statement is given.
  if (s.kindLetter == kKindReturn) {
    frame.returned = true;
    return nullptr;
  }
  if (s.nextFrom == NextFrom::kLinks) return ContinueAfterStored(s, frame);
  TagOper* target = s.nextFrom != NextFrom::kNext ? s.fixedNext : s.Next();
  // A target that does more than pass control on is returned without any extra store.
  if (target == nullptr || target->passesOn == 0) return target;
  // The passed statements' 0, where the statement reached may read it.
  TagOper* landing = target->jumpLanding;
  // The passed jumps would each have stored 0. The store is skipped only when the landing writes
  // "_retVal" first; a null landing (the list's end) still gets it.
  if (landing == nullptr || landing->writesRetValFirst == 0) frame.retVal->AssignInt(0);
  return landing;
}

void TagOper::Init(std::string_view source, std::string_view, int32_t line, int32_t index,
                   char kind) {
  SetBreakpoint(0);
  singleBody = 0;
  // Source text is kept only in sentence mode; otherwise CollectNames sees empty text and returns
  // 0.
  if (frame::RunCfg().sentence_mode != 0) {
    sourceText.assign(source);
  } else {
    sourceText.clear();
  }
  lineNumber = line;
  statementIndex = index;
  kindLetter = kind;
}

void TagOper::SetBreakpoint(uint8_t on) {
  const bool was_on = breakpoint.exchange(on, std::memory_order_relaxed) != 0;
  // exchange returns the old state, so the count changes only on a real switch; setting a
  // breakpoint twice counts once.
  if (attention != nullptr && was_on != (on != 0)) attention->CountBreakpoint(on != 0 ? 1 : -1);
}

namespace {

bool IsNameSeparator(char c) {
  return c == ' ' || c == '\t' || (c != '\0' && std::strchr("+-*/%><!=()|&[],^~", c) != nullptr);
}

}  // namespace

int32_t TagOper::CollectNames(std::set<std::string>& names) const {
  names.clear();
  std::string word;
  auto flush = [&] {
    // Words that start with a digit or '.' are numbers and are dropped.
    if (!word.empty() && !(word[0] >= '0' && word[0] <= '9') && word[0] != '.') {
      names.insert(word);
    }
    word.clear();
  };
  const std::string& s = sourceText;
  for (size_t i = 0; i < s.size() && s[i] != ';'; ++i) {
    const char c = s[i];
    if (c == '"') {
      flush();
      for (++i; i < s.size() && s[i] != '"'; ++i) {
        // An escaped character is skipped so that \" does not end the quoted text.
        if (s[i] == '\\' && i + 1 < s.size()) ++i;
      }
      continue;
    }
    if (IsNameSeparator(c)) {
      flush();
    } else {
      word.push_back(c);
    }
  }
  flush();
  return static_cast<int32_t>(names.size());
}

void AppendStatement(TagOper* statement, char kind, AppendContext& context) {
  OwnedList<TagOper>& list = *context.statements;
  // The previous last statement is read before the append.
  TagOper* previous = list.back();
  list.Add(std::unique_ptr<TagOper>(statement));
  statement->argExpressions = std::move(context.pendingArgs);
  // The vector is cleared after the move so the next line starts with no pending arguments.
  context.pendingArgs.clear();
  statement->resultTarget = context.pendingTarget;
  if (kind == kKindValue && statement->resultTarget.empty()) {
    statement->SetTarget(context.retVal, nullptr);
  }
  context.pendingTarget = TagVarRef();
  statement->Init(context.source, context.note, context.line, list.count() - 1, kind);
  statement->blockDepth = context.depth;
  statement->attention = context.attention;
  // Inside a block the opener is inherited from the previous statement; at depth 0 there is none.
  statement->blockOpener =
      context.depth != 0 && previous != nullptr ? previous->blockOpener : nullptr;
  statement->next = nullptr;
  // Chains the new statement after the previous one, so the default Next follows list order.
  if (previous != nullptr) previous->next = statement;
}

}  // namespace engine
