// The connection pool across line threads, with fake members: busy members
// make requests wait (and time out on the fake clock), each member takes the
// first database selection that reaches it (a busy one after its request),
// and a slow connect delays no other database.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "services/db/db_connection_pool.h"
#include "services/db/local_data.h"
#include "tests/services/db/db_pool_fixture.h"

namespace services_test {
namespace {

using services::DbOpenTexts;
using services::TagLocalData;

const DbOpenTexts kDb = {"Provider=x;Data Source=db", "user", "pw", "app"};

TEST(DbConnectionPoolThreads, ARequestWithoutAFreeMemberTimesOutOnTheClock) {
  PoolFixture f(1);
  platform::FakeClock clock;
  platform::ScopedClock use_clock(&clock);
  TagLocalData a(f.pool, 4, kDb);
  TagLocalData b(f.pool, 4, kDb);
  f.journal.hold = true;
  std::thread holder([&] { a.Exec("select sleep"); });
  f.journal.WaitRunning(1);
  const uint64_t slept = clock.SleptMillis();
  EXPECT_EQ(b.Exec("select 1"), services::kDbPoolTimeout);
  EXPECT_EQ(clock.SleptMillis() - slept, uint64_t{services::kDbPoolTries} * services::kDbPoolTryMs);
  f.journal.Release();
  holder.join();
  EXPECT_EQ(b.Exec("select 1"), 1) << "the member is free again";
}

// Each member takes the first selection that reaches it: the two members
// there take the first, a member made later the next one sent.
TEST(DbConnectionPoolThreads, EachMemberTakesTheFirstSelectionThatReachesIt) {
  PoolFixture f(3);
  std::vector<std::unique_ptr<TagLocalData>> users;
  for (int i = 0; i < 2; ++i) users.push_back(std::make_unique<TagLocalData>(f.pool, 4, kDb));
  EXPECT_EQ(users[0]->Exec("use first"), 2);
  EXPECT_EQ(users[1]->Exec("use second"), 2);
  users.push_back(std::make_unique<TagLocalData>(f.pool, 4, kDb));
  EXPECT_EQ(users[1]->Exec("use third"), 3);
  f.journal.hold = true;
  std::vector<std::thread> lines;
  for (auto& u : users) lines.emplace_back([&u] { EXPECT_EQ(u->Exec("select x"), 1); });
  f.journal.WaitRunning(3);  // each member holds one request
  f.journal.Release();
  for (std::thread& t : lines) t.join();
  const std::vector<std::string> lines_run = f.journal.Lines();
  for (int member = 1; member <= 3; ++member) {
    std::vector<std::string> own;
    for (const std::string& l : lines_run) {
      if (l.rfind(std::to_string(member) + " ", 0) == 0) own.push_back(l.substr(2));
    }
    EXPECT_EQ(own, (std::vector<std::string>{member < 3 ? "use first" : "use third", "select x"}))
        << member;
  }
}

// A selection that comes while a member serves a request does not run
// beside it: the member owes it and its holder runs it before freeing it.
TEST(DbConnectionPoolThreads, AMemberBusyWhenASelectionComesRunsItBeforeItIsFree) {
  PoolFixture f(1);
  TagLocalData a(f.pool, 4, kDb);
  TagLocalData b(f.pool, 4, kDb);
  f.journal.hold = true;
  std::thread holder([&] { EXPECT_EQ(a.Exec("select slow"), 1); });
  f.journal.WaitRunning(1);
  EXPECT_EQ(b.Exec("use first"), 1) << "the count, without waiting";
  EXPECT_EQ(f.journal.Lines(), (std::vector<std::string>{"1 select slow"}));
  f.journal.Release();
  holder.join();
  EXPECT_EQ(b.Exec("select next"), 1);
  EXPECT_EQ(f.journal.Lines(),
            (std::vector<std::string>{"1 select slow", "1 exec use first", "1 select next"}));
  EXPECT_EQ(a.Exec("use second"), 1);
  EXPECT_EQ(a.Exec("select last"), 1);
  EXPECT_EQ(f.journal.Lines().back(), "1 select last") << "no second selection";
}

TEST(DbConnectionPoolThreads, ASlowConnectDelaysNoOtherDatabase) {
  frame::GetSettings().db_max_conn = 1;
  MemberJournal journal;
  std::mutex mu;
  std::condition_variable cv;
  bool connecting = false, let_go = false;
  services::TagDbConnectionsCtrl pool(
      [&](int32_t, const DbOpenTexts& texts) -> std::unique_ptr<services::TagDataSet> {
        if (texts[0] == "slow") {
          std::unique_lock<std::mutex> lock(mu);
          connecting = true;
          cv.notify_all();
          cv.wait(lock, [&] { return let_go; });
        }
        return std::make_unique<FakeMember>(journal, 1, false);
      });
  std::thread slow([&] {
    TagLocalData s(pool, 4, {"slow", "", "", ""});
    EXPECT_EQ(s.state, 0);
  });
  {
    std::unique_lock<std::mutex> lock(mu);
    cv.wait(lock, [&] { return connecting; });
  }
  {
    TagLocalData fast(pool, 4, {"fast", "", "", ""});
    EXPECT_EQ(fast.state, 1) << "opened while the other database still connects";
    TagLocalData same(pool, 4, {"slow", "", "", ""});
    EXPECT_EQ(same.state, 0) << "the second user of the slow one does not wait either";
  }
  {
    std::lock_guard<std::mutex> lock(mu);
    let_go = true;
    cv.notify_all();
  }
  slow.join();
  frame::GetSettings().db_max_conn = 0;
}

}  // namespace
}  // namespace services_test
