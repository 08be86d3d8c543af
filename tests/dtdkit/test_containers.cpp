// Lists, maps, iterators, reference tables and the generic deep operations.
#include "helpers.h"

#include <gtest/gtest.h>

#include <pthread.h>

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;
using Texts = std::vector<std::string>;

namespace {

// Builds a List of new String records in argument order, because addLast puts each behind the one
// before. The caller owns the List, and deleting it frees the Strings too.
dtdkitOBJECT* listOf(std::initializer_list<const char*> texts)
{
  dtdkitOBJECT* list = dtdkitnewList();
  for (const char* t : texts)
    dtdkitaddLast(list, S(t));
  return list;
}

// Builds a Map of new String values, where a null second text gives an entry whose value is null.
// New keys go to the front, so iteration yields the pairs in reverse. Keys must differ within one
// call: put hands back a replaced value, and here that result is dropped.
dtdkitOBJECT* mapOf(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
  dtdkitOBJECT* map = dtdkitnewMap();
  for (const auto& p : pairs) {
    // The key record dies at the end of each pass, which works because the map keeps its own copy
    // of the key. The value is not copied and belongs to the map from then on.
    Owned key(S(p.first));
    dtdkitput(map, key.get(), p.second ? S(p.second) : nullptr);
  }
  return map;
}

} // namespace

TEST(DtdkitLists, FrontInsertionAndAppendOrder)
{
  // Each add goes before the current first element, so adding a, b, c reads back as c, b, a.
  Owned front(dtdkitnewList());
  for (const char* t : {"a", "b", "c"})
    dtdkitadd(front.get(), S(t));
  EXPECT_EQ(textsOf(front.get()), (Texts{"c", "b", "a"}));
  Owned back(listOf({"a", "b", "c"}));
  EXPECT_EQ(textsOf(back.get()), (Texts{"a", "b", "c"}));
  EXPECT_EQ(textOf(dtdkitgetListLast(back.get())), "c");
  EXPECT_EQ(dtdkitsize(back.get()), 3);
  Owned empty(dtdkitnewList());
  EXPECT_EQ(dtdkitgetListLast(empty.get()), nullptr);
  EXPECT_TRUE(dtdkitisEmpty(empty.get()));

  // A String and a null pointer are no lists: each call changes nothing and writes one line to
  // standard error, hence two line ends. The elements passed are null, so a refused call leaves no
  // record without an owner.
  Owned s(S("x"));
  CaptureStderr();
  dtdkitadd(s.get(), nullptr);
  dtdkitaddLast(nullptr, nullptr);
  std::string err = GetCapturedStderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2);
}

TEST(DtdkitLists, IteratorOnEmptyListAndRemoveBeforeNext)
{
  Owned list(dtdkitnewList());
  // Declared after the list, so the iterator is destroyed first. The same order holds for the
  // other iterators in these tests.
  Owned it(dtdkitnewIterator(list.get()));
  EXPECT_FALSE(dtdkithasNext(it.get()));
  EXPECT_EQ(dtdkitnext(it.get()), nullptr);
  dtdkitremove(it.get());
  EXPECT_TRUE(dtdkitisEmpty(list.get()));

  Owned one(listOf({"a"}));
  Owned it2(dtdkitnewIterator(one.get()));
  dtdkitremove(it2.get()); // before any next: nothing
  EXPECT_EQ(dtdkitsize(one.get()), 1);
  // No list gives no iterator, and hasNext takes both a null pointer and a record that is not an
  // iterator as having nothing left.
  EXPECT_EQ(dtdkitnewIterator(nullptr), nullptr);
  EXPECT_FALSE(dtdkithasNext(nullptr));
  EXPECT_FALSE(dtdkithasNext(one.get()));
}

TEST(DtdkitLists, RemovalThroughTheIterator)
{
  Owned list(listOf({"a", "b", "c"}));
  Owned it(dtdkitnewIterator(list.get()));
  dtdkitnext(it.get());
  // The iterator gives out a borrowed record. It becomes the test's own only through the remove
  // that follows, which unlinks the element last returned without freeing it.
  Owned b(dtdkitnext(it.get()));
  dtdkitremove(it.get());
  dtdkitremove(it.get()); // a second remove without next changes nothing
  EXPECT_EQ(textOf(dtdkitnext(it.get())), "c");
  EXPECT_EQ(textsOf(list.get()), (Texts{"a", "c"}));
  EXPECT_EQ(textOf(b.get()), "b"); // unlinked, not freed: the caller owns it

  // Emptying the list one element at a time hands every element over.
  std::vector<Owned> removed;
  Owned it2(dtdkitnewIterator(list.get()));
  while (dtdkithasNext(it2.get())) {
    // Each element has to be stored before the remove, since remove returns nothing and the list
    // no longer reaches the record afterwards.
    removed.emplace_back(dtdkitnext(it2.get()));
    dtdkitremove(it2.get());
  }
  EXPECT_TRUE(dtdkitisEmpty(list.get()));
  // Stops the test here if the count is off, because the two lines below index the vector
  // unchecked.
  ASSERT_EQ(removed.size(), 2u);
  EXPECT_EQ(textOf(removed[0].get()), "a");
  EXPECT_EQ(textOf(removed[1].get()), "c");
}

TEST(DtdkitLists, ChainEndingInARecordThatIsNotACell)
{
  Owned list(dtdkitnewList());
  // A List holds a sentinel cell whose tail is the first real cell. Setting that tail to the pair
  // (a, b) gives a chain whose last tail is the String b itself rather than another cell; b still
  // counts as an element, so the size is 2.
  dtdkitOBJECT* sentinel = list->field[0].record;
  dtdkitsetPairTail(sentinel, dtdkitnewPair(S("a"), S("b")));
  EXPECT_EQ(textsOf(list.get()), (Texts{"a", "b"}));
  EXPECT_EQ(dtdkitsize(list.get()), 2);
  EXPECT_EQ(textOf(dtdkitgetListLast(list.get())), "b");
  Owned copy(dtdkitclone(list.get()));
  EXPECT_TRUE(dtdkitequals(copy.get(), list.get()));

  // Appending has to wrap the bare b first: a's cell with tail b becomes a's cell, then a cell for
  // b, then one for c. Without the wrapping there would be no tail to hang c on.
  dtdkitaddLast(list.get(), S("c"));
  EXPECT_EQ(textsOf(list.get()), (Texts{"a", "b", "c"}));
  // The first tail is a's cell and the second is what follows it, which was the String b before
  // the append.
  dtdkitOBJECT* second = dtdkitgetPairTail(dtdkitgetPairTail(sentinel));
  EXPECT_EQ(second->kind, dtdkitKindPair); // b now sits in a cell of its own
  EXPECT_FALSE(dtdkitequals(copy.get(), list.get()));

  // Removing the record that ends the chain through an iterator.
  Owned it(dtdkitnewIterator(copy.get()));
  dtdkitnext(it.get());
  // The copy kept the original shape, so its b has no cell of its own. Removing it has to cut the
  // tail of a's cell, and b passes to the caller.
  Owned b(dtdkitnext(it.get()));
  dtdkitremove(it.get());
  EXPECT_EQ(textsOf(copy.get()), (Texts{"a"}));
}

TEST(DtdkitLists, SearchByElementName)
{
  Owned e(dtdkitnewElementWithName("e"));
  dtdkitaddContentPCData(e.get(), "t");
  dtdkitaddContentElement(e.get(), dtdkitnewElementWithName("a"));
  dtdkitaddContentElement(e.get(), dtdkitnewElementWithName("b"));
  // The content is the text, then elements a and b. The search skips items that are not elements
  // of the wanted name.
  Owned it(dtdkitnewIterator(dtdkitgetContentList(dtdkitgetElementContent(e.get()))));
  EXPECT_TRUE(dtdkithasnextElementType(it.get(), "b"));
  EXPECT_FALSE(dtdkithasnextElementType(it.get(), "c"));
  // Still finds b after two look-aheads, one of which ran to the end in vain, so
  // hasnextElementType leaves the iterator where it was. nextElementType does move it, past a as
  // well, and that is why a can no longer be found below.
  dtdkitOBJECT* b = dtdkitnextElementType(it.get(), "b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(textOf(dtdkitgetElementName(b)), "b");
  EXPECT_FALSE(dtdkithasNext(it.get()));
  EXPECT_FALSE(dtdkithasnextElementType(it.get(), "a"));
  EXPECT_EQ(dtdkitnextElementType(it.get(), "a"), nullptr);

  Owned map(dtdkitnewMap());
  Owned mit(dtdkitnewIterator(map.get()));
  CaptureStderr();
  // Asking is silent for an iterator over a map or for null, whereas fetching from a map iterator
  // writes a message as well as returning null.
  EXPECT_FALSE(dtdkithasnextElementType(mit.get(), "a"));
  EXPECT_FALSE(dtdkithasnextElementType(nullptr, "a"));
  EXPECT_EQ(GetCapturedStderr(), "");
  CaptureStderr();
  EXPECT_EQ(dtdkitnextElementType(mit.get(), "a"), nullptr);
  EXPECT_NE(GetCapturedStderr(), "");
}

TEST(DtdkitMaps, InsertionAtTheFrontAndReputting)
{
  Owned map(mapOf({{"x", "1"}, {"y", "2"}, {"z", "3"}}));
  EXPECT_EQ(textsOf(map.get()), (Texts{"z", "y", "x"}));

  Owned y(S("y")); // a different record, equal to the stored key
  // Putting an existing key swaps the value in place, so the order stays z, y, x. The old value
  // comes back and is the caller's to free.
  Owned old(dtdkitput(map.get(), y.get(), S("22")));
  EXPECT_EQ(textOf(old.get()), "2");
  EXPECT_EQ(textsOf(map.get()), (Texts{"z", "y", "x"}));
  EXPECT_EQ(textOf(dtdkitget(map.get(), y.get())), "22");
  EXPECT_NE(dtdkitgetKey(dtdkitnext(Owned(dtdkitnewIterator(map.get())).get())), nullptr);

  Owned n(S("n"));
  // A null result from put does not prove that the key was new: the second call replaces a stored
  // null and returns null too. The size of 4 shows that n was entered once. In the same way get
  // returns null for a missing key and for a null value; containsKey tells them apart.
  EXPECT_EQ(dtdkitput(map.get(), n.get(), nullptr), nullptr);
  EXPECT_EQ(dtdkitput(map.get(), n.get(), S("v")), nullptr); // replaced the null value
  EXPECT_EQ(dtdkitsize(map.get()), 4);
  EXPECT_EQ(textOf(dtdkitget(map.get(), n.get())), "v");
  EXPECT_TRUE(dtdkitcontainsKey(map.get(), n.get()));
  EXPECT_TRUE(dtdkitcontains(map.get(), n.get()));
  Owned missing(S("missing"));
  EXPECT_EQ(dtdkitget(map.get(), missing.get()), nullptr);
  EXPECT_FALSE(dtdkitcontainsKey(nullptr, n.get()));
}

TEST(DtdkitMaps, EntryAccessAndRemoval)
{
  Owned map(mapOf({{"k", "v"}, {"j", "w"}}));
  Owned k(S("k"));
  // Removing from a map gives the whole entry, key and value included, and the caller owns it. For
  // a list the same function returns the element itself.
  Owned entry(dtdkitRemove(map.get(), k.get()));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(textOf(dtdkitgetKey(entry.get())), "k");
  EXPECT_EQ(textOf(dtdkitgetValue(entry.get())), "v");
  // setValue passes the old value to the caller and leaves the new one with the entry, so both are
  // freed exactly once.
  Owned previous(dtdkitsetValue(entry.get(), S("v2")));
  EXPECT_EQ(textOf(previous.get()), "v");
  EXPECT_EQ(textsOf(map.get()), (Texts{"j"}));
  EXPECT_EQ(dtdkitRemove(map.get(), k.get()), nullptr);

  // Each of the three calls gets a record of the wrong kind or null, returns null and writes one
  // line. The last passes a null value, so nothing is left to free.
  CaptureStderr();
  EXPECT_EQ(dtdkitgetKey(k.get()), nullptr);
  EXPECT_EQ(dtdkitget(k.get(), k.get()), nullptr);
  EXPECT_EQ(dtdkitput(nullptr, k.get(), nullptr), nullptr);
  std::string err = GetCapturedStderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 3);
}

TEST(DtdkitGeneric, Equality)
{
  // The maps with other keys holding null both have size 2, and a lookup of "a" in the second
  // gives null, just like the stored value. Only a check that the key exists tells them apart. The
  // extern flag of declarations plays no part in equality, but standalone does.
  const struct {
    const char* what;
    dtdkitOBJECT* a;
    dtdkitOBJECT* b;
    bool equal;
  } cases[] = {
      {"maps in another order", mapOf({{"a", "1"}, {"b", "2"}}), mapOf({{"b", "2"}, {"a", "1"}}),
       true},
      {"maps with another value", mapOf({{"a", "1"}}), mapOf({{"a", "2"}}), false},
      {"maps with other keys holding null", mapOf({{"a", nullptr}, {"b", "2"}}),
       mapOf({{"b", "2"}, {"c", nullptr}}), false},
      {"lists in another order", listOf({"a", "b"}), listOf({"b", "a"}), false},
      {"lists of another length", listOf({"a", "b"}), listOf({"a"}), false},
      {"equal lists", listOf({"a", "b"}), listOf({"a", "b"}), true},
      {"element declarations differing in the extern flag",
       dtdkitnewElementDecl(S("e"), dtdkitnewEmpty(), 0),
       dtdkitnewElementDecl(S("e"), dtdkitnewEmpty(), 1), true},
      {"entity declarations differing in the extern flag",
       dtdkitnewGEDecl(S("e"), dtdkitnewEntityValue(S("v")), 1),
       dtdkitnewGEDecl(S("e"), dtdkitnewEntityValue(S("v")), 0), true},
      {"XML declarations differing in standalone", dtdkitnewXMLDecl(S("1.0"), nullptr, 1),
       dtdkitnewXMLDecl(S("1.0"), nullptr, 0), false},
      {"chars", dtdkitnewChar('a'), dtdkitnewChar('a'), true},
      {"records of two kinds", dtdkitnewAny(), dtdkitnewEmpty(), false},
      {"records without fields", dtdkitnewPCData(), dtdkitnewPCData(), true},
      {"null and a record", nullptr, dtdkitnewEmpty(), false},
      {"two nulls", nullptr, nullptr, true},
  };
  for (const auto& c : cases) {
    // Equality has to be symmetric, so each pair is compared both ways. EXPECT rather than ASSERT
    // lets the loop go on and free the remaining records after a failure.
    EXPECT_EQ(dtdkitequals(c.a, c.b) != 0, c.equal) << c.what;
    EXPECT_EQ(dtdkitequals(c.b, c.a) != 0, c.equal) << c.what << " (swapped)";
    dtdkitdelete(c.a);
    dtdkitdelete(c.b);
  }
}

TEST(DtdkitGeneric, CloneOfADocumentIsDeepAndEqual)
{
  dtdkitOBJECT* root = dtdkitnewElementWithName("rnaml");
  dtdkitaddAttribute(root, "version", "1.1", 0);
  dtdkitaddContentPCData(root, "text");
  dtdkitOBJECT* misc = dtdkitnewList();
  dtdkitaddLast(misc, dtdkitnewComment(S("after")));
  // The document takes over root and misc. Both pointers stay in use below only as borrowed
  // addresses to compare with those in the copy.
  Owned doc(dtdkitnewDocument(dtdkitnewProlog(dtdkitbuildXMLDecl(), dtdkitnewList(), nullptr), root,
                              misc));
  Owned copy(dtdkitclone(doc.get()));
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(dtdkitequals(doc.get(), copy.get()));
  EXPECT_NE(dtdkitgetDocumentProlog(copy.get()), dtdkitgetDocumentProlog(doc.get()));
  EXPECT_NE(dtdkitgetDocumentElement(copy.get()), root);
  EXPECT_NE(dtdkitgetDocumentMisc(copy.get()), misc);
  EXPECT_EQ(compact(copy.get()), compact(doc.get()));
  // Changing the copy leaves the source alone.
  dtdkitaddAttribute(dtdkitgetDocumentElement(copy.get()), "version", "9", 0);
  // If the two documents shared their root element, the change would show in both and they would
  // still be equal.
  EXPECT_FALSE(dtdkitequals(doc.get(), copy.get()));
}

TEST(DtdkitGeneric, StreamsAreNotNodes)
{
  FILE* f = tmpfile();
  ASSERT_NE(f, nullptr);
  dtdkitOUTPUTSTREAM* a = dtdkitnewFileOutputStreamFILE(f);
  // Two streams over one FILE are still unequal, since streams compare by identity.
  dtdkitOUTPUTSTREAM* b = dtdkitnewFileOutputStreamFILE(f);
  EXPECT_EQ(dtdkitclone(a), nullptr);
  EXPECT_TRUE(dtdkitequals(a, a));
  EXPECT_FALSE(dtdkitequals(a, b));
  dtdkitdelete(a); // passes streams over
  // The write works only because the generic delete left the stream alone. Streams have their own
  // delete function, which does not close a FILE passed in, so the test closes f itself, once.
  EXPECT_EQ(dtdkitwriteFileOutputStreamChar(a, 'x'), 'x');
  dtdkitdeleteFileOutputStream(a);
  dtdkitdeleteFileOutputStream(b);
  fclose(f);
}

TEST(DtdkitGeneric, RemoveByEqualityUnlinksEveryMatch)
{
  dtdkitOBJECT* first = S("A");
  dtdkitOBJECT* later = S("A");
  Owned list(dtdkitnewList());
  dtdkitaddLast(list.get(), first);
  dtdkitaddLast(list.get(), S("B"));
  dtdkitaddLast(list.get(), later);
  Owned key(S("A"));
  // The earlier match is freed here (the leak checker would see it otherwise).
  Owned removed(dtdkitRemove(list.get(), key.get()));
  // With the list A, B, A the last match is returned and the earlier one is freed, so first must
  // not be touched after the removal.
  EXPECT_EQ(removed.get(), later);
  EXPECT_EQ(textsOf(list.get()), (Texts{"B"}));
  EXPECT_EQ(dtdkitRemove(list.get(), key.get()), nullptr);

  // Light removal from a list of borrowed records frees nothing.
  Owned a1(S("A")), a2(S("A")), b(S("B"));
  Owned borrowed(dtdkitnewList());
  for (dtdkitOBJECT* x : {a1.get(), b.get(), a2.get()})
    dtdkitaddLast(borrowed.get(), x);
  // The records belong to the Owned variables above. An ordinary removal would free a1 here, and
  // its owner would free it again.
  EXPECT_EQ(dtdkitRemovelight(borrowed.get(), key.get(), 1), a2.get());
  EXPECT_EQ(textOf(a1.get()), "A");
  // Empties the list before its own destructor runs; otherwise that would delete b, which has
  // another owner.
  dtdkitclearlight(borrowed.get(), 1);
  EXPECT_TRUE(dtdkitisEmpty(borrowed.get()));

  // The key may itself be one of the elements; it is not freed under the caller.
  Owned own(listOf({"k"}));
  dtdkitOBJECT* inside = dtdkitgetListLast(own.get());
  // The list is now a new k, inside, and another new k. Removal returns the last one, frees the
  // first and merely unlinks inside, which the test must then delete itself.
  dtdkitadd(own.get(), S("k"));
  dtdkitaddLast(own.get(), S("k"));
  Owned last(dtdkitRemove(own.get(), inside));
  EXPECT_EQ(textOf(inside), "k");
  dtdkitdelete(inside);
  EXPECT_TRUE(dtdkitisEmpty(own.get()));
}

TEST(DtdkitGeneric, NullAndOtherKinds)
{
  Owned k(S("k"));
  CaptureStderr();
  EXPECT_EQ(dtdkitRemove(nullptr, k.get()), nullptr);
  EXPECT_NE(GetCapturedStderr(), "");
  CaptureStderr();
  EXPECT_FALSE(dtdkitcontains(nullptr, k.get()));
  // isEmpty is false for null and for a String, though the size of a String is 0. A false result
  // therefore does not mean that there are elements.
  EXPECT_FALSE(dtdkitisEmpty(nullptr));
  EXPECT_FALSE(dtdkitisEmpty(k.get()));
  EXPECT_EQ(dtdkitsize(k.get()), 0);
  EXPECT_EQ(dtdkitRemove(k.get(), k.get()), nullptr);
  EXPECT_EQ(dtdkitclone(nullptr), nullptr);
  dtdkitdelete(nullptr);
  dtdkitclear(k.get());
  EXPECT_EQ(GetCapturedStderr(), "");
  Owned list(listOf({"a", "b"}));
  EXPECT_TRUE(dtdkitcontains(list.get(), k.get()) == 0);
  Owned b(S("b"));
  EXPECT_TRUE(dtdkitcontains(list.get(), b.get()));
}

TEST(DtdkitGeneric, LightDeletionLeavesTheElements)
{
  Owned a(S("a")), v(S("v"));
  dtdkitOBJECT* list = dtdkitnewList();
  dtdkitaddLast(list, a.get());
  dtdkitdeletelight(list, 1);
  EXPECT_EQ(textOf(a.get()), "a");

  dtdkitOBJECT* map = dtdkitnewMap();
  dtdkitput(map, a.get(), v.get());
  // The entry must be fetched while the map still exists. The temporary iterator lasts until the
  // end of this statement, and the entry does not depend on it afterwards.
  Owned entry(dtdkitnext(Owned(dtdkitnewIterator(map)).get()));
  dtdkitdeletelight(map, 1); // the entry, its key copy and the value survive
  EXPECT_EQ(dtdkitgetValue(entry.get()), v.get());
  // Detaches v, which has its own owner; otherwise deleting the entry would free it a second time.
  dtdkitsetValue(entry.get(), nullptr);

  Owned full(mapOf({{"x", "1"}}));
  dtdkitclear(full.get());
  EXPECT_TRUE(dtdkitisEmpty(full.get()));
  EXPECT_EQ(dtdkitsize(full.get()), 0);
}

TEST(DtdkitReferenceTables, FirstEntryStays)
{
  Owned table(dtdkitnewReferenceTable());
  dtdkitputReferenceTable(table.get(), "amp", S("&#38;"));
  dtdkitputReferenceTable(table.get(), "amp", S("second")); // freed by the table
  dtdkitputReferenceTable(table.get(), "elem", dtdkitnewEmpty());
  // Lookup gives a C string and never null here: a missing name, an entry that is not a String and
  // a null table all give "".
  EXPECT_STREQ(dtdkitgetReferenceTable(table.get(), "amp"), "&#38;");
  EXPECT_STREQ(dtdkitgetReferenceTable(table.get(), "undeclared"), "");
  EXPECT_STREQ(dtdkitgetReferenceTable(table.get(), "elem"), ""); // not a String
  EXPECT_EQ(dtdkitsize(table.get()), 2);
  // The second call finds no such name and changes nothing.
  dtdkitremoveReferenceTable(table.get(), "amp");
  dtdkitremoveReferenceTable(table.get(), "amp");
  EXPECT_STREQ(dtdkitgetReferenceTable(table.get(), "amp"), "");
  dtdkitclearReferenceTable(table.get());
  EXPECT_TRUE(dtdkitisEmpty(table.get()));

  Owned kept(S("kept"));
  CaptureStderr();
  EXPECT_STREQ(dtdkitgetReferenceTable(nullptr, "amp"), "");
  dtdkitputReferenceTable(nullptr, "x", kept.get()); // stays the caller's
  EXPECT_EQ(GetCapturedStderr(), "");
  CaptureStderr();
  // Unlike lookup and insertion, removal from a null table is reported. The 12 characters compared
  // are exactly the prefix ":lib/dtdkit:".
  dtdkitremoveReferenceTable(nullptr, "amp");
  EXPECT_EQ(GetCapturedStderr().substr(0, 12), ":lib/dtdkit:");
}

namespace {

// The thread reads count and fills in the rest; the test checks the results after joining it.
struct LongListRun {
  int count = 0;
  int size = 0;
  int sizeOfCopy = 0;
  bool equal = false;
  bool unequalAfterChange = false;
  bool containsLast = false;
  size_t printedBytes = 0;
};

// Everything here would overflow the thread's small stack if it recursed once per cell.
void* runLongList(void* arg)
{
  LongListRun* run = static_cast<LongListRun*>(arg);
  dtdkitOBJECT* list = dtdkitnewList();
  // Front insertion leaves the first character made, 'a', at the very end of the list.
  for (int i = 0; i < run->count; ++i)
    dtdkitadd(list, dtdkitnewChar('a' + i % 26));
  dtdkitOBJECT* copy = dtdkitclone(list);
  run->size = dtdkitsize(list);
  run->sizeOfCopy = dtdkitsize(copy);
  run->equal = dtdkitequals(list, copy);
  Owned a(dtdkitnewChar('a'));
  run->containsLast = dtdkitcontains(copy, a.get());
  // '#' differs from every letter in the list, and it sits in the last cell, so the second
  // comparison has to walk the whole chain to find the difference.
  dtdkitsetCharCr(dtdkitgetListLast(copy), '#');
  run->unequalAfterChange = !dtdkitequals(list, copy);
  {
    Printed p;
    dtdkitprintObject(p.stream(), copy);
    run->printedBytes = p.str().size();
  }
  dtdkitdelete(copy);
  // Clearing and deleting are separate ways to free the cells: the copy goes by delete alone,
  // while the source is emptied first and then deleted.
  dtdkitclear(list);
  dtdkitdelete(list);
  return nullptr;
}

} // namespace

TEST(DtdkitGeneric, LongListOnASmallStack)
{
  LongListRun run;
  run.count = 200000;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // 256 KiB is 262144 bytes, little more than one byte for each of the 200000 cells, so a call per
  // cell cannot fit.
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, runLongList, &run), 0);
  // run lives on this stack and the thread writes to it, so nothing may read it or leave the test
  // before the join.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(run.size, 200000);
  EXPECT_EQ(run.sizeOfCopy, 200000);
  EXPECT_TRUE(run.equal);
  EXPECT_TRUE(run.containsLast);
  EXPECT_TRUE(run.unequalAfterChange);
  // 200000 characters, 199999 blanks between them and 2 parentheses make 400001 bytes.
  EXPECT_EQ(run.printedBytes, 2u * 200000 + 1); // "(", the chars with blanks between, ")"
}
