/*
 * Tests ObjectList, a keyed list of TMyClassInfor-derived records, along with TMyClassInfor's
 * default name and Assign. Keys compare without regard to case and may repeat, and lookups report
 * misses as -1 or nullptr. An owning list destroys items in index order on Clear or destruction
 * and hands an item back through Delete. A borrowing list destroys nothing. TCounted counts live
 * instances and logs destroyed ids so these ownership rules can be seen.
 */
#include "Common/object_list.h"

#include <gtest/gtest.h>

namespace vqtts {
namespace {

// Counts how many records are alive, so ownership mistakes show.
struct TCounted : TMyClassInfor {
  // Shared by all tests, so each ownership test resets it to 0 first.
  static inline int alive = 0;
  explicit TCounted(int id, std::vector<int>* destroyed = nullptr)
      : TMyClassInfor("TCounted"), id(id), destroyed(destroyed) {
    ++alive;
  }
  // Logs the id when a log was given, so tests can check the order of destruction.
  ~TCounted() override {
    --alive;
    if (destroyed) destroyed->push_back(id);
  }
  int id;
  std::vector<int>* destroyed;
};

TEST(MyClassInfor, DefaultsAndAssign) {
  TMyClassInfor unnamed;
  EXPECT_EQ(unnamed.ClassName, "Unknown");
  TMyClassInfor source("CompFileHead_Struct");
  source.Text2 = "two";
  source.Text3 = "three";
  source.Number1 = 1;
  source.Number2 = 2;
  // Assign copies the class name as well as the texts and numbers.
  unnamed.Assign(source);
  EXPECT_EQ(unnamed.ClassName, "CompFileHead_Struct");
  EXPECT_EQ(unnamed.Text2, "two");
  EXPECT_EQ(unnamed.Text3, "three");
  EXPECT_EQ(unnamed.Number1, 1);
  EXPECT_EQ(unnamed.Number2, 2);
}

TEST(ObjectList, ItemIndexBoundsAndCaseInsensitiveKeys) {
  ObjectList<TCounted> list;
  list.Add("Alpha", std::make_unique<TCounted>(1));
  list.Add("beta", std::make_unique<TCounted>(2));
  list.Add("ALPHA", std::make_unique<TCounted>(3));  // duplicates are kept
  EXPECT_EQ(list.Count(), 3);
  // An index outside 0 to Count()-1 gives nullptr instead of failing.
  EXPECT_EQ(list.Item(-1), nullptr);
  EXPECT_EQ(list.Item(3), nullptr);
  EXPECT_EQ(list.Item(1)->id, 2);
  // The first match wins: "alpha" finds index 0 although "ALPHA" sits at 2.
  EXPECT_EQ(list.IndexOf("alpha"), 0);
  EXPECT_EQ(list.IndexOf("BETA"), 1);
  EXPECT_EQ(list.IndexOf("gamma"), -1);
  TCounted* found = nullptr;
  EXPECT_EQ(list.IndexOf("Beta", found), 1);
  EXPECT_EQ(found->id, 2);
  // On a miss, the out pointer is reset to nullptr as well as -1 being returned.
  EXPECT_EQ(list.IndexOf("none", found), -1);
  EXPECT_EQ(found, nullptr);
  // SetKey accepts only indexes from 0 to Count()-1.
  EXPECT_FALSE(list.SetKey(3, "x"));
  EXPECT_FALSE(list.SetKey(-1, "x"));
  EXPECT_TRUE(list.SetKey(2, "gamma"));
  EXPECT_EQ(list.IndexOf("GAMMA"), 2);
  EXPECT_EQ(list.Key(2), "gamma");
}

TEST(ObjectList, DeleteHandsTheItemBackAlive) {
  TCounted::alive = 0;
  ObjectList<TCounted> owning;
  owning.Add("1", std::make_unique<TCounted>(1));
  owning.Add("2", std::make_unique<TCounted>(2));
  // Delete on an owning list hands ownership back instead of destroying the item, so alive stays
  // 2.
  std::unique_ptr<TCounted> moved = owning.Delete(0);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->id, 1);
  EXPECT_EQ(TCounted::alive, 2);
  EXPECT_EQ(owning.Count(), 1);
  EXPECT_EQ(owning.Delete(5), nullptr);

  // Moving an item to another list, as documents do with resources.
  ObjectList<TCounted> other;
  other.Add("1", std::move(moved));
  // Adding the item to another list moves ownership without destroying or copying it.
  EXPECT_EQ(TCounted::alive, 2);
}

TEST(ObjectList, OwningListDestroysInIndexOrderBorrowingListNever) {
  TCounted::alive = 0;
  std::vector<int> destroyed;
  TCounted a(10, &destroyed), b(11, &destroyed);
  {
    // A list built with false stores raw pointers. Its Delete removes the entry and returns
    // nullptr without touching the object.
    ObjectList<TCounted> borrowing(false);
    borrowing.Add("a", &a);
    borrowing.Add("b", &b);
    EXPECT_EQ(borrowing.Delete(0), nullptr);
    EXPECT_EQ(borrowing.Count(), 1);
  }
  EXPECT_TRUE(destroyed.empty());
  {
    ObjectList<TCounted> owning;
    owning.Add("3", std::make_unique<TCounted>(3, &destroyed));
    owning.Add("1", std::make_unique<TCounted>(1, &destroyed));
    owning.Add("2", std::make_unique<TCounted>(2, &destroyed));
    owning.Clear();
    EXPECT_EQ(owning.Count(), 0);
    // Clear destroys in index order (3, 1, 2), not in id order.
    EXPECT_EQ(destroyed, (std::vector<int>{3, 1, 2}));
    owning.Add("4", std::make_unique<TCounted>(4, &destroyed));
  }
  // The list's destructor destroyed item 4. The two still alive are a and b on the stack.
  EXPECT_EQ(destroyed.back(), 4);
  EXPECT_EQ(TCounted::alive, 2);
}

}  // namespace
}  // namespace vqtts
