/*
 * Registers the fax statements. Four of them wrap one operation of the acting script's call object
 * through CallOperation, so they give kNoCallObject when there is none. "Txt2FaxFile(" is a plain
 * ArgsStatement and runs without a call object.
 */
#include "telephony/statements/fax_statements.h"

#include <cstdint>

#include "engine/script/arguments.h"
#include "engine/value/tag_var.h"
#include "telephony/call/vt_call.h"
#include "telephony/fax/text_fax.h"
#include "telephony/statements/line_statement.h"

namespace telephony {

namespace {

using engine::ArgText;
using Call = TagVtCall;
using Line = LineStatement;

// "GetFaxResource(" (total variable, busy variable): both preset 0.
int32_t GetFaxResource(Call& c, const Line& s) {
  int32_t total = 0, busy = 0;
  c.GetFaxResource(total, busy);
  s.Argument(0).AssignInt(total);
  s.Argument(1).AssignInt(busy);
  // Gives 0 whatever the call object reports; the counts reach the script only through the two
  // variables.
  return 0;
}

// "Txt2FaxFile(" (text file, fax file, directory of the code table and the
// fonts): the conversion's status.
class TagTxt2FaxFile final : public engine::ArgsStatement {
 public:
  explicit TagTxt2FaxFile(const engine::StatementBuild& b) : ArgsStatement(b) {}
  int32_t Execute() override {
    // The converter takes the directory (argument 2) first, then the text file and the fax file,
    // and the statement's result is the converter's status.
    return TagTxtCvtFax(ArgText(Argument(2)), ArgText(Argument(0)), ArgText(Argument(1))).status();
  }
};

}  // namespace

void RegisterFaxStatements() {
  engine::StatementRegistry& r = engine::Statements();
  // Gives 0 with a call object and CallOperation's default kNoCallObject without one.
  r.Register("SetFaxLocalId(", &CallOperation<[](Call& c, const Line& s) {
               c.SetFaxLocalId(ArgText(s.Argument(0)));
               return 0;
             }>::Build);
  r.Register("GetFaxResource(", &CallOperation<GetFaxResource>::Build);
  r.Register("SendFax(", &CallOperation<[](Call& c, const Line& s) {
               return c.SendFax(ArgText(s.Argument(0)));
             }>::Build);
  r.Register("RecvFax(", &CallOperation<[](Call& c, const Line& s) {
               return c.RecvFax(ArgText(s.Argument(0)));
             }>::Build);
  r.Register("Txt2FaxFile(", &engine::BuildStatement<TagTxt2FaxFile>);
}

}  // namespace telephony
