// The model cache and the RMSD model filter, over the NMR ensemble of 1RAW.
#include "StrategyFixtures.h"

#include "tesselgen/ModelCache.h"
#include "tesselgen/ModelFilterStrategy.h"

#include "molbase/MolBase.h"

#include <cfloat>
#include <cmath>
#include <random>
#include <thread>

namespace {
std::string Bytes(const std::function<void(oBinstream&)>& write)
{
  return Encoded(write);
}

// The default filter's atoms of a model and the RMSD after superposition of two models.
float AlignedRmsd(const Model& a, const Model& b)
{
  Model ca(a), cb(b);
  std::unique_ptr<AtomSet> atoms(DefaultRmsdAtomSet());
  AtomList la = MakeAtomList(ca, *atoms), lb = MakeAtomList(cb, *atoms);
  return rmsd_with_align(la.begin(), la.end(), lb.begin(), lb.end(), nullptr);
}

// The RMSD of the default atoms as they stand, without superposition.
float PlainRmsd(const Model& a, const Model& b)
{
  Model ca(a), cb(b);
  std::unique_ptr<AtomSet> atoms(DefaultRmsdAtomSet());
  return rmsd(MakeAtomList(ca, *atoms), MakeAtomList(cb, *atoms));
}

Model Moved(const Model& m, const CTransfo& t)
{
  Model copy(m);
  for (AbstractResidue& r : copy)
    r.Transform(t);
  return copy;
}

CTransfo SomeMotion()
{
  // A turn of about 50 degrees about z and a shift.
  float c = std::cos(0.9f), s = std::sin(0.9f);
  return CTransfo(c, -s, 0, 12.0f, s, c, 0, -3.0f, 0, 0, 1, 7.5f);
}

TEST(ModelCache, HoldsIndependentClones)
{
  const Model& source = Ensemble()[0];
  Model mine(source);
  ModelCache cache;
  cache.Insert(mine);
  cache.Insert(mine);
  ASSERT_EQ(cache.size(), 2u);
  EXPECT_NE(&cache[0], &cache[1]);
  for (AbstractResidue& r : mine)
    r.Transform(SomeMotion());
  EXPECT_GT(MaxShift(mine, source), 1.0f);
  EXPECT_EQ(MaxShift(cache[0], source), 0.0f);
  EXPECT_EQ(MaxShift(cache[1], source), 0.0f);

  // A copy clones; the cache it came from outlives it untouched.
  cache.Insert(Ensemble()[1]);
  auto* copy = new ModelCache(cache);
  ASSERT_EQ(copy->size(), 3u);
  for (std::size_t k = 0; k < 3; ++k)
    EXPECT_NE(&(*copy)[k], &cache[k]);
  delete copy;
  EXPECT_EQ(MaxShift(cache[2], Ensemble()[1]), 0.0f);

  ModelCache assigned;
  assigned.Insert(Ensemble()[5]);
  assigned = cache;
  assigned = assigned;
  ASSERT_EQ(assigned.size(), 3u);
  EXPECT_EQ(MaxShift(assigned[2], Ensemble()[1]), 0.0f);
}

TEST(ModelCache, RecordAppendsAndRefusesDamage)
{
  ModelCache empty;
  EXPECT_EQ(Bytes([&](oBinstream& os) { empty.Write(os); }), std::string(4, '\0'));

  ModelCache two;
  two.Insert(Ensemble()[3]);
  two.Insert(Ensemble()[4]);
  std::string record = Bytes([&](oBinstream& os) { two.Write(os); });

  ModelCache cache;
  cache.Insert(Ensemble()[0]);
  {
    std::stringbuf sb(record);
    iBinstream in(&sb);
    cache.Read(in);
  }
  ASSERT_EQ(cache.size(), 3u);
  EXPECT_EQ(MaxShift(cache[0], Ensemble()[0]), 0.0f);
  EXPECT_LT(MaxShift(cache[1], Ensemble()[3]), 1e-3f);
  EXPECT_LT(MaxShift(cache[2], Ensemble()[4]), 1e-3f);
  // Hydrogens and lone pairs, which the binary form leaves out, are back.
  EXPECT_LT(MaxShift(Ensemble()[3], cache[1]), 1e-2f);

  // Zero and negative counts read nothing; a truncated record throws and appends nothing.
  for (const std::string& nothing : {std::string(4, '\0'), std::string("\xff\xff\xff\xfe", 4)}) {
    std::stringbuf sb(nothing);
    iBinstream in(&sb);
    cache.Read(in);
    EXPECT_EQ(cache.size(), 3u);
  }
  for (std::size_t cut : {std::size_t(2), std::size_t(4), record.size() / 2, record.size() - 1}) {
    std::stringbuf sb(record.substr(0, cut));
    iBinstream in(&sb);
    EXPECT_THROW(cache.Read(in), CLibException) << cut;
    EXPECT_EQ(cache.size(), 3u);
  }
}

TEST(ModelCache, PdbOutputWritesEveryModelInOrder)
{
  ModelCache cache;
  cache.Insert(Ensemble()[0]);
  cache.Insert(Ensemble()[1]);
  std::stringbuf sb;
  oPdbstream out(&sb);
  out << cache;
  std::istringstream lines(sb.str());
  int atoms = 0, ters = 0;
  for (std::string line; std::getline(lines, line);) {
    atoms += line.compare(0, 4, "ATOM") == 0;
    ters += line.compare(0, 3, "TER") == 0;
  }
  EXPECT_EQ(ters, 2);
  EXPECT_GT(atoms, 2 * 35 * 10);
}

class RmsdFilter : public ::testing::Test {
protected:
  // Loaded before the capture starts: validation writes its verdicts on gOut.
  const std::vector<Model>& ensemble = Ensemble();
  // Captures the level-4 trace of the filter.
  MessageCapture messages{4};
};

TEST_F(RmsdFilter, BoundDecidesAndEqualIsAccepted)
{
  const std::vector<Model>& e = Ensemble();
  // As the filter computes it: the new structure first.
  float d01 = AlignedRmsd(e[1], e[0]);
  ASSERT_GT(d01, 0.1f);
  struct Case {
    float bound;
    bool second; // is model 1 accepted after model 0
  } cases[] = {
      {0.0f, true},
      {d01, true},
      {std::nextafter(d01, FLT_MAX), false},
      {100.0f, false},
  };
  for (const Case& c : cases) {
    RmsdModelFilterStrategy filter(c.bound, false, nullptr);
    Model m0(e[0]), m1(e[1]), again(e[0]);
    EXPECT_TRUE(filter.InsertModel(m0));
    EXPECT_EQ(filter.InsertModel(m1), c.second) << c.bound;
    // The same structure again is refused for any positive bound.
    EXPECT_EQ(filter.InsertModel(again), c.bound == 0.0f) << c.bound;
    EXPECT_EQ(filter.GetCache().size(), 1u + c.second + (c.bound == 0.0f));
  }
  EXPECT_EQ(messages.Text().find("Model inserted: rms = -1 bound = 0."), 0u);
  EXPECT_NE(messages.Text().find("Model not inserted: rms = "), std::string::npos);
}

TEST_F(RmsdFilter, KeepsOnlyStructuresFarFromEveryEarlierOne)
{
  const std::vector<Model>& e = Ensemble();
  const float bound = 1.5f;
  RmsdModelFilterStrategy filter(bound, false, nullptr);
  std::vector<int> kept;
  for (int k = 0; k < static_cast<int>(e.size()); ++k) {
    Model m(e[k]);
    bool accepted = filter.InsertModel(m);
    float nearest = FLT_MAX;
    for (int j : kept)
      nearest = std::min(nearest, AlignedRmsd(e[k], e[j]));
    EXPECT_EQ(accepted, nearest >= bound) << "model " << k << " nearest " << nearest;
    if (accepted)
      kept.push_back(k);
  }
  // The ensemble is neither all alike nor all apart at this bound.
  EXPECT_GT(kept.size(), 1u);
  EXPECT_LT(kept.size(), e.size());
  ASSERT_EQ(filter.GetCache().size(), kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i)
    EXPECT_EQ(MaxShift(filter.GetCache()[i], e[kept[i]]), 0.0f);
}

TEST_F(RmsdFilter, AlignMovesOntoTheFirstNearestAndNeverARefusedOne)
{
  const std::vector<Model>& e = Ensemble();
  // Which of models 1 and 2 lies nearer to model 0.
  int nearer = AlignedRmsd(e[0], e[1]) < AlignedRmsd(e[0], e[2]) ? 1 : 2;
  int farther = 3 - nearer;
  {
    RmsdModelFilterStrategy filter(0.5f, true, nullptr);
    Model a(e[farther]), b(e[nearer]), m(Moved(e[0], SomeMotion()));
    ASSERT_TRUE(filter.InsertModel(a));
    ASSERT_TRUE(filter.InsertModel(b));
    ASSERT_TRUE(filter.InsertModel(m));
    // Superposed on the nearer cached model (itself moved onto the first when it came in): as
    // it stands it is as close to it as superposition allows.
    EXPECT_NEAR(PlainRmsd(m, filter.GetCache()[1]), AlignedRmsd(e[0], e[nearer]), 2e-3f);
    EXPECT_LT(MaxShift(filter.GetCache()[2], m), 1e-4f);
  }
  {
    // Two cached models of one shape at one RMSD: the first wins.
    RmsdModelFilterStrategy filter(0.5f, true, nullptr);
    Model a(e[1]), b(Moved(e[1], SomeMotion())), m(e[0]);
    ASSERT_TRUE(filter.InsertModel(a));
    ASSERT_FALSE(filter.InsertModel(b));
    filter.GetCache().Insert(Moved(e[1], SomeMotion()));
    ASSERT_TRUE(filter.InsertModel(m));
    EXPECT_NEAR(PlainRmsd(m, e[1]), AlignedRmsd(e[0], e[1]), 2e-3f);
  }
  {
    RmsdModelFilterStrategy filter(0.5f, true, nullptr);
    Model a(e[0]), refused(Moved(e[0], SomeMotion()));
    ASSERT_TRUE(filter.InsertModel(a));
    EXPECT_FALSE(filter.InsertModel(refused));
    EXPECT_EQ(MaxShift(refused, Moved(e[0], SomeMotion())), 0.0f);
  }
}

// Model k % 10 of the ensemble with each residue turned and shifted a little at random, the
// whole moved anywhere: structures near and far from one another, more than the pivots.
Model Shaken(int k, std::mt19937& random)
{
  std::uniform_real_distribution<float> unit(-1, 1);
  Model m(Ensemble()[std::size_t(k) % Ensemble().size()]);
  const float amount = 0.15f * float(k % 7);
  for (AbstractResidue& r : m) {
    CTransfo turn;
    CPoint3D axis(unit(random), unit(random), unit(random) + 2);
    turn.SetRotation(axis.Normalize(), amount * unit(random));
    CTransfo shift;
    shift.SetTranslation(CPoint3D(amount * unit(random), amount * unit(random), 0));
    r.Transform(shift * turn);
  }
  CTransfo anywhere;
  anywhere.SetRotation(CPoint3D(0, 0, 1), 3 * unit(random));
  return Moved(m, anywhere);
}

TEST_F(RmsdFilter, ManyModelsGetTheAnswersOfEveryComparison)
{
  // Beyond the pivots the filter skips the superpositions that the triangle inequality rules
  // out: its answers and the models it keeps must be those of comparing with every model.
  for (bool align : {false, true})
    for (float bound : {2.5f}) {
      std::mt19937 random(7);
      RmsdModelFilterStrategy filter(bound, align, nullptr);
      std::vector<Model> kept;
      for (int k = 0; k < 80; ++k) {
        Model m = Shaken(k, random);
        Model expected(m);
        float nearest = FLT_MAX;
        CTransfo onto;
        bool refused = false;
        std::unique_ptr<AtomSet> atoms(DefaultRmsdAtomSet());
        AtomList a = MakeAtomList(expected, *atoms);
        for (Model& c : kept) {
          AtomList b = MakeAtomList(c, *atoms);
          CTransfo t;
          const float rms = rmsd_with_align(a.begin(), a.end(), b.begin(), b.end(), &t);
          refused = refused || rms < bound;
          if (rms < nearest)
            nearest = rms, onto = t;
        }
        ASSERT_EQ(filter.InsertModel(m), !refused) << "model " << k << " bound " << bound;
        if (refused)
          continue;
        if (align && !kept.empty())
          for (AbstractResidue& r : expected)
            r.Transform(onto);
        kept.push_back(expected);
        EXPECT_LT(MaxShift(m, expected), 1e-4f) << "model " << k;
      }
      // Enough kept to use the pivots, and enough refused to mean something.
      EXPECT_GT(kept.size(), 24u) << bound;
      EXPECT_LT(kept.size(), 76u) << bound;
      EXPECT_EQ(filter.GetCache().size(), kept.size());
    }
}

TEST_F(RmsdFilter, ScreenedModelsGetTheAnswersOfTheFilterAlone)
{
  // Screens made every few models, some before the pivots are all cached, and screenings done
  // on other threads while the filter inserts: every answer and cached model is the one that
  // offering the models in the same order to a filter alone gives.
  std::mt19937 random(11);
  std::vector<Model> models;
  for (int k = 0; k < 80; ++k)
    models.push_back(Shaken(k, random));
  for (bool align : {false, true})
    for (std::size_t every : {1u, 3u, 17u}) {
      RmsdModelFilterStrategy alone(2.5f, align, nullptr), screened(2.5f, align, nullptr);
      std::shared_ptr<const ModelScreen> screen = screened.MakeScreen();
      // Each batch is screened on threads through the screen made after the batch before the
      // last, while the filter inserts the last batch.
      std::vector<Model> last;
      std::vector<std::unique_ptr<ScreenedModel>> lastResults;
      std::size_t lastFrom = 0;
      auto insertLast = [&] {
        for (std::size_t i = 0; i < last.size(); ++i) {
          Model mine(models[lastFrom + i]);
          const bool expected = alone.InsertModel(mine);
          ASSERT_EQ(screened.InsertScreened(last[i], *lastResults[i]), expected)
              << "model " << lastFrom + i << " align " << align << " every " << every;
          // An accepted model is the cache's last, moved there whole.
          if (expected) {
            EXPECT_TRUE(last[i].empty());
            EXPECT_LT(MaxShift(screened.GetCache()[screened.GetCache().size() - 1], mine), 1e-4f);
          }
        }
      };
      for (std::size_t k = 0; k < models.size(); k += every) {
        const std::size_t end = std::min(models.size(), k + every);
        std::vector<Model> batch(models.begin() + long(k), models.begin() + long(end));
        std::vector<std::unique_ptr<ScreenedModel>> results(batch.size());
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < batch.size(); ++i)
          threads.emplace_back([&, i] { results[i] = screen->Screen(batch[i]); });
        insertLast();
        for (std::thread& t : threads)
          t.join();
        screen = screened.MakeScreen();
        last = std::move(batch);
        lastResults = std::move(results);
        lastFrom = k;
      }
      insertLast();
      ASSERT_EQ(screened.GetCache().size(), alone.GetCache().size());
      EXPECT_GT(alone.GetCache().size(), 24u);
      for (std::size_t i = 0; i < alone.GetCache().size(); ++i)
        EXPECT_LT(MaxShift(screened.GetCache()[i], alone.GetCache()[i]), 1e-4f);
    }
}

TEST_F(RmsdFilter, PlacedResiduesAreComparedThroughTheRecordedAtoms)
{
  const std::vector<Model>& e = Ensemble();
  CResHolder holder;
  FillFromEnsemble(holder, 0);
  ResidueSet all = AllOf(holder);
  RmsdModelFilterStrategy filter(0.5f, true, nullptr);
  filter.Prepare(all);
  ASSERT_TRUE(filter.InsertResidues(all));
  // The live residues move to model 1's shape, then are offered again.
  Model::model_const_iterator from = e[1].begin();
  for (Model::model_iterator r = holder.begin(); r != holder.end(); ++r, ++from)
    r->AtomCopy(*from);
  ASSERT_TRUE(filter.InsertResidues(all));
  // Aligned: the holder now lies on model 0, and the cache holds that placement.
  EXPECT_NEAR(PlainRmsd(holder, e[0]), AlignedRmsd(e[1], e[0]), 2e-3f);
  EXPECT_LT(MaxShift(filter.GetCache()[1], holder), 1e-4f);
  EXPECT_FALSE(filter.InsertResidues(all));
  ASSERT_EQ(filter.GetCache().size(), 2u);
}

TEST_F(RmsdFilter, PrepareNeedsThreeAtoms)
{
  CResHolder holder;
  FillFromEnsemble(holder, 0);
  RmsdModelFilterStrategy filter(0.0f, false, nullptr);
  ResidueSet one{holder.begin()};
  filter.Prepare(one);
  try {
    filter.Prepare(ResidueSet());
    ADD_FAILURE();
  } catch (CLibException& e) {
    EXPECT_EQ(MessageOf(e), "Rmsd needs at least 3 atoms, only 0 used.");
  }
  Model two;
  two.push_back(holder.front()->clone());
  two.front()->erase(a_PSZ);
  try {
    filter.Prepare(two);
    ADD_FAILURE();
  } catch (CLibException& e) {
    EXPECT_EQ(MessageOf(e), "Rmsd needs at least 3 atoms, only 2 used.");
  }
}

TEST_F(RmsdFilter, DisplayAndCopies)
{
  auto shown = [](const ModelFilterStrategy& f) {
    std::ostringstream os;
    f.Display(os, 7);
    return os.str();
  };
  RmsdModelFilterStrategy plain(0.0f, false, nullptr);
  EXPECT_EQ(shown(plain), " Cache size: 0 rmsd_bound: 0 pse_only no_hydrogen\n");
  RmsdModelFilterStrategy bases(2.5f, true,
                                new atomset_and(new base_atom_set, new no_hydrogen_set));
  Model m(Ensemble()[0]);
  bases.InsertModel(m);
  EXPECT_EQ(shown(bases), " Cache size: 1 rmsd_bound: 2.5 align base_only no_hydrogen\n");

  std::unique_ptr<ModelFilterStrategy> clone(bases.Clone());
  Model other(Ensemble()[9]);
  clone->InsertModel(other);
  EXPECT_EQ(clone->GetCache().size(), 2u);
  EXPECT_EQ(bases.GetCache().size(), 1u);
  plain = bases;
  EXPECT_EQ(shown(plain), " Cache size: 1 rmsd_bound: 2.5 align base_only no_hydrogen\n");
  clone.reset();
  EXPECT_EQ(MaxShift(plain.GetCache()[0], Ensemble()[0]), 0.0f);
}

TEST_F(RmsdFilter, CachedModelsAreComparedOverTheCurrentAtomSet)
{
  const std::vector<Model>& e = Ensemble();
  auto filled = [&e](RmsdModelFilterStrategy& f) {
    for (int k : {0, 1, 2}) {
      Model m(e[k]);
      ASSERT_TRUE(f.InsertModel(m));
    }
  };
  // A copy compares against its own models, even once the source is gone.
  auto* source = new RmsdModelFilterStrategy(0.1f, false, nullptr);
  filled(*source);
  RmsdModelFilterStrategy copy(*source);
  RmsdModelFilterStrategy assigned(0.1f, false, nullptr);
  assigned = *source;
  delete source;
  for (RmsdModelFilterStrategy* f : {&copy, &assigned}) {
    Model again(e[1]), fresh(e[3]);
    EXPECT_FALSE(f->InsertModel(again));
    EXPECT_TRUE(f->InsertModel(fresh));
  }
  // A record's atom set applies to the models already cached too.
  RmsdModelFilterStrategy all(0.1f, false, new all_atom_set);
  std::string record = Bytes([&](oBinstream& os) { all.Write(os); });
  RmsdModelFilterStrategy f(0.1f, false, nullptr);
  filled(f);
  std::stringbuf sb(record.substr(4));
  iBinstream in(&sb);
  f.Read(in);
  Model again(e[0]);
  EXPECT_FALSE(f.InsertModel(again));
}

TEST_F(RmsdFilter, RecordRoundTripAndFactory)
{
  RmsdModelFilterStrategy filter(1.25f, true,
                                 new atomset_and(new backbone_atom_set, new no_hydrogen_set));
  Model a(Ensemble()[0]), b(Ensemble()[6]);
  filter.InsertModel(a);
  filter.InsertModel(b);
  std::string record = Bytes([&](oBinstream& os) { filter.Write(os); });
  EXPECT_EQ(record.substr(0, 4), std::string("\0\0\0\1", 4));
  {
    std::stringbuf sb(record);
    iBinstream in(&sb);
    std::unique_ptr<ModelFilterStrategy> back(ModelFilterStrategy::Create(in));
    ASSERT_TRUE(back);
    std::ostringstream os;
    back->Display(os, 0);
    EXPECT_EQ(os.str(), " Cache size: 2 rmsd_bound: 1.25 align backbone_only no_hydrogen\n");
    EXPECT_LT(MaxShift(back->GetCache()[0], filter.GetCache()[0]), 1e-3f);
    EXPECT_LT(MaxShift(back->GetCache()[1], filter.GetCache()[1]), 1e-3f);
  }
  {
    // Read appends to the models already there.
    RmsdModelFilterStrategy more(0.0f, false, nullptr);
    Model c(Ensemble()[2]);
    more.InsertModel(c);
    std::stringbuf sb(record.substr(4));
    iBinstream in(&sb);
    more.Read(in);
    ASSERT_EQ(more.GetCache().size(), 3u);
    EXPECT_EQ(MaxShift(more.GetCache()[0], Ensemble()[2]), 0.0f);
    EXPECT_FLOAT_EQ(more.GetBound(), 1.25f);
    EXPECT_TRUE(more.GetAlign());
  }
  {
    std::string none = Bytes([](oBinstream& os) { os << 0; });
    std::stringbuf sb(none);
    iBinstream in(&sb);
    EXPECT_EQ(ModelFilterStrategy::Create(in), nullptr);
  }
  {
    std::string two = Bytes([](oBinstream& os) { os << 2; });
    std::stringbuf sb(two);
    iBinstream in(&sb);
    try {
      delete ModelFilterStrategy::Create(in);
      ADD_FAILURE();
    } catch (CFatalIntLibException& e) {
      EXPECT_EQ(std::string(e.GetMessage()), "Invalid filter strategy: type 2");
    }
  }
  // A damaged record changes nothing: cut anywhere, or an atom-set tag of no set.
  std::string badSet = record;
  badSet[badSet.size() - 1 - 2 * 2] = 99;
  for (const std::string& bad :
       {record.substr(0, record.size() - 1), record.substr(0, 9), badSet}) {
    RmsdModelFilterStrategy target(0.5f, false, nullptr);
    std::stringbuf sb(bad.substr(4));
    iBinstream in(&sb);
    EXPECT_THROW(target.Read(in), CLibException);
    EXPECT_EQ(target.GetCache().size(), 0u);
    EXPECT_FLOAT_EQ(target.GetBound(), 0.5f);
  }
}
} // namespace
