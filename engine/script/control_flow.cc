/*
 * Runs the control-flow statements and prepares the fast run paths once a script is linked.
 * Conditions, loop heads and "switch(" decide in Execute, copy the decision into fixedNext and
 * hand it back from Next. Braces, else, case and continue answer Next from their links alone.
 * ResolveJumps makes three passes over the list: it marks pass-through statements and plain
 * results, then finds where each chain of jumps lands, then picks each run entry and runNext.
 * Later passes read what earlier ones set.
 */
#include "engine/script/control_flow.h"

#include <utility>

namespace engine {

namespace {

// The condition's value, after running it; a missing condition counts as 0.
bool Holds(TagExpre* expression) { return expression != nullptr && expression->Holds(); }

}  // namespace

// --- TagEnd -----------------------------------------------------------------

TagOper* TagEnd::Next() {
  // A "}" with no opener follows its own link. Closing a loop body goes back to the head, so its
  // Execute runs the step and condition again. Any other block continues at its opener's next.
  if (blockOpener == nullptr) return next;
  if (blockOpener->kindLetter == kKindLoop) return blockOpener;
  return blockOpener->next;
}

// --- TagIf ------------------------------------------------------------------

TagIf::TagIf(std::unique_ptr<TagExpre> cond) : condition(std::move(cond)) {}

// A null condition counts as false, so such an "if" takes its else path.
bool TagIf::ConditionHolds() const { return Holds(condition.get()); }

int32_t TagIf::Execute() {
  if (ConditionHolds()) {
    decided_ = thenTarget;
  } else {
    // With no else target, control falls to next. An else-if that holds replaces this choice.
    decided_ = elseTarget != nullptr ? elseTarget : next;
    // An else-if is looked at only when every condition before it was 0.
    for (TagIf* else_if : elseIfs) {
      // Null entries are skipped. The first else-if that holds wins, so later conditions are never
      // evaluated.
      if (else_if != nullptr && else_if->ConditionHolds()) {
        decided_ = else_if->thenTarget;
        break;
      }
    }
  }
  executed_ = true;
  // The qualified call skips virtual dispatch, so fixedNext gets exactly what TagIf::Next now
  // returns: decided_.
  fixedNext = TagIf::Next();
  return 0;
}

TagOper* TagIf::Next() { return executed_ ? decided_ : next; }

bool TagIf::MayRead(const TagVar* v) const {
  // A missing condition counts as possibly reading v, which keeps writesRetValFirst at 0 for this
  // statement.
  if (condition == nullptr || condition->MayRead(v)) return true;
  for (const TagIf* else_if : elseIfs) {
    if (else_if != nullptr && else_if->condition != nullptr && else_if->condition->MayRead(v)) {
      return true;
    }
  }
  return false;
}

void TagIf::PropagateNext() {
  for (TagIf* else_if : elseIfs) {
    if (else_if == nullptr) continue;
    else_if->next = next;
    // Only then-targets that are single-statement bodies are redirected; the others keep their own
    // next.
    if (else_if->thenTarget != nullptr && else_if->thenTarget->singleBody != 0) {
      else_if->thenTarget->next = next;
    }
  }
  if (thenTarget != nullptr && thenTarget->singleBody != 0) thenTarget->next = next;
}

// --- TagWhile ---------------------------------------------------------------

// --- TagForWhile ------------------------------------------------------------

TagForWhile::TagForWhile(std::unique_ptr<TagExpre> cond) : condition(std::move(cond)) {
  // With no condition, no direct entry is set and Execute treats the loop as false.
  if (condition == nullptr) return;
  if (const TagCalculate* single = condition->SingleStepInstruction()) {
    directExecute = LoopHeadEntryFor(single->opcode);
  }
}

namespace {

// The statement reached at target with the jumps passed.
TagOper* LandingOf(TagOper* target) {
  return target != nullptr && target->passesOn != 0 ? target->jumpLanding : target;
}

bool MayReadRetValFirst(const TagOper* landing) {
  return landing == nullptr || landing->writesRetValFirst == 0;
}

}  // namespace

TagOper::RunEntry TagForWhile::OwnRunEntry() {
  const TagCalculate* single = condition != nullptr ? condition->SingleStepInstruction() : nullptr;
  // Without a plain result or a single-instruction condition, ResolveJumps falls back to
  // PlainRunEntry or GeneralRunEntry.
  if (plainResult == 0 || single == nullptr) return nullptr;
  // The reset leaves a counting loop with an empty fastHead (target null).
  fastHead = FastHead();
  if (init == nullptr && step == nullptr) {
    fastHead.left = single->left;
    fastHead.right = single->right;
    fastHead.target = single->dest;
    fastHead.bodyLanding = LandingOf(bodyStart);
    // LandingOf needs jumpLanding, which the second pass of ResolveJumps has set before it calls
    // OwnRunEntry.
    fastHead.exitLanding = LandingOf(next);
    fastHead.bodyStores = MayReadRetValFirst(fastHead.bodyLanding);
    fastHead.exitStores = MayReadRetValFirst(fastHead.exitLanding);
  }
  return LoopHeadRunEntryFor(single->opcode);
}

bool TagForWhile::MayRead(const TagVar* v) const {
  return (condition != nullptr && condition->MayRead(v)) || (init != nullptr && init->MayRead(v)) ||
         (step != nullptr && step->MayRead(v));
}

// The step must change its variables before the condition reads them, so Enter runs before Decide.
int32_t TagForWhile::Execute() {
  Enter();
  Decide(Holds(condition.get()));
  return 0;
}

// The index is dropped, so the instruction always writes dest directly.
void TagForWhile::SetInit(TagVar* dest, TagVar* /*dest_index*/, TagVar* left, uint8_t op,
                          TagVar* right) {
  // The initialisation always writes its destination itself.
  init = std::make_unique<TagCalculate>(dest, nullptr, left, op, right);
}

void TagForWhile::SetStep(TagVar* dest, TagVar* /*dest_index*/, TagVar* left, uint8_t op,
                          TagVar* right) {
  step = std::make_unique<TagCalculate>(dest, nullptr, left, op, right);
}

// --- TagForIn ---------------------------------------------------------------

TagForIn::TagForIn(TagVar* var, TagVar* coll) : variable(var), collection(coll) {}

int32_t TagForIn::Start() {
  freshEntry = 0;
  position = 0;
  lastPosition = -1;
  textFlag = 0;
  keys.clear();
  text_.clear();
  // Any other collection, or a null one, makes Start return -1 with lastPosition at -1.
  if (collection != nullptr && collection->kind == kVarString) {
    textFlag = 1;
    text_.assign(collection->Bytes());
    // The copied text stays fixed if the variable changes during the loop. For example, "abc"
    // gives lastPosition 3 and positions 0, 1 and 2.
    lastPosition = static_cast<int32_t>(text_.size());
  } else if (collection != nullptr && collection->kind == kVarMap) {
    // GetKeys fills keys, and its return value is used as the item count.
    lastPosition = collection->GetKeys(keys);
  } else {
    return -1;
  }
  // A count of 0 or less becomes -1, so the first test of position fails and the loop is left at
  // once.
  if (lastPosition <= 0) lastPosition = -1;
  return 0;
}

void TagForIn::GiveItem() {
  if (variable == nullptr) return;
  const size_t at = static_cast<size_t>(position);
  if (textFlag != 0) {
    // Each pass gives one byte as the item.
    variable->SetBytes(text_.data() + at, 1);
    return;
  }
  const TagVarP& key = keys[at];
  switch (key.kind) {
    case kStringKeys: variable->SetString(std::string_view(key.stringKey)); break;
    case kFloatKeys: variable->SetFloat(key.floatKey); break;
    default:  // integer keys and map handles
      variable->SetInt(key.intKey);
      break;
  }
}

int32_t TagForIn::Execute() {
  const int32_t result = Advance();
  // fixedNext gets the same answer Next returns: bodyStart after an item, otherwise Leave's next.
  fixedNext = TagForIn::Next();
  return result;
}

int32_t TagForIn::Advance() {
  NoteEntry();
  more_ = false;
  // If Start fails, more_ stays false, so Next leaves the loop.
  if (freshEntry != 0) {
    // Left at once by Next, which sets the flag again.
    if (Start() < 0) return -1;
  }
  // The position moves on every pass, so the last item is given once.
  if (position < lastPosition) {
    // With lastPosition 3, three passes give items 0 to 2. The fourth finds position 3, sets no
    // item, and Next leaves.
    GiveItem();
    ++position;
    more_ = true;
  }
  return 0;
}

// Leave sets freshEntry, so the next arrival takes a new snapshot.
TagOper* TagForIn::Next() { return more_ ? bodyStart : Leave(); }

// --- TagSwitch --------------------------------------------------------------

TagSwitch::TagSwitch(TagVar* switch_value) : value(switch_value) {}

int32_t TagSwitch::Execute() {
  // The fallback is set first. A null switch value skips every case.
  decided_ = defaultTarget != nullptr ? defaultTarget : next;
  if (value != nullptr) {
    for (int32_t i = 0; i < caseCount; ++i) {
      const TagVar* case_value = caseValues.at(i);
      // Cases are tested in the order they were added, so a duplicate value after the first is
      // never reached.
      if (case_value != nullptr && TagVar::Equals(*value, *case_value) != 0) {
        decided_ = caseTargets.at(i);
        break;
      }
    }
  }
  executed_ = true;
  fixedNext = TagSwitch::Next();
  return 0;
}

TagOper* TagSwitch::Next() { return executed_ ? decided_ : next; }

void TagSwitch::AddCase(TagVar* case_value, TagOper* target) {
  caseValues[caseCount] = case_value;
  caseTargets[caseCount] = target;
  ++caseCount;
}

int32_t TagSwitch::SetDefault(TagOper* target) {
  // A second default is refused and the first one kept.
  if (defaultTarget != nullptr) return -1;
  defaultTarget = target;
  return 0;
}

// --- ResolveJumps ----------------------------------------------------------

namespace {

// A statement whose whole work is its Next, which the links decide.
bool OnlyPassesOn(const TagOper& s) {
  switch (s.kindLetter) {
    case kKindBlockStart:
    case kKindBlockEnd:
    case kKindElse:
    case kKindCase:
    case kKindDefault:
    // A statement with argument expressions or an assignment target has work to do, so it never
    // passes on.
    case kKindContinue: return s.argExpressions.empty() && s.resultTarget.empty();
    default: return false;
  }
}

// A statement whose result the run loops only store into "_retVal" as an
// integer.
bool HasPlainResult(const TagOper& s) {
  switch (s.kindLetter) {
    case kKindValue:
    case kKindCall:
    case kKindReturn: return false;
    default: return s.argExpressions.empty() && s.resultTarget.empty();
  }
}

NextFrom HowNextIsKnown(const TagOper& s) {
  switch (s.kindLetter) {
    case kKindIf:
    case kKindElseIf:
    case kKindLoop:
    // These decide in Execute. Break's Next restarts a loop, so it is asked at run time. All
    // others are fixed from the links.
    case kKindSwitch: return NextFrom::kExecute;
    case kKindBreak: return NextFrom::kNext;
    default: return NextFrom::kLinks;
  }
}

// The fast path's next statement after s, whose links decide its Next,
// and what s stores of its result on the way (ContinueAfter).
void ResolveRunNext(TagOper& s) {
  TagOper* target = s.fixedNext;
  // A target "{" that passes on to X gives runNext X and resultMask 0. A target that does real
  // work gives runNext itself and mask -1.
  const bool jumped = target != nullptr && target->passesOn != 0;
  TagOper* landing = jumped ? target->jumpLanding : target;
  s.runNext = landing;
  // The result is skipped only when the landing writes "_retVal" before reading it.
  s.storesResult = landing == nullptr || landing->writesRetValFirst == 0 ? 1 : 0;
  s.resultMask = jumped ? 0 : -1;
}

}  // namespace

void ResolveJumps(const OwnedList<TagOper>& statements, const TagVar* ret_val) {
  for (TagOper* s : statements) {
    if (s == nullptr) continue;
    s->passesOn = OnlyPassesOn(*s) ? 1 : 0;
    s->nextFrom = HowNextIsKnown(*s);
    // This fixedNext is computed before any jumpLanding is known.
    if (s->nextFrom == NextFrom::kLinks) s->fixedNext = s->Next();
    s->plainResult = HasPlainResult(*s) ? 1 : 0;
    s->writesRetValFirst = s->plainResult != 0 && !s->MayRead(ret_val) ? 1 : 0;
  }
  const int32_t limit = statements.count();
  for (TagOper* s : statements) {
    if (s == nullptr || s->passesOn == 0) continue;
    TagOper* landing = s->Next();
    // The count of statements bounds the walk, so a ring of pass-through statements cannot loop
    // forever.
    for (int32_t hops = 0; landing != nullptr && landing->passesOn != 0 && hops < limit; ++hops) {
      landing = landing->Next();
    }
    if (landing != nullptr && landing->passesOn != 0) {
      s->passesOn = 0;  // on a ring of jumps: it runs as a statement
      continue;
    }
    s->jumpLanding = landing;
  }
  for (TagOper* s : statements) {
    if (s == nullptr) continue;
    // Own entries are chosen only after every landing is set, because they read jumpLanding.
    const TagOper::RunEntry own = s->OwnRunEntry();
    if (own != nullptr) {
      s->runEntry = own;
    } else {
      s->runEntry = s->plainResult != 0 ? PlainRunEntry : GeneralRunEntry;
    }
    if (s->nextFrom == NextFrom::kLinks) ResolveRunNext(*s);
  }
}

// --- TagBreak ---------------------------------------------------------------

TagOper* TagBreak::Next() {
  if (partner == nullptr) return next;
  // Restart marks the loop for a fresh entry, so coming back runs the initialisation again.
  // Control goes to the head's next, where the loop exits.
  if (auto* loop = dynamic_cast<TagWhile*>(partner)) loop->Restart();
  return partner->next;
}

}  // namespace engine
