/*
 * Exercises the collections of documents, document sets and document types directly, without a
 * loader. In all three, Add builds a key from its arguments, and a key already present, compared
 * without regard to case, makes it return no object and log 457 instead of throwing. Failed
 * lookups differ: Item throws a numbered error for documents and types but returns no object for
 * sets. Positions count from 1, and items without a key are reached that way.
 */
#include <gtest/gtest.h>

#include "model/QNDocElements.h"
#include "model/QNDocSetElements.h"
#include "model/QNDocTypes.h"
#include "platform/Error.h"
#include "recording.h"
#include "tests/support/Recording.h"

namespace qn {
namespace {

using testing::ExpectReports;

class CollectionsTest : public testing::ModelTest {};

using testing::ErrorNumberOf;

TEST_F(CollectionsTest, DocumentKeysJoinReferenceAndStatus) {
  QNDocElements docs;
  auto a = docs.Add("D-1001", "2");
  auto b = docs.Add("", "1");
  auto c = docs.Add("D-1001", "3");  // same reference, other status
  // With both parts empty there is no key at all, so the next such document is no duplicate of
  // this one. One part is enough to make a key, as ##1 shows.
  auto d = docs.Add("", "");
  auto e = docs.Add("", "");
  ASSERT_TRUE(a && b && c && d && e);
  EXPECT_EQ(a->Key(), "#D-1001#2");
  EXPECT_EQ(b->Key(), "##1");
  EXPECT_EQ(c->Key(), "#D-1001#3");
  EXPECT_EQ(d->Key(), "");
  EXPECT_EQ(e->Key(), "");
  EXPECT_EQ(docs.Count(), 5);
  // Add sets only the key; the reader fills in the rest.
  EXPECT_EQ(a->ServerReference(), "");
  EXPECT_EQ(a->Status(), "");
  EXPECT_EQ(docs.Item("#d-1001#2"), a);
  EXPECT_EQ(docs.Item(4), d);
  EXPECT_EQ(docs.Item(5), e);
  EXPECT_TRUE(logs().empty());
}

TEST_F(CollectionsTest, DuplicateDocumentKeysIgnoreCaseAndAreLogged) {
  QNDocElements docs;
  ASSERT_TRUE(docs.Add("A1", "2"));
  EXPECT_FALSE(docs.Add("a1", "2"));
  // Case folding goes beyond ASCII.
  ASSERT_TRUE(docs.Add("\xC3\x84rz-\xCE\xA3", "1"));  // "Ärz-Σ"
  // Lowercasing alone would not match these: capital sigma becomes the ordinary small sigma, not
  // the final form used here. Case folding maps both to one letter.
  EXPECT_FALSE(docs.Add("\xC3\xA4rz-\xCF\x82", "1"));  // "ärz-ς"
  EXPECT_EQ(docs.Count(), 2);
  // The report quotes the key as it was passed to the refused Add, not the stored spelling or a
  // folded form.
  ExpectReports(logs(), {{"projDocManager", "Adding sKey = #a1#2", "QNDocElements::Add", 457},
                         {"projDocManager", "Adding sKey = #\xC3\xA4rz-\xCF\x82#1",
                          "QNDocElements::Add", 457}});
}

TEST_F(CollectionsTest, PositionsAndKeysThatAreNotThere) {
  QNDocElements docs;
  auto first = docs.Add("A", "1");
  auto second = docs.Add("B", "1");
  auto third = docs.Add("C", "1");
  // Three kinds of failure have their own numbers: 9 for a position outside 1 to 3, 5 for an
  // unknown key, and 13 for a value that is neither.
  EXPECT_EQ(ErrorNumberOf([&] { docs.Item(0); }), 9);
  EXPECT_EQ(ErrorNumberOf([&] { docs.Item(4); }), 9);
  EXPECT_EQ(ErrorNumberOf([&] { docs.Item("#Z#1"); }), 5);
  EXPECT_EQ(ErrorNumberOf([&] { docs.Remove("#Z#1"); }), 5);
  EXPECT_EQ(ErrorNumberOf([&] { docs.Item(Variant::Null()); }), 13);

  docs.Remove(Variant("#b#1"));
  EXPECT_EQ(docs.Count(), 2);
  EXPECT_EQ(docs.Item(2), third);  // the gap closes
  EXPECT_EQ(docs.Item("#C#1"), third);
  EXPECT_TRUE(docs.Add("B", "1"));  // the key is free again
  // Add appends, so the order is now A, C, B, and removing position 1 leaves C, B.
  docs.Remove(1);
  std::vector<QNDocElementPtr> order(docs.begin(), docs.end());
  EXPECT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0], third);
  EXPECT_EQ(order[1]->Key(), "#B#1");
  // Removed objects live on while something holds them.
  EXPECT_EQ(first->Key(), "#A#1");
  EXPECT_EQ(second->Key(), "#B#1");
}

TEST_F(CollectionsTest, EnumerationSnapshotSurvivesChanges) {
  QNDocElements docs;
  for (const char* ref : {"A", "B", "C"}) docs.Add(ref, "1");
  // The snapshot has its own entries and keeps the documents alive while the loop below empties
  // the collection.
  auto snapshot = docs.NewEnum();
  while (docs.Count() > 0) docs.Remove(1);
  ASSERT_EQ(snapshot.size(), 3u);
  EXPECT_EQ(snapshot[2]->Key(), "#C#1");
}

TEST_F(CollectionsTest, DocumentSetsAreKeyedByReference) {
  QNDocSetElements sets;
  // A set's key is the reference alone behind one #, with no status part.
  auto a = sets.Add("S-1");
  auto unkeyed = sets.Add("");
  ASSERT_TRUE(a && unkeyed);
  EXPECT_EQ(a->Key(), "#S-1");
  EXPECT_EQ(unkeyed->Key(), "");
  // As with documents, Add sets the key but not the reference itself; the set's own document list
  // exists from the start and is empty.
  EXPECT_EQ(a->ServerReference(), "");
  EXPECT_EQ(a->Documents()->Count(), 0);
  EXPECT_FALSE(sets.Add("s-1"));
  EXPECT_EQ(sets.Count(), 2);
  // Item turns every failure into no object, silently.
  EXPECT_EQ(sets.Item("#S-1"), a);
  EXPECT_EQ(sets.Item(2), unkeyed);
  EXPECT_FALSE(sets.Item("#S-2"));
  EXPECT_FALSE(sets.Item(0));
  EXPECT_FALSE(sets.Item(3));
  EXPECT_FALSE(sets.Item(Variant::Null()));
  ExpectReports(logs(), {{"projDocManager.QNDocSetElements",
                          "This key is already associated with an element of this collection",
                          "Add", 457}});
  sets.Remove("#s-1");
  EXPECT_EQ(sets.Count(), 1);
  // Only Item hides failures; Remove with a bad position throws.
  EXPECT_THROW(sets.Remove(5), Error);
}

TEST_F(CollectionsTest, DocumentTypes) {
  QNDocTypes types;
  // Leaving out the key and passing an empty one come to the same: a new type without a key, so
  // neither collides with the other.
  auto a = types.Add();
  auto b = types.Add("");
  auto c = types.Add("PFD");
  ASSERT_TRUE(a && b && c);
  EXPECT_NE(a, b);
  EXPECT_EQ(types.Count(), 3);
  EXPECT_EQ(types.Item(1), a);
  EXPECT_EQ(types.Item(2), b);
  // A type's key is the given text itself, without the # that documents and sets put in front.
  EXPECT_EQ(types.Item("pfd"), c);
  EXPECT_EQ(a->Description(), "");
  EXPECT_EQ(a->DocExtension(), "");
  EXPECT_EQ(a->TypeId(), "");
  c->SetDescription("Process flow");
  c->SetDocExtension(".pfd");
  c->SetTypeId("7");
  EXPECT_EQ(types.Item("PFD")->Description(), "Process flow");
  EXPECT_EQ(types.Item("PFD")->DocExtension(), ".pfd");
  EXPECT_EQ(types.Item("PFD")->TypeId(), "7");
  EXPECT_FALSE(types.Add("Pfd"));
  EXPECT_EQ(ErrorNumberOf([&] { types.Item("PID"); }), 5);
  ExpectReports(logs(), {{"projDocManager.QNDocTypes",
                          "This key is already associated with an element of this collection",
                          "Add", 457}});
}

}  // namespace
}  // namespace qn
