/*
 * Implements the script's database statements over the line's DatabaseStore. Each statement turns
 * its handle argument into a slot's back end through Lookup, then forwards to the TagDataSet
 * interface. DbOpen picks the back end from the type and the pool setting, passes the open through
 * the descriptor reserve and fills the first free slot. DbExec copies the back end's last error
 * into the store after every run, and DbExecMap turns a whole result into a map variable of rows.
 * RegisterDbStatements binds the statement names and installs the store factory that every Store()
 * call depends on.
 */
#include "services/db/db_statements.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/script/arguments.h"
#include "engine/statement_args.h"
#include "engine/statement_context.h"
#include "frame/log.h"
#include "frame/settings.h"
#include "platform/gbk.h"
#include "platform/number_text.h"
#include "platform/text_trim.h"
#include "services/db/ado_data.h"
#include "services/db/db_client_libraries.h"
#include "services/db/db_pool.h"
#include "services/db/db_reserve.h"
#include "services/db/db_store.h"
#include "services/db/dbf_data.h"
#include "services/db/local_data.h"
#include "services/db/mysql_data.h"
#include "services/db/syb_data.h"
#include "services/db/wrndb_data.h"

namespace services {

using engine::ArgInt;
using engine::ArgStoredInt;
using engine::ArgText;
using engine::BuildStatement;
using engine::StatementBuild;
using engine::TagVar;

namespace {

// Returned for a handle outside 0..kDbSlots-1; kEmptySlot covers an in-range handle with no back
// end, or no store at all.
constexpr int32_t kBadHandle = -1;
constexpr int32_t kEmptySlot = -2;
// "DbExecMap(" key modes naming row entries by column name, upper- or
// lower-cased.
constexpr int32_t kKeyByIndex = 0;
constexpr int32_t kKeyUpper = 2;
constexpr int32_t kKeyLower = 3;
// The port of a type 7 database server named without one.
constexpr int32_t kDbServerDefaultPort = 2013;
// The longest host text of a type 7 open.
constexpr size_t kDbServerHostChars = 511;

// A value buffer of the statements' own.
struct ValueBuffer {
  // Sized kDbValueBytes for every back end's value copy; the constructor empties it so a read that
  // writes nothing leaves an empty text.
  char bytes[kDbValueBytes];
  ValueBuffer() { bytes[0] = '\0'; }
};

class DbStatement : public engine::ArgsStatement {
 public:
  explicit DbStatement(const StatementBuild& b) : ArgsStatement(b) {}

 protected:
  // Null when the running script has no database store; each caller below checks before using it,
  // except where Lookup has already found a back end in it.
  DatabaseStore* Store() const { return DatabaseStoreOf(Compiling()); }
  // The handle check: the back end into *data, or kBadHandle / kEmptySlot.
  int32_t Lookup(const TagVar& handle, TagDataSet** data) const {
    // The range check comes first, so the store is only asked for slots it has, and *data is left
    // untouched for a bad handle.
    const int32_t h = ArgInt(handle);
    if (h < 0 || h >= kDbSlots) return kBadHandle;
    DatabaseStore* store = Store();
    *data = store != nullptr ? store->Find(h) : nullptr;
    return *data != nullptr ? 0 : kEmptySlot;
  }
  int32_t OpenCount() const {
    const DatabaseStore* store = Store();
    return store != nullptr ? store->count() : 0;
  }
  void ShowBox(std::string_view text, std::string_view detail) const {
    // The box is shown only when Compiling() gives a script; otherwise only the return code
    // reports the error.
    if (engine::TagTelBasic* script = Compiling()) {
      engine::ShowRunError(*script, lineNumber, text, detail);
    }
  }
};

// "DbOpen(" (type, four texts, out handle).
class TagDbOpen : public DbStatement {
 public:
  using DbStatement::DbStatement;
  int32_t Execute() override {
    const int32_t result = Open();
    // On kDbOpenTooMany the handle variable keeps its old value; every other result, a slot or
    // kDbOpenFailed, is written into it.
    if (result != kDbOpenTooMany) handle_->AssignInt(result);
    return result;
  }

 private:
  int32_t Open() {
    const int32_t type = ArgInt(Argument(0));
    DatabaseStore* store = Store();
    // A missing store reads as no free slot, so the short-circuit below never reaches the null
    // store.
    const int32_t slot = store != nullptr ? store->FirstFree() : -1;
    // Open back ends are capped at kDbMaxOpen (1023) though there are 1024 slots: with 1023 open,
    // 1023 + 1 > 1023 refuses the next open even though one slot is free.
    if (slot < 0 || store->count() + 1 > kDbMaxOpen) {
      ShowBox("打开的数据库太多", "运行错误");
      return kDbOpenTooMany;
    }
    // The reserve checks run around NewBackEnd; a back end the reserve refuses comes back null,
    // already deleted.
    std::unique_ptr<TagDataSet> data = OpenDbForScript([&] { return NewBackEnd(type); });
    // A back end whose open failed is deleted here as data leaves scope, and the handle receives
    // -2.
    if (data == nullptr || data->state < 0) return kDbOpenFailed;
    data->type = type;
    store->Put(slot, std::move(data));
    return slot;
  }

  DbOpenTexts Texts() const {
    return {ArgText(Argument(1)), ArgText(Argument(2)), ArgText(Argument(3)), ArgText(Argument(4))};
  }

  std::unique_ptr<TagDataSet> NewBackEnd(int32_t type) {
    // DBF files are opened directly whatever the pool setting, from the first text only.
    if (type == kDbTypeDbf) return std::make_unique<TagDbfData>(ArgText(Argument(1)));
    // A positive db_max_conn routes every other type through the installed pool; while no pool is
    // installed, each such open is refused and DbOpen returns -2.
    if (frame::GetSettings().db_max_conn.load(std::memory_order_relaxed) >= 1) {
      // The database server type has no pooled form: it is refused with a log line, giving
      // kDbOpenFailed.
      if (type == kDbTypeServer) {
        frame::LogAlwaysF("DbOpen: type %d cannot be pooled", type);
        return nullptr;
      }
      // Any other type number, valid or not, is left to the pool's Open to accept or refuse.
      return std::make_unique<TagLocalData>(GetDbPool(), type, Texts());
    }
    switch (type) {
      case kDbTypeAdo:
        return std::make_unique<TagAdoData>(ArgText(Argument(1)), ArgText(Argument(4)));
      case kDbTypeSybase:
        return std::make_unique<TagSybData>(ArgText(Argument(1)), ArgText(Argument(2)),
                                            ArgText(Argument(3)), ArgText(Argument(4)));
      case kDbTypeMySql:
        return std::make_unique<TagMySqlData>(ArgText(Argument(1)), ArgText(Argument(2)),
                                              ArgText(Argument(3)), ArgText(Argument(4)));
      case kDbTypeServer: return OpenServer();
      // An unknown type shows a run-error box and yields null, so DbOpen returns kDbOpenFailed.
      default: ShowBox("Invalid data type", "Runtime Error"); return nullptr;
    }
  }

  // The database server is named "host" or "host:port".
  std::unique_ptr<TagDataSet> OpenServer() {
    // Only the first kDbServerHostChars characters of the first text are used, port included.
    std::string host = std::string(ArgText(Argument(1))).substr(0, kDbServerHostChars);
    int32_t port = kDbServerDefaultPort;
    // Splits at the first colon: "db1:3307" gives host "db1" and port 3307, while "db1" keeps port
    // 2013.
    if (const size_t colon = host.find(':'); colon != std::string::npos) {
      port = platform::AtoL(std::string_view(host).substr(colon + 1));
      host.resize(colon);
    }
    return std::make_unique<TagWrnDbData>(host, port, ArgText(Argument(2)), ArgText(Argument(3)),
                                          ArgText(Argument(4)));
  }

  // The sixth argument receives the handle.
  TagVar* handle_ = &Argument(5);
};

// "DbExec(" (handle, SQL).
class TagDbExec : public DbStatement {
 public:
  using DbStatement::DbStatement;
  int32_t Execute() override {
    TagDataSet* data = nullptr;
    const int32_t h = ArgInt(Argument(0));
    // Both failures are logged with the raw handle and the count of open back ends, then returned
    // as -1 or -2.
    if (const int32_t bad = Lookup(Argument(0), &data); bad < 0) {
      frame::LogMsgF("DbExec: ret=%d, i=%d, dbCount=%d", bad, h, OpenCount());
      return bad;
    }
    const int32_t r = data->Exec(ArgText(Argument(1)));
    // Copied after every run, success included, so the line's last error follows this back end;
    // Store() is non-null here because Lookup found the back end in it.
    Store()->lastDbError = data->lastError;
    if (r < 0) frame::LogMsgF("DbExec: ret=%d, i=%d, dbCount=%d", r, h, OpenCount());
    return r;
  }
};

// "DbExecMap(" (handle, SQL, map variable, key mode, key column).
class TagDbExecMap : public DbStatement {
 public:
  using DbStatement::DbStatement;
  int32_t Execute() override {
    TagDataSet* data = nullptr;
    if (const int32_t bad = Lookup(Argument(0), &data); bad < 0) return bad;
    // A back-end failure is returned as it is, before the map variable is touched.
    const int32_t r = data->Exec(ArgText(Argument(1)));
    if (r < 0) return r;
    // The map variable is set to 0 before any row is added; with no rows, or a negative count, it
    // stays 0 and that count is returned.
    map_->AssignInt(0);
    const int32_t rows = data->Rows();
    if (rows < 1) return rows;
    const int32_t mode = ArgInt(Argument(3));
    const int32_t cols = data->Cols();
    const std::vector<std::string> names = ColumnNames(*data, mode, cols);
    // A key column outside the result becomes -1, which keeps the row numbers 1..rows as the map
    // keys.
    int32_t key_column = KeyColumn(*data);
    if (key_column < 0 || key_column >= cols) key_column = -1;
    for (int32_t row = 1; row <= rows; ++row) FillRow(*data, mode, names, key_column, row);
    return rows;
  }

 private:
  int32_t KeyColumn(TagDataSet& data) const {
    const TagVar& key = Argument(4);
    // A non-text key argument is taken as a column index; a text is looked up by name, and an
    // empty text means no key column.
    if (key.kind != engine::kVarString) return ArgInt(key);
    const std::string_view name = ArgText(key);
    return name.empty() ? -1 : data.ColIndex(name);
  }

  static std::vector<std::string> ColumnNames(TagDataSet& data, int32_t mode, int32_t cols) {
    std::vector<std::string> names;
    // Index mode needs no names: FillRow keys each cell by its column number instead.
    if (mode == kKeyByIndex) return names;
    char name[kDbColNameBytes];
    for (int32_t c = 0; c < cols; ++c) {
      // The buffer is reused for every column, so it is emptied in case a back end leaves it
      // unwritten.
      name[0] = '\0';
      data.ColName(c, name);
      names.emplace_back(name);
      // Modes other than 2 and 3 keep each name as the back end reports it.
      if (mode == kKeyUpper) platform::UpperGbkInPlace(names.back());
      if (mode == kKeyLower) platform::LowerGbkInPlace(names.back());
    }
    return names;
  }

  void FillRow(TagDataSet& data, int32_t mode, const std::vector<std::string>& names,
               int32_t key_column, int32_t row) {
    TagVar entry, key, row_key;
    row_key.SetInt(row);
    // Both counts come from the same Cols() result, so names and cells line up.
    const int32_t cols = static_cast<int32_t>(mode == kKeyByIndex ? data.Cols() : names.size());
    for (int32_t c = 0; c < cols; ++c) {
      ValueBuffer value;
      data.GetValByIndex(value.bytes, c, row);
      const std::string_view text = platform::TrimmedView(value.bytes);
      if (mode == kKeyByIndex) {
        key.SetInt(c);
      } else {
        key.SetString(names[static_cast<size_t>(c)]);
      }
      entry.Element(key)->SetString(text);
      // At the key column the row is keyed by the cell's trimmed text instead of its number; two
      // rows with the same key text go to the element of that key, the later row assigned last.
      if (c == key_column) row_key.SetString(text);
    }
    map_->Element(row_key)->Assign(entry);
    entry.ReleaseMap();
  }

  TagVar* map_ = &Argument(2);
};

// "DbRows(" (handle, out rows).
class TagDbRows : public DbStatement {
 public:
  using DbStatement::DbStatement;
  int32_t Execute() override {
    TagDataSet* data = nullptr;
    if (const int32_t bad = Lookup(Argument(0), &data); bad < 0) return bad;
    // The row count of the last run goes into the second argument, and StoreInt's result is the
    // statement's result.
    return engine::StoreInt(Argument(1), data->Rows());
  }
};

// "DbGetField(" (handle, column name or index, row, out text).
class TagDbGetField : public DbStatement {
 public:
  using DbStatement::DbStatement;
  int32_t Execute() override {
    TagDataSet* data = nullptr;
    if (const int32_t bad = Lookup(Argument(0), &data); bad < 0) return bad;
    const TagVar& column = Argument(1);
    const int32_t row = ArgInt(Argument(2));
    // Every back end gets an emptied buffer: one that leaves it as it was
    // on a failed read hands the script an empty text.
    ValueBuffer value;
    // A text column argument is looked up by name; anything else is read as a stored integer
    // index.
    const int32_t r = column.kind == engine::kVarString
                          ? data->GetValByName(value.bytes, ArgText(column), row)
                          : data->GetValByIndex(value.bytes, ArgStoredInt(column), row);
    // The text is assigned even when r reports a failed read.
    Argument(3).AssignString(value.bytes);
    return r;
  }
};

// "DbSetField(" (handle, column name or index, row, value).
class TagDbSetField : public DbStatement {
 public:
  using DbStatement::DbStatement;
  int32_t Execute() override {
    TagDataSet* data = nullptr;
    if (const int32_t bad = Lookup(Argument(0), &data); bad < 0) return bad;
    const TagVar& column = Argument(1);
    const int32_t row = ArgInt(Argument(2));
    const std::string_view value = ArgText(Argument(3));
    // Columns are chosen as in DbGetField; the back end's result is returned unchanged.
    return column.kind == engine::kVarString
               ? data->SetValByName(value, ArgText(column), row)
               : data->SetValByIndex(value, ArgStoredInt(column), row);
  }
};

// "DbClose(" (handle).
class TagDbClose : public DbStatement {
 public:
  using DbStatement::DbStatement;
  int32_t Execute() override {
    const int32_t h = ArgInt(Argument(0));
    // The range is checked before the store, so a bad handle gives -1 even with nothing open.
    if (h < 0 || h >= kDbSlots) return kBadHandle;
    DatabaseStore* store = Store();
    // With no store or nothing open, any in-range handle closes as a success.
    if (store == nullptr || store->count() == 0) return 0;
    // An empty slot gives -2 before Remove, so count() only drops for a slot that held a back end.
    if (store->Find(h) == nullptr) return kEmptySlot;
    // Deleting the back end closes it; a pooled one gives its connection back to the pool.
    store->Remove(h);
    return 0;
  }
};

// "DbCloseAll(".
class TagDbCloseAll : public DbStatement {
 public:
  using DbStatement::DbStatement;
  int32_t Execute() override {
    // Returns 0 whether or not a store exists.
    if (DatabaseStore* store = Store()) store->RemoveAll();
    return 0;
  }
};

// "DbSetDebug(" (handle, mode).
class TagDbSetDebug : public DbStatement {
 public:
  using DbStatement::DbStatement;
  int32_t Execute() override {
    TagDataSet* data = nullptr;
    if (const int32_t bad = Lookup(Argument(0), &data); bad < 0) return bad;
    // The mode is passed on unchecked; each back end decides what its values mean.
    data->SetDebug(ArgInt(Argument(1)));
    return 0;
  }
};

}  // namespace

void RegisterDbStatements() {
  RegisterDbClientLibraries();
  engine::RegisterStoreFactory(engine::StoreSlot::kDatabases, &NewDatabaseStore);
  engine::StatementRegistry& r = engine::Statements();
  r.Register("DbOpen(", &BuildStatement<TagDbOpen>);
  r.Register("DbExec(", &BuildStatement<TagDbExec>);
  r.Register("DbExecMap(", &BuildStatement<TagDbExecMap>);
  r.Register("DbRows(", &BuildStatement<TagDbRows>);
  r.Register("DbGetField(", &BuildStatement<TagDbGetField>);
  r.Register("DbSetField(", &BuildStatement<TagDbSetField>);
  r.Register("DbClose(", &BuildStatement<TagDbClose>);
  r.Register("DbCloseAll(", &BuildStatement<TagDbCloseAll>);
  r.Register("DbSetDebug(", &BuildStatement<TagDbSetDebug>);
}

}  // namespace services
