/*
 * Keeps a script's open text files in a table keyed by integer handles and implements the file
 * statements on top of it. Each statement gets the table through TextFilesOf on its compiling
 * script, and most resolve their first argument as a handle with Find before calling the
 * TTextFileRead. Every read statement shares one template, which clears the target variable when
 * the handle is unknown. RegisterTextFileStatements installs NewTextFileSet as the factory of slot
 * kTextFiles and registers each statement under its name.
 */
#include "services/files/text_file_set.h"

#include "engine/script/arguments.h"
#include "engine/statement_args.h"
#include "engine/statement_context.h"

namespace services {

using engine::ArgInt;
using engine::ArgsStatement;
using engine::ArgText;
using engine::BuildStatement;
using engine::StatementBuild;
using engine::TagVar;

// The file is built before a handle is taken, so a failed open uses up no handle. For example,
// opening a, then a missing file, then b gives 0, -1 and 1.
int32_t TTextFileSet::Open(std::string_view path, std::string_view mode) {
  auto file = std::make_unique<TTextFileRead>(path, mode);
  if (!file->is_open()) return -1;
  const int32_t handle = next_++;
  files_.emplace(handle, std::move(file));
  return handle;
}

// Erasing destroys the owning unique_ptr, which runs the file's destructor. An unknown handle
// makes erase remove nothing.
void TTextFileSet::Close(int32_t handle) { files_.erase(handle); }

// next_ is left as it is, so handles given out after a CloseAll keep counting up from the last
// one.
void TTextFileSet::CloseAll() { files_.clear(); }

// The pointer does not own the file and stays valid only until that handle is closed.
TTextFileRead* TTextFileSet::Find(int32_t handle) {
  const auto it = files_.find(handle);
  return it != files_.end() ? it->second.get() : nullptr;
}

// A store in the slot that is not a TTextFileSet gives null, and so does a null store, since
// dynamic_cast maps null to null.
TTextFileSet* TextFilesOf(engine::TagTelBasic* script) {
  return dynamic_cast<TTextFileSet*>(engine::ActingStore(script, engine::StoreSlot::kTextFiles));
}

namespace {

// A statement on the file of its first argument (a handle, as an integer).
class FileStatement : public ArgsStatement {
 protected:
  using ArgsStatement::ArgsStatement;
  TTextFileSet* Files() const { return TextFilesOf(Compiling()); }
  // Null when the table is absent or argument 0 names no open handle.
  TTextFileRead* File() const {
    TTextFileSet* files = Files();
    return files != nullptr ? files->Find(ArgInt(Argument(0))) : nullptr;
  }
};

// "FileOpen(" (name as text, mode as text, handle variable).
class TagFileOpen : public FileStatement {
 public:
  explicit TagFileOpen(const StatementBuild& b) : FileStatement(b) {}
  int32_t Execute() override {
    TTextFileSet* files = Files();
    // Without a table, -1 is stored, the same as a failed open.
    const int32_t handle =
        files != nullptr ? files->Open(ArgText(Argument(0)), ArgText(Argument(1))) : -1;
    return engine::StoreInt(Argument(2), handle);
  }
};

// "FileClose(" (handle).
class TagFileClose : public FileStatement {
 public:
  explicit TagFileClose(const StatementBuild& b) : FileStatement(b) {}
  int32_t Execute() override {
    // Close of an unknown handle is ignored by the table.
    if (TTextFileSet* files = Files()) files->Close(ArgInt(Argument(0)));
    return 0;
  }
};

// "FileCloseAll(".
class TagFileCloseAll : public FileStatement {
 public:
  explicit TagFileCloseAll(const StatementBuild& b) : FileStatement(b) {}
  int32_t Execute() override {
    if (TTextFileSet* files = Files()) files->CloseAll();
    return 0;
  }
};

// A read into the variable of argument var_index: an unknown handle sets
// it to "" and gives 0.
template <int32_t (*Read)(TTextFileRead&, const TagVar& arg1, TagVar& var), size_t var_index>
class TagFileReadInto : public FileStatement {
 public:
  explicit TagFileReadInto(const StatementBuild& b) : FileStatement(b) {}
  int32_t Execute() override {
    // The variable is fetched before the lookup so that an unknown handle can still clear it.
    // var_index is 2 for FileRead and 1 for the line readers.
    TagVar& var = Argument(var_index);
    TTextFileRead* file = File();
    if (file == nullptr) {
      var.AssignString("");
      return 0;
    }
    return Read(*file, Argument(1), var);
  }
};

// "FileRead(" (handle, length, variable): 0 or less reads everything.
int32_t ReadBlockOrAll(TTextFileRead& file, const TagVar& length, TagVar& var) {
  const int32_t count = ArgInt(length);
  // For example, FileRead(h, 0, v) or a negative length reads to the end, and FileRead(h, 5, v)
  // reads up to 5 characters.
  return count <= 0 ? file.ReadAll(var) : file.ReadBlock(count, var);
}
// The line readers ignore their middle parameter, because with var_index 1 that argument is their
// variable.
int32_t ReadLine(TTextFileRead& file, const TagVar&, TagVar& var) { return file.ReadLine(var); }
int32_t ReadLines(TTextFileRead& file, const TagVar&, TagVar& var) { return file.ReadLines(var); }
int32_t MapLines(TTextFileRead& file, const TagVar&, TagVar& var) { return file.MapLines(var); }

using TagFileRead = TagFileReadInto<&ReadBlockOrAll, 2>;
using TagFileReadLine = TagFileReadInto<&ReadLine, 1>;
using TagFileReadLines = TagFileReadInto<&ReadLines, 1>;
using TagFileMapLines = TagFileReadInto<&MapLines, 1>;

// "FileSeek(" (handle, position): the position, 0 for an unknown handle.
class TagFileSeek : public FileStatement {
 public:
  explicit TagFileSeek(const StatementBuild& b) : FileStatement(b) {}
  int32_t Execute() override {
    TTextFileRead* file = File();
    // The second argument is converted with ArgInt before it becomes the new byte offset.
    return file != nullptr ? file->Seek(ArgInt(Argument(1))) : 0;
  }
};

// "FileWrite(" (handle, value).
class TagFileWrite : public FileStatement {
 public:
  explicit TagFileWrite(const StatementBuild& b) : FileStatement(b) {}
  int32_t Execute() override {
    // Write's result is dropped, so the statement gives 0 whether or not a file was found.
    if (TTextFileRead* file = File()) file->Write(Argument(1));
    return 0;
  }
};

std::unique_ptr<engine::ScriptStore> NewTextFileSet(engine::TagTelBasic&) {
  // Each call makes a fresh, empty table with handles starting at 0, and the script argument is
  // not used.
  return std::make_unique<TTextFileSet>();
}

}  // namespace

void RegisterTextFileStatements() {
  engine::RegisterStoreFactory(engine::StoreSlot::kTextFiles, &NewTextFileSet);
  engine::StatementRegistry& r = engine::Statements();
  r.Register("FileOpen(", &BuildStatement<TagFileOpen>);
  r.Register("FileClose(", &BuildStatement<TagFileClose>);
  r.Register("FileCloseAll(", &BuildStatement<TagFileCloseAll>);
  r.Register("FileRead(", &BuildStatement<TagFileRead>);
  r.Register("FileReadLine(", &BuildStatement<TagFileReadLine>);
  r.Register("FileReadLines(", &BuildStatement<TagFileReadLines>);
  r.Register("FileMapLines(", &BuildStatement<TagFileMapLines>);
  r.Register("FileSeek(", &BuildStatement<TagFileSeek>);
  r.Register("FileWrite(", &BuildStatement<TagFileWrite>);
}

}  // namespace services
