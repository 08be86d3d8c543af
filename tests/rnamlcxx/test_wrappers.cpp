// The wrapper classes under AddressSanitizer: attached and owning wrappers, single-child
// setters and list adders (refusals included), copies and assignment with their mirrors,
// the pack factory, and the marshaller and unmarshaller around them.
#include "helpers.h"

#include "rnamlcxx/Classes.h"
#include "rnamlcxx/Marshaller.h"
#include "rnamlcxx/Streams.h"

#include <memory>

namespace {

class Wrappers : public RnamlTest {};

// A molecule record with an id, a sequence and a structure of one model of one base.
rnamlOBJECT* moleculeRecord(const char* id)
{
  // Each record handed to a parent is freed with it, so the caller has only the returned molecule
  // to free. The position 7 is what the getter tests look for.
  rnamlOBJECT* m = rnamlnewMolecule();
  rnamlsetMoleculeId(m, id);
  rnamladdMoleculeSequence(m, rnamlnewSequence());
  rnamlOBJECT* base = rnamlnewBase();
  rnamlsetBasePosition(base, 7);
  rnamladdBaseAtom(base, rnamlnewAtom());
  rnamlOBJECT* model = rnamlnewModel();
  rnamladdModelBase(model, base);
  rnamlOBJECT* structure = rnamlnewStructure();
  rnamladdStructureModel(structure, model);
  rnamlsetMoleculeStructure(m, structure);
  return m;
}

// The number of records in a record list.
int sizeOf(dtdkitOBJECT* list)
{
  return dtdkitsize(list);
}

TEST_F(Wrappers, SingleChildGettersGiveAttachedWrappersThatFreeNothingOfTheParent)
{
  rnaml::Molecule bare;
  EXPECT_EQ(bare.getStructure(), nullptr);
  Rec record(moleculeRecord("m1"));
  // A copy taken before any wrapper exists, to show at the end that deleting the child wrappers
  // changed nothing in the molecule.
  Rec before(rnamlclone(record.get()));
  // release, not get: the packed wrapper owns the record from here on, and deleting m at the end
  // frees it. Leaving it in the Rec would free it twice.
  rnaml::Object* wrapped = rnaml::Object::pack(record.release());
  rnaml::Molecule* m = dynamic_cast<rnaml::Molecule*>(wrapped);
  ASSERT_NE(m, nullptr);
  rnaml::Structure* first = m->getStructure();
  rnaml::Structure* second = m->getStructure();
  ASSERT_NE(first, nullptr);
  // Each call makes a new wrapper around the same record, so the caller has two objects to delete
  // but only one structure behind them.
  ASSERT_NE(first, second);
  EXPECT_EQ(first->getCStructure(), second->getCStructure());
  EXPECT_EQ(first->getCStructure(), rnamlgetMoleculeStructure(m->getCStructure()));
  EXPECT_TRUE(first->isAttached());
  ASSERT_EQ(first->getModels().size(), 1u);
  EXPECT_EQ(first->getModels()[0]->getBases()[0]->getPosition(), 7);
  first->setCStructure(nullptr); // released as the record library's callers do
  delete first;
  delete second; // forgotten detach: still nothing of the molecule freed
  EXPECT_TRUE(rnamlequals(m->getCStructure(), before.get()));
  delete m;
}

TEST_F(Wrappers, ChildSetterMovesTheRecordInAndDeletesTheArgument)
{
  rnaml::Model model;
  rnaml::ModelInfo* old = new rnaml::ModelInfo;
  // Only the old info gets a method. Its absence after the second setter call shows that the child
  // was replaced and not merged.
  old->setMethod(new rnaml::Method);
  model.setModelInfo(old);
  rnaml::ModelInfo* w = new rnaml::ModelInfo;
  rnaml::Resolution* resolution = new rnaml::Resolution;
  rnamlsetResolutionValue(resolution->getCStructure(), 2.5f);
  w->setResolution(resolution);
  w->addFreeEnergy(new rnaml::FreeEnergy);
  // Noted now because w is gone after the setter. The same address found in the model later proves
  // that the record was moved, not copied.
  rnamlOBJECT* moved = w->getCStructure();
  model.setModelInfo(w); // the old record freed (LeakSanitizer), w deleted
  // The getter makes a wrapper that belongs to the caller, hence the unique_ptr here and for the
  // method and resolution below.
  std::unique_ptr<rnaml::ModelInfo> now(model.getModelInfo());
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->getCStructure(), moved);
  EXPECT_EQ(now->getFreeEnergies().size(), 1u);
  std::unique_ptr<rnaml::Method> method(now->getMethod());
  EXPECT_EQ(method, nullptr);
  std::unique_ptr<rnaml::Resolution> r(now->getResolution());
  EXPECT_EQ(rnamlgetResolutionValue(r->getCStructure()), 2.5f);

  // An attached argument is refused and left with the caller; nothing changes.
  rnaml::ModelInfo* attached = model.getModelInfo();
  model.setModelInfo(attached);
  EXPECT_EQ(rnamlgetModelModelInfo(model.getCStructure()), moved);
  // Unlike an accepted argument, a refused attached one was not deleted by the setter, so this
  // delete is the caller's duty and frees the wrapper alone.
  delete attached;
  // Null clears the child.
  model.setModelInfo(nullptr);
  EXPECT_EQ(model.getModelInfo(), nullptr);
}

TEST_F(Wrappers, RefusalsFreeTheArgumentAndKeepMirrorAndListEqual)
{
  // A kind the field does not take: the old child goes, the argument's record is freed.
  rnaml::BaseTriple triple;
  triple.setChild1(new rnaml::BasePairId);
  EXPECT_TRUE(rnamlisBasePairId(rnamlgetBaseTripleChild1(triple.getCStructure())));
  // A refused kind does not keep the earlier child: the field ends up null although it held a
  // valid BasePairId before.
  triple.setChild1(new rnaml::Helix);
  EXPECT_EQ(rnamlgetBaseTripleChild1(triple.getCStructure()), nullptr);

  rnaml::Model model;
  model.addBase(nullptr);
  model.addBase(new rnaml::Base);
  // Makes a Base wrapper that holds an Atom record. setCStructure does not free the record it
  // replaces, so the fresh one is kept in a variable and deleted by hand.
  rnaml::Base* wrongKind = new rnaml::Base;
  rnamlOBJECT* fresh = wrongKind->getCStructure();
  wrongKind->setCStructure(rnamlnewAtom());
  rnamldelete(fresh);
  model.addBase(wrongKind); // an Atom record: refused, freed with its wrapper
  model.addBase(new rnaml::Base);
  // Of the four calls, null and the Atom record are refused, which leaves two bases in the vector
  // and two in the record's list.
  EXPECT_EQ(model.getBases().size(), 2u);
  EXPECT_EQ(sizeOf(rnamlgetModelBases(model.getCStructure())), 2);

  rnaml::Rnaml root;
  root.addChild(new rnaml::Object(nullptr)); // holds no record
  EXPECT_TRUE(root.getChildren().empty());
  EXPECT_EQ(sizeOf(rnamlgetRnamlChildren(root.getCStructure())), 0);

  // A mirror entry given to another parent stays where it is.
  rnaml::Model other;
  // The entry is still owned by the first model. Were it accepted here, both models would hold the
  // same base and free it twice.
  other.addBase(model.getBases()[0]);
  EXPECT_TRUE(other.getBases().empty());
  EXPECT_EQ(model.getBases().size(), 2u);

  rnaml::NumberingTable table;
  // Unsorted on purpose, so that an order other than that of insertion would show.
  for (int v : {3, 1, 2})
    table.addValue(v);
  EXPECT_EQ(table.getValues(), (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(rnaml::NumberingTable(table).getValues(), (std::vector<int>{3, 1, 2}));
  rnaml::NumberingTable empty{table};
  // The Rec takes over freeing the record, and the wrapper must then let go of it, or both would
  // free it on leaving the scope.
  Rec taken(empty.getCStructure());
  empty.setCStructure(nullptr);
  empty.addValue(4); // no record: the vector stays equal to the (missing) list
  EXPECT_TRUE(empty.getValues().empty());
}

TEST_F(Wrappers, CopiesHaveMirrorsOfTheirOwn)
{
  rnaml::Molecule source;
  source.addSequence(new rnaml::Sequence);
  source.addSequence(new rnaml::Sequence);
  rnaml::Molecule copy(source);
  ASSERT_EQ(copy.getSequences().size(), 2u);
  // Both the wrapper and the record beneath it must differ; a shared one would be freed twice and
  // would let a change to the copy reach the source.
  EXPECT_NE(copy.getSequences()[0], source.getSequences()[0]);
  EXPECT_NE(copy.getSequences()[0]->getCStructure(), source.getSequences()[0]->getCStructure());
  EXPECT_TRUE(copy == source);
  copy.addSequence(new rnaml::Sequence);
  EXPECT_EQ(source.getSequences().size(), 2u);
  EXPECT_EQ(sizeOf(rnamlgetMoleculeSequences(source.getCStructure())), 2);
  EXPECT_FALSE(copy == source);
  std::unique_ptr<rnaml::Molecule> cloned(copy.clone());
  EXPECT_EQ(cloned->getSequences().size(), 3u);

  // A null argument still gives a usable root, with the default version 1.1.
  rnaml::Rnaml root(nullptr);
  EXPECT_STREQ(root.getVersion(), "1.1");
  rnaml::Rnaml rootCopy(root);
  EXPECT_TRUE(rootCopy == root);
  rootCopy.setVersion("1.0");
  EXPECT_STREQ(root.getVersion(), "1.1");
}

TEST_F(Wrappers, AssignmentLeavesOneMirrorEntryPerCopiedRecord)
{
  // The targets differ in number and kind: entries added without clearing would give 5 + 3 = 8,
  // and old ones left behind would still be References, not Molecules.
  rnaml::Rnaml three, five;
  for (int i = 0; i < 3; ++i)
    three.addChild(new rnaml::Molecule);
  for (int i = 0; i < 5; ++i)
    five.addChild(new rnaml::Reference);
  five = three;
  EXPECT_EQ(five.getChildren().size(), 3u);
  EXPECT_EQ(sizeOf(rnamlgetRnamlChildren(five.getCStructure())), 3);
  EXPECT_NE(dynamic_cast<rnaml::Molecule*>(five.getChildren()[2]), nullptr);
  EXPECT_TRUE(five == three);
  // Self-assignment must not free the children before copying them, as source and target are the
  // same records.
  five = five;
  EXPECT_EQ(five.getChildren().size(), 3u);

  // Assigning to an attached wrapper leaves the parent's record alone.
  rnaml::Molecule molecule;
  molecule.setStructure(new rnaml::Structure);
  // The record the molecule holds, noted so that the checks below can show it is neither replaced
  // nor filled with the model.
  rnamlOBJECT* held = rnamlgetMoleculeStructure(molecule.getCStructure());
  rnaml::Structure replacement;
  replacement.addModel(new rnaml::Model);
  std::unique_ptr<rnaml::Structure> attached(molecule.getStructure());
  *attached = replacement;
  // The wrapper now has a copy of its own, so the unique_ptr frees that record along with it,
  // while the molecule keeps the old, empty structure.
  EXPECT_FALSE(attached->isAttached());
  EXPECT_EQ(attached->getModels().size(), 1u);
  EXPECT_EQ(rnamlgetMoleculeStructure(molecule.getCStructure()), held);
  EXPECT_EQ(sizeOf(rnamlgetStructureModels(held)), 0);
}

TEST_F(Wrappers, PackWrapsEveryRecordInItsOwnClass)
{
  // Null is answered with null and no message, whereas the invalid records further down are
  // reported.
  std::string err = stderrOf([] { EXPECT_EQ(rnaml::Object::pack(nullptr), nullptr); });
  EXPECT_EQ(err, "");

  rnamlOBJECT* root = rnamlnewRnaml();
  rnamladdRnamlChild(root, moleculeRecord("m1"));
  rnamladdRnamlChild(root, rnamlnewReference());
  rnamladdRnamlChild(root, moleculeRecord("m2"));
  // Packing the root wraps its children as well; they are attached because their records still
  // belong to the root's.
  std::unique_ptr<rnaml::Object> packed(rnaml::Object::pack(root));
  rnaml::Rnaml* document = dynamic_cast<rnaml::Rnaml*>(packed.get());
  ASSERT_NE(document, nullptr);
  ASSERT_EQ(document->getChildren().size(), 3u);
  EXPECT_NE(dynamic_cast<rnaml::Reference*>(document->getChildren()[1]), nullptr);
  for (int i : {0, 2}) {
    rnaml::Molecule* m = dynamic_cast<rnaml::Molecule*>(document->getChildren()[i]);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->getId(), i == 0 ? "m1" : "m2");
    EXPECT_EQ(m->getSequences().size(), 1u);
    EXPECT_TRUE(m->isAttached());
  }

  // Every element kind has its class; the settings kinds and non-records have none.
#define KIND_PACKS(N, K, E)                                                                        \
  {                                                                                                \
    std::unique_ptr<rnaml::Object> o(rnaml::Object::pack(rnamlnew##K()));                          \
    EXPECT_NE(dynamic_cast<rnaml::K*>(o.get()), nullptr) << #K;                                    \
  }
  // Runs the block above once per element kind, using only K: for Base it packs rnamlnewBase() and
  // expects an rnaml::Base. The unique_ptr frees each wrapper with its record.
  RNAML_ELEMENT_KINDS(KIND_PACKS, RNAMLCXX_SKIP)
#undef KIND_PACKS
  Rec marshaller(rnamlnewMarshaller());
  // get, not release: pack refuses this record and does not take it, so the Rec has to free it.
  err = stderrOf([&] { EXPECT_EQ(rnaml::Object::pack(marshaller.get()), nullptr); });
  EXPECT_EQ(err, ":librnamlc++/Object:376: Invalid Object\n");
  int notARecord[8] = {0};
  err = stderrOf(
      [&] { EXPECT_EQ(rnaml::Object::pack(reinterpret_cast<rnamlOBJECT*>(notARecord)), nullptr); });
  EXPECT_EQ(countReports(err, "librnamlc++/Object", "Invalid Object"), 1);
}

TEST_F(Wrappers, IdViewsFollowTheRecord)
{
  rnaml::Base base;
  base.addReferenceId("a");
  base.addReferenceId("b");
  // A null id is ignored, so the count stays at two.
  base.addReferenceId(nullptr);
  ASSERT_EQ(base.getReferenceIds().size(), 2u);
  EXPECT_STREQ(base.getReferenceIds()[1], "b");
  // The joined string is allocated for the caller, who frees it. An empty list gives an empty
  // string that is freed as well; only a wrapper without a record gives null.
  char* joined = base.getReferenceIdsString();
  EXPECT_STREQ(joined, "a b");
  free(joined);
  joined = base.getAnalysisIdsString();
  EXPECT_STREQ(joined, "");
  free(joined);
  base.setComment("c");
  EXPECT_STREQ(base.getComment(), "c");
  // An unset insertion reads as -1 held in a char. The cast keeps the comparison right where plain
  // char is unsigned and the value becomes 255.
  EXPECT_EQ(base.getInsertion(), static_cast<char>(-1));
  base.setInsertion('A');
  EXPECT_EQ(base.getInsertion(), 'A');

  rnamlOBJECT* record = base.getCStructure();
  // The wrapper gives up the record without freeing it, so the test deletes it at the end. The id
  // views are empty at once, as they follow the record and keep no ids of their own.
  base.setCStructure(nullptr);
  EXPECT_EQ(base.getCStructure(), nullptr);
  EXPECT_TRUE(base.getReferenceIds().empty());
  EXPECT_EQ(base.getReferenceIdsString(), nullptr);
  std::string err = stderrOf([&] { EXPECT_EQ(base.toXML(), nullptr); });
  EXPECT_EQ(countReports(err, "librnaml/object", "Invalid rnaml structure."), 1);
  EXPECT_EQ(rnamlgetObjectComment(record), std::string("c")); // untouched
  rnamldelete(record);

  rnaml::Sequence sequence;
  EXPECT_FALSE(sequence.getCircular());
  sequence.setCircular(true);
  EXPECT_TRUE(sequence.getCircular());
  EXPECT_EQ(rnamlgetSequenceCircular(sequence.getCStructure()), 1);
}

TEST_F(Wrappers, DocumentsGoOutAndComeBackThroughTheStreams)
{
  rnaml::Rnaml document;
  document.addChild(rnaml::Object::pack(moleculeRecord("m1")));
  rnaml::Marshaller marshaller;
  marshaller.setFormatted(true);
  rnaml::Marshaller copy(marshaller);
  EXPECT_TRUE(copy == marshaller);
  copy.setFormatted(false);
  EXPECT_FALSE(copy == marshaller);

  Scratch file("wrappers-document.xml");
  {
    rnaml::PrintStream out(new rnaml::FileOutputStream(file.c_str()));
    // False means success here, as with the streams; the last line of this test expects true from
    // a stream with nowhere to write.
    EXPECT_FALSE(marshaller.marshall(document, out));
    // The file is read right after this block, so what was printed must have reached it by now.
    EXPECT_FALSE(out.close());
  }
  EXPECT_NE(file.contents().find("<molecule id=\"m1\">"), std::string::npos);

  rnaml::Unmarshaller unmarshaller;
  unmarshaller.setValidating(true);
  rnaml::FileInputStream in(file.c_str());
  std::unique_ptr<rnaml::Rnaml> back(unmarshaller.unmarshall(in));
  ASSERT_NE(back, nullptr);
  // Compares content, not addresses: the document read back is made of records of its own.
  EXPECT_TRUE(*back == document);
  EXPECT_EQ(back->getChildren().size(), 1u);
  in.close();

  rnaml::FileInputStream missing("/nonexistent-dir/x.xml");
  // A stream that failed to open gives null, and so no document to delete.
  EXPECT_EQ(unmarshaller.unmarshall(missing), nullptr);
  rnaml::PrintStream nowhere(nullptr);
  EXPECT_TRUE(marshaller.marshall(document, nowhere));
}

} // namespace
