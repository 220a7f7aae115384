/*
 * Implements the pool. The control object finds or adds the connection for a type and its texts,
 * and its index is the connection number. Each connection counts users and makes one member per
 * user, up to the DB_MAX_CONN setting. Requests queue as waiters that HandOut pairs with free
 * members; a request runs outside the lock after any owed "use", and Release runs whatever became
 * owed meanwhile before clearing busy. Close takes out the newest members beyond min(users, limit)
 * and waits until each is no longer busy.
 */
#include "services/db/db_connection_pool.h"

#include <algorithm>

#include "frame/log.h"
#include "frame/settings.h"
#include "platform/clock.h"
#include "services/db/ado_data.h"
#include "services/db/db_reserve.h"
#include "services/db/dbf_data.h"
#include "services/db/local_data.h"
#include "services/db/mysql_data.h"
#include "services/db/syb_data.h"

namespace services {
namespace {

// Type 7 and any other code is not pooled, so Open refuses it.
bool IsPooledType(int32_t type) {
  return type == kDbTypeDbf || type == kDbTypeSybase || type == kDbTypeAdo || type == kDbTypeMySql;
}

int32_t MaxMembers() { return frame::GetSettings().db_max_conn.load(std::memory_order_relaxed); }

bool IsUseStatement(std::string_view sql) {
  // Only the first four bytes are compared, so "Use x" or "use\tx" runs as an ordinary request.
  const std::string_view head = sql.substr(0, 4);
  return head == "use " || head == "USE ";
}

TagDbConnectionsCtrl g_process_connections;

}  // namespace

// The ADO back end gets texts[3] as its log name; the dBASE one is given only texts[0].
std::unique_ptr<TagDataSet> MakeDbMember(int32_t type, const DbOpenTexts& texts) {
  switch (type) {
    case kDbTypeDbf: return std::make_unique<TagDbfData>(texts[0]);
    case kDbTypeSybase: return std::make_unique<TagSybData>(texts[0], texts[1], texts[2], texts[3]);
    case kDbTypeAdo: return std::make_unique<TagAdoData>(texts[0], texts[3]);
    case kDbTypeMySql:
      return std::make_unique<TagMySqlData>(texts[0], texts[1], texts[2], texts[3]);
    default: return nullptr;
  }
}

TagDbConnection::TagDbConnection(int32_t type, const DbOpenTexts& texts,
                                 const DbMemberFactory& factory)
    : type_(type), factory_(factory), texts_(texts) {}

bool TagDbConnection::Serves(int32_t type, const DbOpenTexts& texts) {
  platform::MutexLock lock(mu_);
  // The fourth text is not compared, so openers that differ only in it share a connection; a
  // successful Open stores the latest texts.
  return type == type_ && texts[0] == texts_[0] && texts[1] == texts_[1] && texts[2] == texts_[2];
}

int32_t TagDbConnection::Open(const DbOpenTexts& texts) {
  int32_t result = 0;
  {
    platform::MutexLock lock(mu_);
    // Gives the count before this user, e.g. 0 for the first. A fourth user under a limit of 3
    // makes no member and shares the existing ones.
    result = users_++;
    if (users_ > MaxMembers()) return result;
    // While this is nonzero, Run queues a request instead of failing with kDbPoolNoMember.
    ++connecting_;
  }
  bool refused = false;
  std::unique_ptr<TagDataSet> data =
      OpenDbForScript([&] { return factory_(type_, texts); }, &refused);
  std::vector<std::unique_ptr<Member>> surplus;
  {
    platform::MutexLock lock(mu_);
    --connecting_;
    if (data == nullptr) {
      --users_;
      // The reserve's refusal has its own log line.
      if (!refused) frame::LogAlwaysF("DbPool: no back end for database type %d", type_);
      return kDbPoolRefused;
    }
    texts_ = texts;
    auto member = std::make_unique<Member>();
    member->data = std::move(data);
    members_.push_back(std::move(member));
    // Users may have closed while this member connected.
    surplus = TakeSurplus();
  }
  // Deletion can wait on busy members, so it runs after the lock is dropped.
  DeleteWhenFree(std::move(surplus));
  return result;
}

std::vector<std::unique_ptr<TagDbConnection::Member>> TagDbConnection::TakeSurplus() {
  std::vector<std::unique_ptr<Member>> surplus;
  // Example: 5 users with a limit of 3 keep 3 members; when users fall to 2, the newest member is
  // taken out.
  const size_t wanted = static_cast<size_t>(std::max(0, std::min(users_, MaxMembers())));
  while (members_.size() > wanted) {
    surplus.push_back(std::move(members_.back()));
    members_.pop_back();
  }
  return surplus;
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): it owns what it deletes
void TagDbConnection::DeleteWhenFree(std::vector<std::unique_ptr<Member>> members) {
  // A request may still run on a member taken out: it is deleted when that
  // request is done.
  for (const std::unique_ptr<Member>& m : members) {
    // Close, and Open when it trims, can block here for as long as the request on the member runs.
    while (m->busy.load(std::memory_order_acquire) != 0) {
      platform::GetClock().Sleep(kDbPoolCloseCheckMs);
    }
  }
}

void TagDbConnection::HandOut() {
  for (const std::unique_ptr<Member>& m : members_) {
    // A member handed out is marked busy under the lock, so no second waiter receives it before
    // its holder releases it.
    if (waiters_.empty()) return;
    if (m->busy.load(std::memory_order_acquire) != 0) continue;
    m->busy.store(1, std::memory_order_relaxed);
    waiters_.front()->member = m.get();
    waiters_.pop_front();
  }
}

int32_t TagDbConnection::Run(std::string_view sql, TagLocalData& local) {
  Waiter own;
  {
    platform::MutexLock lock(mu_);
    if (members_.empty() && connecting_ == 0) return kDbPoolNoMember;
    if (IsUseStatement(sql)) return ApplyUse(sql, local);
    waiters_.push_back(&own);
  }
  platform::Clock& clock = platform::GetClock();
  // 200 tries, 50 ms apart, come to about 10 seconds before kDbPoolTimeout.
  for (int attempt = 0; attempt < kDbPoolTries; ++attempt) {
    Member* member = nullptr;
    DbOpenTexts texts;
    {
      platform::MutexLock lock(mu_);
      HandOut();
      member = own.member;
      if (member != nullptr) texts = texts_;
    }
    if (member != nullptr) return RunOn(*member, texts, sql, local);
    clock.Sleep(kDbPoolTryMs);
  }
  Member* late = nullptr;
  {
    platform::MutexLock lock(mu_);
    // The waiter is removed so HandOut cannot write to this stack object later. A member handed
    // over after the last try is released instead of being left busy.
    waiters_.erase(std::remove(waiters_.begin(), waiters_.end(), &own), waiters_.end());
    late = own.member;
  }
  if (late != nullptr) Release(*late);
  return kDbPoolTimeout;
}

int32_t TagDbConnection::ApplyUse(std::string_view sql, TagLocalData& local) {
  for (const std::unique_ptr<Member>& m : members_) {
    // A member takes only the first "use" that reaches it. The ExecToLocal result is not checked;
    // the member count is returned.
    if (m->useApplied != 0) continue;
    m->useApplied = 1;
    m->useSql = std::string(sql);
    // A member serving a request is left to its holder, which runs the
    // statement before it frees the member: one thread per back end.
    if (m->busy.load(std::memory_order_acquire) != 0) {
      m->useOwed = true;
      continue;
    }
    m->data->ExecToLocal(sql, local);
  }
  return static_cast<int32_t>(members_.size());
}

bool TagDbConnection::RunOwedUse(Member& member, bool release) {
  std::string use;
  {
    platform::MutexLock lock(mu_);
    // Clearing busy in the same locked step that found nothing owed means ApplyUse either sees the
    // member busy and marks the "use" owed, or sees it free and runs it itself.
    if (!member.useOwed) {
      if (release) member.busy.store(0, std::memory_order_release);
      return false;
    }
    member.useOwed = false;
    use = member.useSql;
  }
  member.data->Exec(use);
  return true;
}

void TagDbConnection::Release(Member& member) {
  // Repeats until nothing is owed; the final call clears busy.
  while (RunOwedUse(member, true)) {
  }
}

int32_t TagDbConnection::RunOn(Member& member, const DbOpenTexts& texts, std::string_view sql,
                               TagLocalData& local) {
  // A negative state means the open failed. The fresh back end replaces it only when reopening
  // succeeds, otherwise the old one answers with its own codes.
  if (member.data->state < 0) {
    if (std::unique_ptr<TagDataSet> fresh =
            OpenDbForScript([&] { return factory_(type_, texts); })) {
      member.data = std::move(fresh);
      // The new back end goes into the database its member was given.
      std::string use;
      {
        platform::MutexLock lock(mu_);
        // An owed "use" is skipped here because RunOwedUse runs it next.
        if (member.useApplied != 0 && !member.useOwed) use = member.useSql;
      }
      if (!use.empty()) member.data->Exec(use);
    }
  }
  RunOwedUse(member, false);
  const int32_t result = member.data->ExecToLocal(sql, local);
  Release(member);
  return result;
}

int32_t TagDbConnection::Close() {
  std::vector<std::unique_ptr<Member>> surplus;
  int32_t result = 0;
  {
    platform::MutexLock lock(mu_);
    if (users_ < 1) return -1;
    result = --users_;
    surplus = TakeSurplus();
  }
  DeleteWhenFree(std::move(surplus));
  return result;
}

size_t TagDbConnection::MemberCount() {
  platform::MutexLock lock(mu_);
  return members_.size();
}

TagDbConnectionsCtrl::TagDbConnectionsCtrl(DbMemberFactory factory)
    : factory_(std::move(factory)) {}

int32_t TagDbConnectionsCtrl::Open(int32_t type, const DbOpenTexts& texts) {
  if (!IsPooledType(type)) return kDbPoolRefused;
  TagDbConnection* connection = nullptr;
  int32_t number = 0;
  {
    platform::MutexLock lock(mu_);
    for (; number < static_cast<int32_t>(connections_.size()); ++number) {
      if (connections_[number]->Serves(type, texts)) break;
    }
    if (number == static_cast<int32_t>(connections_.size())) {
      connections_.push_back(std::make_unique<TagDbConnection>(type, texts, factory_));
    }
    connection = connections_[number].get();
  }
  // The number is the connection's index, which stays valid because connections are never removed.
  return connection->Open(texts) < 0 ? kDbPoolRefused : number;
}

TagDbConnection* TagDbConnectionsCtrl::Connection(int32_t connection) {
  platform::MutexLock lock(mu_);
  if (connection < 0 || connection >= static_cast<int32_t>(connections_.size())) return nullptr;
  return connections_[connection].get();
}

int32_t TagDbConnectionsCtrl::Run(int32_t connection, std::string_view sql, TagLocalData& local) {
  TagDbConnection* c = Connection(connection);
  return c != nullptr ? c->Run(sql, local) : kDbPoolBadConnection;
}

int32_t TagDbConnectionsCtrl::Close(int32_t connection) {
  TagDbConnection* c = Connection(connection);
  return c != nullptr ? c->Close() : kDbPoolBadConnection;
}

TagDbConnectionsCtrl& ProcessDbConnections() { return g_process_connections; }

}  // namespace services
