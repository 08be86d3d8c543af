// The constraint interface: counting, texts, the base record and the constraint factory.
#include "GenFixtures.h"

#include "molbase/CException.h"

#include <climits>

namespace {
std::string Shown(const std::function<void(std::ostream&)>& write)
{
  std::ostringstream os;
  write(os);
  return os.str();
}

TEST(Constraint, EvaluationsAreCountedBeforeTheVerdict)
{
  bool pass = false;
  // The lambda holds pass by reference, so changing the variable later changes the verdict of this
  // same object. That lets one constraint show a failure and then a success on a running count.
  ScriptedCst c(ResidueSet(), [&] { return pass; });
  // The class counters are static and keep what earlier tests added, so the checks below compare
  // against these starting values instead of against zero.
  int calls = ScriptedCst::sCalls, failures = ScriptedCst::sFailures;
  EXPECT_FALSE(c.Evaluate());
  EXPECT_EQ(c.GetCalls(), 1u);
  EXPECT_EQ(c.GetFailures(), 1u);
  EXPECT_EQ(ScriptedCst::sCalls, calls + 1);
  EXPECT_EQ(ScriptedCst::sFailures, failures + 1);
  pass = true;
  EXPECT_TRUE(c.Evaluate());
  EXPECT_EQ(c.GetCalls(), 2u);
  EXPECT_EQ(c.GetFailures(), 1u);
  EXPECT_EQ(ScriptedCst::sFailures, failures + 1);

  // The base counts the call and passes.
  CConstraint base;
  EXPECT_TRUE(base.Evaluate());
  EXPECT_EQ(base.GetCalls(), 1u);
}

// A constraint whose class counters are signed, as five of the six classes have them.
class SignedCst : public CConstraint {
public:
  bool Evaluate() override { return Tally(false, sCalls, sFailures); }
  // Both counters start at the edge of the range. One failing evaluation takes sCalls from INT_MAX
  // round to INT_MIN, while sFailures goes from INT_MAX - 1 to INT_MAX and does not wrap yet.
  inline static int sCalls = INT_MAX;
  inline static int sFailures = INT_MAX - 1;
};

TEST(Constraint, ClassCountersWrapAroundAt32Bits)
{
  SignedCst c;
  c.Evaluate();
  EXPECT_EQ(SignedCst::sCalls, INT_MIN);
  EXPECT_EQ(SignedCst::sFailures, INT_MAX);
}

TEST(Constraint, BaseTexts)
{
  ScriptedCst c(ResidueSet(), [] { return false; });
  c.Evaluate();
  // No end of line: two reports run together.
  EXPECT_EQ(Shown([&](std::ostream& os) {
              c.Report(os);
              c.Report(os);
            }),
            "1 calls  1 failure1 calls  1 failure");
  // Init makes the constraint ready but leaves its counters alone: the display below still shows
  // the one call and one failure made before it.
  c.Init();
  EXPECT_EQ(Shown([&](std::ostream& os) { c.Display(os, 3); }),
            "   Ready: true  Count: 1  Fail count: 1\n");
  EXPECT_EQ(Shown([&](std::ostream& os) {
              c.GlobalReport(os);
              os << c;
            }),
            "");
}

TEST(Constraint, BaseRecordReadBack)
{
  CResHolder holder;
  ScriptedCst c(ResidueSet(), [] { return false; });
  c.Evaluate();
  c.Evaluate();
  c.Init();
  std::string bytes = Encoded([&](oBinstream& os) { c.Write(os); });
  // Two bytes hold the ready flag, then four each the calls and the failures, high byte first. The
  // explicit length 10 is needed because the literal starts with a zero byte, where a plain C
  // string would end.
  EXPECT_EQ(bytes, std::string("\0\1\0\0\0\2\0\0\0\2", 10));
  ScriptedCst back;
  std::stringbuf sb(bytes);
  iBinstream in(&sb);
  back.Read(in, holder);
  EXPECT_TRUE(back.IsReady());
  EXPECT_EQ(back.GetCalls(), 2u);
  EXPECT_EQ(back.GetFailures(), 2u);

  // A truncated record throws and changes nothing.
  ScriptedCst fresh;
  // Seven bytes hold the whole ready flag and call count and one byte of the failures. Both
  // complete values must still not reach the object, so Read may store nothing until the last
  // field has arrived.
  std::stringbuf part(bytes.substr(0, 7));
  iBinstream partIn(&part);
  EXPECT_THROW(fresh.Read(partIn, holder), CLibException);
  EXPECT_FALSE(fresh.IsReady());
  EXPECT_EQ(fresh.GetCalls(), 0u);
}

TEST(Constraint, FactoryRefusesUnknownTagsBeforeReadingFurther)
{
  CResHolder holder;
  for (char tag : {'X', 'B', '\0'}) {
    std::string bytes = Encoded([&](oBinstream& os) { os << tag << 'Z'; });
    std::stringbuf sb(bytes);
    iBinstream in(&sb);
    CConstraint* c = nullptr;
    try {
      in >> c;
      ADD_FAILURE() << "tag " << int(tag) << " accepted";
    } catch (CIntLibException& e) {
      EXPECT_NE(Shown([&](std::ostream& os) {
                  os << e;
                }).find("Invalid constraint tag in restore process"),
                std::string::npos);
    }
    EXPECT_EQ(c, nullptr);
    // The tag takes two bytes, so position 2 means the 'Z' behind it was left unread.
    EXPECT_EQ(in.tellg(), 2);
  }
  // An empty record is truncated, not of an unknown kind.
  std::stringbuf empty;
  iBinstream in(&empty);
  EXPECT_THROW(ReadConstraint(in, holder), CLibException);
}
} // namespace
