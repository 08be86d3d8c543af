// The plain model sorter and the clustered sorter: delivery, random draws, records, and
// complete-linkage clustering of the 1RAW ensemble.
#include "StrategyFixtures.h"

#include "tesselgen/ClusteredModelSorterStrategy.h"
#include "tesselgen/ModelSorterStrategy.h"

#include "molbase/MolBase.h"

#include <cfloat>
#include <cstdlib>
#include <map>

namespace {
// The 5 handed to Display does not show in the text the tests expect: an empty sorter still prints
// a cache size of 0.
std::string Shown(const ModelSorterStrategy& s)
{
  std::ostringstream os;
  s.Display(os, 5);
  return os.str();
}

// A record that holds nothing but the type number, four bytes with the high byte first. For type 0
// this is the whole record of a plain sorter; a clustered record goes on after it.
std::string Record(int type)
{
  return Encoded([type](oBinstream& os) { os << type; });
}

// Sorters keep the addresses of the elements of models, so a test must not add to or remove from
// that vector while a sorter is in use. Sorters made in a test body are gone before the fixture's
// members are.
class Sorter : public ::testing::Test {
protected:
  // Copies of the ensemble that the sorters point to; loaded before the capture starts.
  std::vector<Model> models = Ensemble();
  MessageCapture messages{2};
};

// Checks that Next and the index operator agree on the order, and that entries refer to the
// caller's models instead of holding copies.
TEST_F(Sorter, PlainDeliversInInsertionOrder)
{
  ModelSorterStrategy s;
  EXPECT_TRUE(s.IsModified());
  s.Insert(models[0]);
  s.Insert(&models[1]);
  // An explicit id does not use up an automatic one: the four insertions get 0, 1, 40 and then 2.
  s.Insert(models[2], 40);
  s.Insert(&models[3]);
  std::vector<int> ids;
  for (std::size_t k = 0; k < s.size(); ++k)
    ids.push_back(s[k].id);
  EXPECT_EQ(ids, (std::vector<int>{0, 1, 40, 2}));
  EXPECT_EQ(s.GetCurrentId(), 0);
  EXPECT_EQ(s.Next(), &models[0]);
  EXPECT_EQ(s.Next(), &models[1]);
  // An insertion sends delivery back to the first entry.
  s.Insert(&models[4], 7);
  EXPECT_EQ(s.GetCurrentId(), 0);
  std::vector<Model*> delivered;
  // Two models were already delivered before the last insertion, yet this loop yields all five,
  // because delivery starts over.
  while (Model* m = s.Next())
    delivered.push_back(m);
  EXPECT_EQ(delivered,
            (std::vector<Model*>{&models[0], &models[1], &models[2], &models[3], &models[4]}));
  EXPECT_TRUE(s.AtEnd());
  // Past the end there is no current entry, so the id is -1, and further calls to Next keep
  // returning null.
  EXPECT_EQ(s.GetCurrentId(), -1);
  EXPECT_EQ(s.Next(), nullptr);
  EXPECT_EQ(Shown(s), " Cache size: 5\n");

  // The plain sorter's Sort writes its count to standard output, not through the message channel,
  // so it is captured separately. The modified flag stays set after it.
  testing::internal::CaptureStdout();
  s.Sort();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "**** 5 ****\n");
  EXPECT_TRUE(s.IsModified());

  s.Clear();
  EXPECT_EQ(s.size(), 0u);
  // Clear also restarts the automatic numbering, so this model gets id 0 although ids up to 2 had
  // been given out.
  s.Insert(models[5]);
  EXPECT_EQ(s[0].id, 0);
}

// Covers the random side of the plain sorter and the independence of a clone's delivery position.
TEST_F(Sorter, RandomDrawsNameTheirEntry)
{
  ModelSorterStrategy s;
  EXPECT_EQ(s.RandomNext(), nullptr);
  s.Rewind();
  EXPECT_EQ(s.GetRandomId(), -1);
  for (int k = 0; k < 4; ++k)
    s.Insert(&models[k], 10 + k);
  // Entries alone give no random id; it stays -1 until the first draw.
  EXPECT_EQ(s.GetRandomId(), -1);
  // The fixed seed makes the run repeatable, but the checks in the loop hold for whatever entry is
  // drawn.
  srandom(11);
  for (int draw = 0; draw < 20; ++draw) {
    Model* m = s.RandomNext();
    ASSERT_NE(m, nullptr);
    // The models are contiguous, so the pointer difference is the position: drawing models[2] must
    // report id 12.
    EXPECT_EQ(s.GetRandomId(), 10 + static_cast<int>(m - &models[0]));
  }
  // After a rewind a random id is still available, while sequential delivery stands at the first
  // entry again, whose id is 10.
  s.Rewind();
  EXPECT_GE(s.GetRandomId(), 10);
  EXPECT_EQ(s.GetCurrentId(), 10);
  s.Clear();
  EXPECT_EQ(s.GetRandomId(), -1);
  EXPECT_EQ(s.RandomNext(), nullptr);

  // Copies keep the positions in their own list and leave the models alive.
  ModelSorterStrategy t;
  t.Insert(&models[0]);
  t.Insert(&models[1]);
  // Moves the position to the second entry before cloning. The clone starts from there, and its
  // own step must not advance t, so both return models[1].
  t.Next();
  std::unique_ptr<ModelSorterStrategy> copy(t.Clone());
  EXPECT_EQ(copy->Next(), &models[1]);
  EXPECT_EQ(t.Next(), &models[1]);
  // Destroys the clone while t still points to the same models; the size is then compared with
  // that of a freshly loaded ensemble.
  copy.reset();
  EXPECT_EQ(models[1].size(), Ensemble()[1].size());
}

// Create reads the type number and picks the class, 0 for plain and 1 for clustered. Read takes up
// the record after that number, which is why the damaged records below start at byte 4.
TEST_F(Sorter, FactoryMakesEitherSorterAndRefusesOtherTypes)
{
  ModelSorterStrategy plain;
  EXPECT_EQ(Encoded([&](oBinstream& os) { plain.Write(os); }), Record(0));
  {
    std::string bytes = Record(0);
    std::stringbuf sb(bytes);
    iBinstream in(&sb);
    std::unique_ptr<ModelSorterStrategy> s(ModelSorterStrategy::Create(in));
    ASSERT_TRUE(s);
    EXPECT_EQ(dynamic_cast<ClusteredModelSorterStrategy*>(s.get()), nullptr);
  }
  ClusteredModelSorterStrategy clustered(4, 2.5f,
                                         new atomset_and(new base_atom_set, new no_hydrogen_set));
  std::string bytes = Encoded([&](oBinstream& os) { clustered.Write(os); });
  // The type 1 and then the 4 partitions, as integers with the high byte first. The length 8 is
  // given because the literal contains zero bytes, which would otherwise end the string at once.
  EXPECT_EQ(bytes.substr(0, 8), std::string("\0\0\0\1\0\0\0\4", 8));
  {
    std::stringbuf sb(bytes);
    iBinstream in(&sb);
    std::unique_ptr<ModelSorterStrategy> s(ModelSorterStrategy::Create(in));
    auto* c = dynamic_cast<ClusteredModelSorterStrategy*>(s.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetPartitions(), 4);
    EXPECT_FLOAT_EQ(c->GetBound(), 2.5f);
    // The restored atom set is checked through its text: both halves of the conjunction must come
    // back, in order.
    EXPECT_EQ(Shown(*c),
              " Cache size: 0 cut in 4 partitions using a rmsd bound of 2.5 Angstroms base_only "
              "no_hydrogen\n");
  }
  {
    std::string five = Record(5);
    std::stringbuf sb(five);
    iBinstream in(&sb);
    try {
      // The delete only matters if no exception comes: the object is then freed before the failure
      // is recorded.
      delete ModelSorterStrategy::Create(in);
      ADD_FAILURE();
    } catch (CFatalIntLibException& e) {
      EXPECT_EQ(std::string(e.GetMessage()), "Invalid sorter strategy: type 5");
    }
  }
  // A damaged clustered record changes nothing.
  for (const std::string& bad : {bytes.substr(4, 6), bytes.substr(4, bytes.size() - 5)}) {
    // The target differs from the record in its partition count and already holds an entry, so a
    // partly applied read would show. The first bad record ends two bytes after the partition
    // count, the second lacks only its last byte.
    ClusteredModelSorterStrategy target(1, FLT_MAX, nullptr);
    target.Insert(&models[0]);
    std::stringbuf sb(bad);
    iBinstream in(&sb);
    EXPECT_THROW(target.Read(in), CLibException);
    EXPECT_EQ(target.size(), 1u);
    EXPECT_EQ(target.GetPartitions(), 1);
  }
}

// A clustered sorter whose distances a test sets, over models of the ensemble.
class MatrixSorter : public ClusteredModelSorterStrategy {
public:
  // Inserts n models, replaces the distance matrix by hand and merges directly, so no RMSD matrix
  // is built. Only pairs with i < j are looked up, so a key in distances must name the smaller
  // position first; a pair left out gets the value of others.
  MatrixSorter(int partitions, float bound, std::vector<Model>& models, int n,
               const std::map<std::pair<int, int>, float>& distances, float others)
      : ClusteredModelSorterStrategy(partitions, bound, nullptr)
  {
    // Ids start at 100 so that they cannot be mistaken for positions in the ensemble.
    for (int k = 0; k < n; ++k)
      Insert(&models[k], 100 + k);
    mMatrix = SymmetricalMatrix<float>(n);
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) {
        auto it = distances.find({i, j});
        mMatrix.ref(i, j) = it == distances.end() ? others : it->second;
      }
    // Needs the entries and the complete matrix, since row k stands for the k-th inserted model.
    // It also rearranges mEntries into delivery order.
    MergeClusters();
  }
  // Positions in the ensemble, in delivery order.
  std::vector<int> Order(const std::vector<Model>& models) const
  {
    // Positions come from the model addresses and not from the ids, so the order can be checked
    // independently of whether the ids followed it.
    std::vector<int> order;
    for (const Entry& e : mEntries)
      order.push_back(static_cast<int>(e.model - &models[0]));
    return order;
  }
  // Ensemble positions by cluster, keeping both the order of the clusters and the order within
  // each.
  std::vector<std::vector<int>> Members(const std::vector<Model>& models) const
  {
    std::vector<std::vector<int>> clusters;
    for (const Cluster& c : GetClusters()) {
      clusters.emplace_back();
      for (const Entry& e : c)
        clusters.back().push_back(static_cast<int>(e.model - &models[0]));
    }
    return clusters;
  }
};

TEST_F(Sorter, CompleteLinkageMergesAndDeliversRoundRobin)
{
  using Clusters = std::vector<std::vector<int>>;
  // One hand-made matrix and its expected result. The members of clusters and the entries of order
  // are positions, not ids; others fills the pairs that distances does not list.
  struct Case {
    const char* what;
    int partitions;
    float bound;
    int n;
    std::map<std::pair<int, int>, float> distances;
    float others;
    Clusters clusters;
    std::vector<int> order;
  } cases[] = {
      {"linkage is the farthest pair",
       1,
       FLT_MAX,
       3,
       {{{0, 1}, 1}, {{0, 2}, 1}, {{1, 2}, 3}},
       0,
       Clusters{{0, 1, 2}},
       {0, 1, 2}},
      {"all apart beyond the bound",
       1,
       1.0f,
       5,
       {},
       2.0f,
       Clusters{{0}, {1}, {2}, {3}, {4}},
       {4, 3, 2, 1, 0}},
      {"a pair at the bound merges",
       1,
       1.0f,
       3,
       {{{0, 2}, 1.0f}},
       5.0f,
       Clusters{{1}, {0, 2}},
       {0, 1, 2}},
      {"partition target",
       3,
       FLT_MAX,
       5,
       {{{0, 3}, 1.0f}, {{2, 4}, 0.5f}},
       10.0f,
       Clusters{{1}, {2, 4}, {0, 3}},
       {0, 2, 1, 3, 4}},
      {"one model", 1, FLT_MAX, 1, {}, 0, Clusters{{0}}, {0}},
      {"identical models: the first pairs in list order",
       3,
       FLT_MAX,
       6,
       {},
       0.0f,
       Clusters{{0, 1}, {2, 3}, {4, 5}},
       {4, 2, 0, 5, 3, 1}},
  };
  // Delivery goes round the clusters from the last to the first, one model from each. With {1},
  // {2,4}, {0,3} the first round gives 0, 2, 1 and the second 3, 4, as {1} is used up.
  for (const Case& c : cases) {
    MatrixSorter s(c.partitions, c.bound, models, c.n, c.distances, c.others);
    // Merged clusters stand behind the untouched ones, in merge order: 2-4 at 0.5 comes before 0-3
    // at 1. With all distances 0, {0,1} goes to the end of the list, so the next tie is won by 2-3
    // and then by 4-5.
    EXPECT_EQ(s.Members(models), c.clusters) << c.what;
    EXPECT_EQ(s.Order(models), c.order) << c.what;
    // After merging, the count is the number of clusters reached, not the number asked for: the
    // second case asks for 1 and gets 5, because its distances of 2 exceed the bound of 1.
    EXPECT_EQ(s.GetPartitions(), static_cast<int>(c.clusters.size())) << c.what;
    EXPECT_FALSE(s.IsModified());
    // Each entry keeps its id through the new order.
    for (std::size_t k = 0; k < s.size(); ++k)
      EXPECT_EQ(s[k].id, 100 + static_cast<int>(s[k].model - &models[0]));
  }
}

// Pins the exact progress texts, including the closing line with the distance reached and, in
// parentheses, the bound.
TEST_F(Sorter, ClusteringTellsItsProgress)
{
  // The terminal's reverse line feed: the cursor goes up a line, so the next progress line
  // overwrites the last one.
  const std::string up = "\033M";
  {
    // The capture must exist before the sorter, as the merging already runs in the constructor.
    MessageCapture capture(2);
    MatrixSorter s(1, FLT_MAX, models, 3, {{{0, 1}, 1}, {{0, 2}, 1}, {{1, 2}, 3}}, 0);
    // Models 0 and 1 merge at 1; the cluster then lies max(1, 3) = 3 from model 2, which is the
    // final dmin.
    EXPECT_EQ(capture.Text(), "- Clustering   0% |\n" + up + "- Clustering   0% /\n" + up +
                                  "- Clustering  33% -\n" + up + "- Clustering 100% -\n" +
                                  "Done: 1 partitions (0%), dmin = 3 Angstroms (3.40282e+38 "
                                  "Angstroms).\n");
  }
  {
    MessageCapture capture(2);
    MatrixSorter s(1, 1.0f, models, 5, {}, 2.0f);
    // The smallest distance, 2, is already above the bound, so nothing merges. The message about
    // the criterion follows the progress line without moving the cursor up.
    EXPECT_EQ(capture.Text(), "- Clustering   0% |\n" + up + "- Clustering   0% /\n" +
                                  "  Achieved rmsd criterion (1 Angstroms) at 2 Angstroms\n" +
                                  "Done: 5 partitions (100%), dmin = 2 Angstroms (1 Angstroms).\n");
  }
  {
    MessageCapture capture(2);
    MatrixSorter s(1, FLT_MAX, models, 1, {}, 0);
    // With a single model there is no pair to measure, so the reported dmin equals the bound, here
    // FLT_MAX.
    EXPECT_EQ(capture.Text(), "- Clustering   0% |\n" + up + "- Clustering 100% |\n" +
                                  "Done: 1 partitions (0%), dmin = 3.40282e+38 Angstroms "
                                  "(3.40282e+38 Angstroms).\n");
  }
  {
    ClusteredModelSorterStrategy s(1, FLT_MAX, nullptr);
    for (int k = 0; k < 3; ++k)
      s.Insert(&models[k]);
    MessageCapture capture(2);
    // Called directly, without merging. Three models make three pairs: the first row covers 0-1
    // and 0-2, hence 67%, and the second row adds 1-2 for 100%.
    s.BuildMatrix();
    EXPECT_EQ(capture.Text(), "dmatrix 3x3 1x3\n- Building distance matrix   0% |\n" + up +
                                  "- Building distance matrix  67% -\n" + up +
                                  "- Building distance matrix 100% \\\n");
  }
}

// The RMSD after superposition of two ensemble models over the default atoms.
float Rmsd(const Model& a, const Model& b)
{
  // The atom lists are made from local copies, so the function can take const models and leaves
  // the ensemble alone.
  Model ca(a), cb(b);
  std::unique_ptr<AtomSet> atoms(DefaultRmsdAtomSet());
  AtomList la = MakeAtomList(ca, *atoms), lb = MakeAtomList(cb, *atoms);
  return rmsd_with_align(la.begin(), la.end(), lb.begin(), lb.end(), nullptr);
}

TEST_F(Sorter, ClustersOfTheEnsembleAreTightAndApart)
{
  // The bound has to split the ensemble into more than one cluster but fewer than one per model.
  // The two assertions after the sort guard this, since otherwise the checks within or between
  // clusters would have nothing to test.
  const float bound = 1.9f;
  ClusteredModelSorterStrategy s(1, bound, nullptr);
  for (Model& m : models)
    s.Insert(m);
  s.Sort();
  const auto& clusters = s.GetClusters();
  ASSERT_GT(clusters.size(), 1u);
  ASSERT_LT(clusters.size(), models.size());
  EXPECT_EQ(s.GetPartitions(), static_cast<int>(clusters.size()));
  std::size_t total = 0;
  for (const auto& c : clusters) {
    // Summed over the clusters to show that the sizes add up to the whole ensemble.
    total += c.size();
    // Within a cluster no two models lie farther apart than the bound.
    for (const auto& a : c)
      for (const auto& b : c) {
        if (a.model != b.model) {
          // The small margin allows for rounding, as the distance is computed anew here and for
          // both orders of the pair.
          EXPECT_LE(Rmsd(*a.model, *b.model), bound + 1e-4f);
        }
      }
  }
  EXPECT_EQ(total, models.size());
  // Any two clusters hold a pair farther apart than the bound: otherwise they would have merged.
  for (std::size_t i = 0; i < clusters.size(); ++i)
    for (std::size_t j = i + 1; j < clusters.size(); ++j) {
      // The complete linkage of two clusters: the largest distance over all cross pairs.
      float linkage = 0;
      for (const auto& a : clusters[i])
        for (const auto& b : clusters[j])
          linkage = std::max(linkage, Rmsd(*a.model, *b.model));
      EXPECT_GT(linkage, bound - 1e-4f);
    }
  // The first deliveries come from distinct clusters, the last cluster's first.
  testing::internal::CaptureStdout();
  std::vector<Model*> first;
  for (std::size_t k = 0; k < clusters.size(); ++k)
    first.push_back(s.Next());
  std::string trace = testing::internal::GetCapturedStdout();
  // Only the first trace line is compared; the 27 characters are its text and the line break.
  EXPECT_EQ(trace.substr(0, 27), "in c sorter.next (eoc?->0)\n");
  EXPECT_EQ(first.front(), clusters.back().front().model);
  // Sequential delivery runs through the clusters backwards, so call k gets the front of the
  // cluster k places before the last.
  for (std::size_t k = 0; k < first.size(); ++k)
    EXPECT_EQ(first[k], clusters[clusters.size() - 1 - k].front().model);

  // Random draws visit the clusters in turn.
  srandom(3);
  testing::internal::CaptureStdout();
  // Two full rounds show the wrap-around. Unlike Next, random draws go forwards from cluster 0:
  // three clusters would be visited as 0, 1, 2, 0, 1, 2.
  for (std::size_t k = 0; k < 2 * clusters.size(); ++k) {
    Model* m = s.RandomNext();
    const auto& c = clusters[k % clusters.size()];
    EXPECT_TRUE(std::any_of(c.begin(), c.end(), [m](const auto& e) { return e.model == m; }));
    // The models were inserted in ensemble order without explicit ids, so each id is the model's
    // position, even after sorting.
    EXPECT_EQ(s.GetRandomId(), static_cast<int>(m - &models[0]));
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout().substr(0, 28), "in c sorter.rnext (eoc?->0)\n");

  // Sorting again without insertions does nothing.
  MessageCapture quiet(2);
  // The first sort left the sorter unmodified, so this one returns without any progress message.
  s.Sort();
  EXPECT_EQ(quiet.Text(), "");
}

// Sorts six models, adds four and sorts again. The clusters must be those of a sorter given all
// ten at once, not the old clusters with the new models attached.
TEST_F(Sorter, ASortAfterMoreInsertionsClustersEveryModel)
{
  const float bound = 1.9f;
  ClusteredModelSorterStrategy again(1, bound, nullptr);
  for (int k = 0; k < 6; ++k)
    again.Insert(models[k]);
  again.Sort();
  for (int k = 6; k < 10; ++k)
    again.Insert(models[k]);
  EXPECT_TRUE(again.IsModified());
  again.Sort();
  ClusteredModelSorterStrategy fresh(1, bound, nullptr);
  for (Model& m : models)
    fresh.Insert(m);
  fresh.Sort();
  // Turns the clusters into sets of model addresses, because the first sort has rearranged the
  // entries of again and the order of clusters or members may differ. Addresses are comparable
  // since both sorters point into the same vector.
  auto groups = [](const ClusteredModelSorterStrategy& s) {
    std::set<std::set<const Model*>> g;
    for (const auto& c : s.GetClusters()) {
      std::set<const Model*> members;
      for (const auto& e : c)
        members.insert(e.model);
      g.insert(members);
    }
    return g;
  };
  EXPECT_EQ(groups(again), groups(fresh));
  EXPECT_EQ(again.size(), 10u);
}

TEST_F(Sorter, ClusteredFailuresAndCopies)
{
  ClusteredModelSorterStrategy s(1, FLT_MAX, nullptr);
  try {
    s.Sort();
    ADD_FAILURE();
  } catch (CFatalIntLibException& e) {
    EXPECT_EQ(std::string(e.GetMessage()), "Could not sort models: empty cache.");
  }
  // One residue without its phosphate pseudo atom, which leaves two atoms in the default
  // selection, one fewer than a superposition needs.
  Model two;
  two.push_back(models[0].front()->clone());
  two.front()->erase(a_PSZ);
  try {
    s.Insert(two);
    ADD_FAILURE();
  } catch (CLibException& e) {
    EXPECT_EQ(MessageOf(e), "Rmsd needs at least 3 atoms, only 2 used.");
  }
  // The entry remains in the list although Insert threw, so the sorter has to be cleared before it
  // is used further.
  EXPECT_EQ(s.size(), 1u);
  s.Clear();
  EXPECT_EQ(s.size(), 0u);
  // A bound of FLT_MAX is left out of the text, and a null atom set shows as the default
  // selection.
  EXPECT_EQ(Shown(s), " Cache size: 0 cut in 1 partitions pse_only no_hydrogen\n");

  for (int k = 0; k < 4; ++k)
    s.Insert(models[k]);
  s.Sort();
  std::unique_ptr<ModelSorterStrategy> copy(s.Clone());
  // Starts with a different partition count and bound, both of which the assignment must replace.
  ClusteredModelSorterStrategy assigned(7, 1.0f, nullptr);
  assigned = s;
  // Emptying the source first shows that the clone and the assigned sorter deliver from their own
  // entries and clusters.
  s.Clear();
  testing::internal::CaptureStdout();
  int delivered = 0;
  while (copy->Next())
    ++delivered;
  EXPECT_NE(assigned.RandomNext(), nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(delivered, 4);
  EXPECT_EQ(assigned.GetClusters().size(), static_cast<std::size_t>(assigned.GetPartitions()));
}

// Nodes take over their children, join the member sets and refuse a missing child or overlapping
// members.
TEST(ClusterNode, MergeNeedsTwoDisjointChildren)
{
  ClusteredModelSorterStrategy owner(1, FLT_MAX, nullptr);
  // A leaf is made from a distance and one member index, an inner node from a distance and two
  // children whose ownership it takes.
  std::unique_ptr<ClusterNode> left(
      new ClusterNode(1.0f, std::unique_ptr<ClusterNode>(new ClusterNode(0, 0, &owner)),
                      std::unique_ptr<ClusterNode>(new ClusterNode(0, 1, &owner)), &owner));
  std::ostringstream os;
  os << *left;
  EXPECT_EQ(os.str(), "Cluster[0,1,]");
  try {
    // Member 1 would be on both sides. The node in left is handed over here, so left must not be
    // used after this block.
    ClusterNode bad(2.0f, std::move(left),
                    std::unique_ptr<ClusterNode>(new ClusterNode(0, 1, &owner)), &owner);
    ADD_FAILURE();
  } catch (CLibException& e) {
    EXPECT_EQ(MessageOf(e),
              "Cluster[0,1,] and Cluster[1,] cannot be merged because their intersection is not "
              "empty.");
  }
  try {
    ClusterNode bad(2.0f, nullptr, std::unique_ptr<ClusterNode>(new ClusterNode(0, 2, &owner)),
                    &owner);
    ADD_FAILURE();
  } catch (CLibException& e) {
    EXPECT_EQ(MessageOf(e), "Invalid node cluster specification.");
  }
  ClusterNode deep(3.0f, std::unique_ptr<ClusterNode>(new ClusterNode(0, 4, &owner)),
                   std::unique_ptr<ClusterNode>(new ClusterNode(0, 5, &owner)), &owner);
  // Copies the tree by construction and then once more by assignment over existing children;
  // either way the children must be separate nodes, or two owners would delete them.
  ClusterNode copy(deep);
  copy = deep;
  EXPECT_NE(copy.GetLeft(), deep.GetLeft());
  EXPECT_EQ(copy.GetMembers(), (std::set<int>{4, 5}));
}
} // namespace
