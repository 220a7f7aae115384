// The registry of database client libraries: the load and free orders, a
// slot left empty, nested loads that run the pairs once, and loads at the
// first use of a slot.
#include "engine/client_libraries.h"

#include <gtest/gtest.h>

#include <string>

namespace engine {
namespace {

// Shared log of every loader and freer call in call order. SetUp clears it, so each test compares
// the whole sequence from an empty string.
std::string calls;

// One instantiation per letter gives each slot its own function pointer, which appends "load X;".
// Only 'W' returns a nonzero value, -3.
template <char kName>
int32_t Load() {
  calls += std::string("load ") + kName + ";";
  return kName == 'W' ? -3 : 0;  // a failed loader does not stop the others
}

template <char kName>
void Free() {
  calls += std::string("free ") + kName + ";";
}

class ClientLibrariesTest : public ::testing::Test {
 protected:
  // Slots are registered here in the order S, W, M, yet the tests expect loads in the order M, W,
  // S and frees in the order W, M, S. Both orders therefore come from the slots, not from the
  // order of registration.
  void SetUp() override {
    calls.clear();
    RegisterClientLibrary(ClientLibrarySlot::kSqlServer, &Load<'S'>, &Free<'S'>);
    RegisterClientLibrary(ClientLibrarySlot::kWrnDb, &Load<'W'>, &Free<'W'>);
    RegisterClientLibrary(ClientLibrarySlot::kMySql, &Load<'M'>, &Free<'M'>);
  }
  // Registering null for both functions empties each slot again, so the next test starts from the
  // same three registrations made in SetUp.
  void TearDown() override {
    for (ClientLibrarySlot slot :
         {ClientLibrarySlot::kMySql, ClientLibrarySlot::kWrnDb, ClientLibrarySlot::kSqlServer}) {
      RegisterClientLibrary(slot, nullptr, nullptr);
    }
  }
};

TEST_F(ClientLibrariesTest, LoadsAndFreesInTheirOrdersOncePerOutermostPair) {
  // Two nested loads make one outermost pair, so only the first load runs the loaders.
  LoadClientLibraries();
  LoadClientLibraries();
  EXPECT_EQ(calls, "load M;load W;load S;");
  // This free only closes the inner load, so nothing is freed yet.
  FreeClientLibraries();
  EXPECT_EQ(calls, "load M;load W;load S;") << "still in use";
  FreeClientLibraries();
  EXPECT_EQ(calls, "load M;load W;load S;free W;free M;free S;");
  FreeClientLibraries();
  EXPECT_EQ(calls, "load M;load W;load S;free W;free M;free S;") << "an extra free";
  // After every pair is closed, a new pair runs the whole load-and-free sequence again, which
  // doubles the length of the log.
  LoadClientLibraries();
  FreeClientLibraries();
  EXPECT_EQ(calls.size(), 2 * std::string("load M;load W;load S;free W;free M;free S;").size());
}

TEST_F(ClientLibrariesTest, AnEmptySlotIsSkipped) {
  // With null functions in the kSqlServer slot, that slot neither loads nor frees, and the other
  // two keep their orders.
  RegisterClientLibrary(ClientLibrarySlot::kSqlServer, nullptr, nullptr);
  LoadClientLibraries();
  FreeClientLibraries();
  EXPECT_EQ(calls, "load M;load W;free W;free M;");
}

TEST_F(ClientLibrariesTest, OnFirstUseEachSlotLoadsAtItsFirstUseAndFreesOnlyIfLoaded) {
  // A use before any load cycle is open records nothing.
  UseClientLibrary(ClientLibrarySlot::kMySql);
  EXPECT_EQ(calls, "") << "no load cycle open";
  // A kOnFirstUse load opens a cycle but loads nothing until a slot is used.
  LoadClientLibraries(ClientLoad::kOnFirstUse);
  EXPECT_EQ(calls, "");
  UseClientLibrary(ClientLibrarySlot::kSqlServer);
  UseClientLibrary(ClientLibrarySlot::kWrnDb);
  UseClientLibrary(ClientLibrarySlot::kSqlServer);
  UseClientLibrary(ClientLibrarySlot::kWrnDb);
  EXPECT_EQ(calls, "load S;load W;") << "once each, a failed load too";
  // Only the slots that were used are freed, in the free order with W before S. M was never used,
  // so it is skipped.
  FreeClientLibraries();
  EXPECT_EQ(calls, "load S;load W;free W;free S;");
  UseClientLibrary(ClientLibrarySlot::kMySql);
  EXPECT_EQ(calls, "load S;load W;free W;free S;") << "the cycle is closed";
  // A new kOnFirstUse cycle starts with every slot unloaded, so W loads again on its first use.
  LoadClientLibraries(ClientLoad::kOnFirstUse);
  UseClientLibrary(ClientLibrarySlot::kWrnDb);
  FreeClientLibraries();
  EXPECT_EQ(calls, "load S;load W;free W;free S;load W;free W;") << "a new cycle loads again";
}

TEST_F(ClientLibrariesTest, ALoadNowInsideAnOnFirstUseCycleLoadsTheRest) {
  LoadClientLibraries(ClientLoad::kOnFirstUse);
  UseClientLibrary(ClientLibrarySlot::kWrnDb);
  // A plain load inside the open first-use cycle loads only M and S, since W is already loaded.
  // The later use of M then loads nothing more.
  LoadClientLibraries();
  UseClientLibrary(ClientLibrarySlot::kMySql);
  EXPECT_EQ(calls, "load W;load M;load S;");
  // Both loads must be closed. Only the second free runs the freers, and it frees all three slots.
  FreeClientLibraries();
  FreeClientLibraries();
  EXPECT_EQ(calls, "load W;load M;load S;free W;free M;free S;");
}

}  // namespace
}  // namespace engine
