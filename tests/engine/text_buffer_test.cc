// TextBuffer: bytes kept through growth and consumption, and storage handed between a
// buffer and a value without a copy (a read-only value refusing).
#include "engine/value/text_buffer.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/value/tag_var.h"

namespace engine {
namespace {

TEST(TextBufferTest, GrowsKeepingItsBytes) {
  TextBuffer b;
  std::string expected;
  for (int i = 0; i < 2000; ++i) {
    const std::string piece(static_cast<size_t>(i % 97), static_cast<char>('a' + i % 26));
    b.Append(piece);
    expected += piece;
    ASSERT_GE(b.capacity(), b.size());
  }
  EXPECT_TRUE(b.view() == expected);
  b.Truncate(10);
  EXPECT_EQ(b.view(), expected.substr(0, 10));
  // Room is written in place; only what is committed counts.
  char* room = b.Room(4);
  room[0] = 'x';
  room[1] = 'y';
  b.Commit(2);
  EXPECT_EQ(b.view(), expected.substr(0, 10) + "xy");
  b.Consume(3);
  EXPECT_EQ(b.view(), expected.substr(3, 7) + "xy");
  b.Consume(100);
  EXPECT_TRUE(b.empty());
  const size_t capacity = b.capacity();
  b.clear();
  EXPECT_EQ(b.capacity(), capacity);
  b.Reserve(capacity + 1000);
  EXPECT_EQ(b.capacity(), capacity + 1000);
  EXPECT_TRUE(b.empty());
}

TEST(TextBufferTest, ValuesTakeAndGiveStorage) {
  TextBuffer b;
  b.Assign(std::string("a\0b", 3));
  const char* storage = b.data();
  TagVar v;
  v.SetInt(7);
  ASSERT_TRUE(b.MoveInto(&v));
  EXPECT_EQ(v.kind, kVarString);
  EXPECT_EQ(v.text(), storage);
  EXPECT_EQ(v.Bytes(), std::string("a\0b", 3));
  EXPECT_EQ(v.intValue, 4);
  EXPECT_EQ(b.data(), nullptr);

  // A value's larger storage comes back to a buffer; the value is "".
  b.Reserve(1);
  b.TakeStorageOf(&v);
  EXPECT_EQ(b.data(), storage);
  EXPECT_GE(b.capacity(), 3u);
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(v.kind, kVarString);
  EXPECT_EQ(v.Bytes(), "");
  EXPECT_FALSE(v.OwnsText());
  // ... and not when it is smaller, nor from a read-only value.
  v.SetString("x");
  b.TakeStorageOf(&v);
  EXPECT_EQ(b.data(), storage);
  EXPECT_EQ(v.Bytes(), "x");
  TagVar fixed;
  fixed.SetString(std::string(4000, 'f'));
  fixed.readOnly = 1;
  b.TakeStorageOf(&fixed);
  EXPECT_EQ(b.data(), storage);
  EXPECT_EQ(fixed.Bytes(), std::string(4000, 'f'));
  b.Assign("new");
  EXPECT_FALSE(b.MoveInto(&fixed));
  EXPECT_EQ(b.view(), "new");
  EXPECT_EQ(fixed.Bytes(), std::string(4000, 'f'));
  // An integer keeps its value when its left-over text is taken.
  TagVar n;
  n.SetString(std::string(5000, 'n'));
  n.SetInt(12);
  b.TakeStorageOf(&n);
  EXPECT_EQ(n.kind, kVarInt);
  EXPECT_EQ(n.GetInt(), 12);
  EXPECT_GE(b.capacity(), 5000u);
  // No storage at all: the value becomes "".
  TextBuffer none;
  ASSERT_TRUE(none.MoveInto(&n));
  EXPECT_EQ(n.kind, kVarString);
  EXPECT_EQ(n.Bytes(), "");
}

}  // namespace
}  // namespace engine
