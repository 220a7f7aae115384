// The script's owning list: positions outside it read null, taking entries
// out frees them and keeps the order of the others, the list frees the rest.
#include "engine/value/owned_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace engine {
namespace {

// Records its value in *freed when it is freed.
struct Entry {
  Entry(int v, std::vector<int>* f) : value(v), freed(f) {}
  ~Entry() { freed->push_back(value); }
  int value;
  std::vector<int>* freed;
};

std::vector<int> Values(const OwnedList<Entry>& list) {
  std::vector<int> values;
  for (const Entry* e : list) values.push_back(e->value);
  return values;
}

TEST(OwnedListTest, RemovalsFreeTheirEntriesAndKeepTheOrder) {
  std::vector<int> freed;
  {
    OwnedList<Entry> list;
    EXPECT_EQ(list.back(), nullptr);
    for (int v = 0; v < 6; ++v) EXPECT_EQ(list.Add(std::make_unique<Entry>(v, &freed))->value, v);
    EXPECT_EQ(list.count(), 6);
    EXPECT_EQ(list.at(-1), nullptr);
    EXPECT_EQ(list.at(6), nullptr);
    EXPECT_EQ(list.back()->value, 5);

    EXPECT_EQ(list.RemoveIf([](const Entry* e) { return e->value % 2 == 1; }), 3);
    EXPECT_EQ(Values(list), (std::vector<int>{0, 2, 4}));
    list.EraseObject(list.at(1));
    EXPECT_EQ(Values(list), (std::vector<int>{0, 4}));
    list.Truncate(1);
    list.Truncate(5);  // past the end: nothing
    EXPECT_EQ(Values(list), (std::vector<int>{0}));
    EXPECT_EQ(freed, (std::vector<int>{1, 3, 5, 2, 4}));
  }
  EXPECT_EQ(freed, (std::vector<int>{1, 3, 5, 2, 4, 0}));
}

}  // namespace
}  // namespace engine
