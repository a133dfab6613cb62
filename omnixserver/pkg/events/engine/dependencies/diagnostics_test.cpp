// The dependency reports: the trees of Show and the cycles of CircularReferences.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "omnixserver/pkg/events/engine/dependencies/dependencies.h"
#include "omnixserver/pkg/events/engine/dependencies/testing.h"

namespace omnix::dependencies {
namespace {

using testing::Node;
using Probe = DependenciesProbe;
using NodePtr = std::shared_ptr<Node>;

// The prefix of a tree line at a depth below the top: "|__", "|  |__", ...
std::string Prefix(int depth) {
  if (depth == 0) return "";
  std::string p;
  for (int i = 1; i < depth; ++i) p += "|  ";
  return p + "|__";
}

// The block of a chain whose entities are named prefix+first ... prefix+last,
// each reading the next, drawn with the given depth limit.
std::string ChainBlock(const std::string& prefix, int first, int last, size_t limit) {
  std::string out;
  for (int i = first, depth = 0; i <= last; ++i, ++depth) {
    if (depth > 0) out += "\r\n";
    const std::string p = Prefix(depth);
    out += p + prefix + std::to_string(i);
    if (p.size() > limit) {
      out += " [...]";
      break;
    }
  }
  return out;
}

class Diagnostics : public ::testing::Test {
 protected:
  NodePtr Add(const std::string& name, const std::string& label = "") {
    return keep_.emplace_back(Node::New(deps_, nullptr, name, 3, label));
  }
  // n nodes named prefix+1 ... prefix+n.
  std::vector<NodePtr> AddMany(const std::string& prefix, int n) {
    std::vector<NodePtr> v;
    for (int i = 1; i <= n; ++i) v.push_back(Add(prefix + std::to_string(i)));
    return v;
  }
  // A chain prefix+0 ... prefix+last, each reading the next.
  void AddChain(const std::string& prefix, int last) {
    std::vector<NodePtr> c;
    for (int i = 0; i <= last; ++i) c.push_back(Add(prefix + std::to_string(i)));
    for (int i = 0; i < last; ++i) c[i]->Reads({c[i + 1]});
  }

  Dependencies deps_{nullptr, nullptr};
  std::vector<NodePtr> keep_;  // owners of the registered nodes
};

TEST_F(Diagnostics, NothingReadsAnything) {
  AddMany("N", 3);
  EXPECT_EQ(deps_.Show(), "");
  EXPECT_EQ(deps_.CircularReferences(), "");
}

TEST_F(Diagnostics, ASmallTree) {
  auto a = Add("A");
  auto b = Add("B");
  auto c = Add("C");
  auto d = Add("D");
  a->Reads({b, c});
  b->Reads({d});
  EXPECT_EQ(deps_.Show(), "A\r\n|__B\r\n|  |__D\r\n|__C\r\n\r\nB\r\n|__D\r\n\r\n");
  EXPECT_EQ(deps_.CircularReferences(), "");
}

TEST_F(Diagnostics, LabelsFollowTheName) {
  auto total = Add("Total");
  auto result = Add("Result1", "Finish");
  auto raw = Add("RawData_Finish");
  total->Reads({result});
  result->Reads({raw});
  EXPECT_EQ(deps_.Show(),
            "Total\r\n|__Result1: Finish\r\n|  |__RawData_Finish\r\n\r\n"
            "Result1: Finish\r\n|__RawData_Finish\r\n\r\n");
}

TEST_F(Diagnostics, MoreThanAHundredInfluentialsAreCounted) {
  auto top = Add("Top");
  auto wide = Add("Wide");
  auto leaves = AddMany("L", 101);
  top->Reads({wide});
  wide->Reads(leaves);
  EXPECT_EQ(deps_.Show(),
            "Top\r\n|__Wide\r\n   |__[101 dependencies..]\r\n\r\n"
            "Wide\r\n|__[101 dependencies..]\r\n\r\n");
}

TEST_F(Diagnostics, AHundredInfluentialsAreDrawn) {
  auto wide = Add("Wide");
  auto leaves = AddMany("L", 100);
  wide->Reads(leaves);
  std::string want = "Wide";
  for (int i = 1; i <= 100; ++i) want += "\r\n|__L" + std::to_string(i);
  EXPECT_EQ(deps_.Show(), want + "\r\n\r\n");
}

TEST_F(Diagnostics, AnEntityReachedTwiceIsDrawnTwice) {
  auto a = Add("A");
  auto b = Add("B");
  auto c = Add("C");
  auto shared = Add("Shared");
  a->Reads({b, c});
  b->Reads({shared});
  c->Reads({shared});
  EXPECT_EQ(deps_.Show(),
            "A\r\n|__B\r\n|  |__Shared\r\n|__C\r\n|  |__Shared\r\n\r\n"
            "B\r\n|__Shared\r\n\r\nC\r\n|__Shared\r\n\r\n");
}

// A chain of ten: the eighth level below the top shows the name cut.
TEST_F(Diagnostics, DeepTreesAreCutBelowTheSeventhLevel) {
  AddChain("C", 9);
  std::string want;
  for (int first = 0; first <= 8; ++first) want += ChainBlock("C", first, 9, 21) + "\r\n\r\n";
  EXPECT_EQ(deps_.Show(), want);
  EXPECT_NE(want.find("|  |  |  |  |  |  |  |__C8 [...]"), std::string::npos);
}

// Three blocks of 101 items come first: the trees after them are cut one
// level earlier.
TEST_F(Diagnostics, AfterThreeHundredItemsTreesGetShallower) {
  auto leaves = AddMany("L", 100);
  for (int i = 1; i <= 3; ++i) Add("W" + std::to_string(i))->Reads(leaves);
  AddChain("D", 9);
  const std::string show = deps_.Show();
  const std::string block = "\r\n\r\n" + ChainBlock("D", 0, 9, 18) + "\r\n\r\n";
  EXPECT_NE(show.find(block), std::string::npos) << show.substr(show.find("D0"));
  EXPECT_NE(block.find("|  |  |  |  |  |  |__D7 [...]"), std::string::npos);
}

// Beyond 5000 items only the top line of a tree is drawn, its influentials cut.
TEST_F(Diagnostics, BeyondFiveThousandItemsOnlyTopLevelsAreDrawn) {
  auto leaves = AddMany("L", 100);
  for (int i = 1; i <= 51; ++i) Add("W" + std::to_string(i))->Reads(leaves);
  auto a = Add("A");
  auto b = Add("B");
  auto c = Add("C");
  a->Reads({b});
  b->Reads({c});
  const std::string show = deps_.Show();
  EXPECT_TRUE(show.ends_with("\r\n\r\nA\r\n|__B [...]\r\n\r\nB\r\n|__C [...]\r\n\r\n"));
}

TEST_F(Diagnostics, ASelfReferenceIsNeitherShownNorACycle) {
  auto a = Add("A");
  a->AlsoNames({a->ID()});
  EXPECT_EQ(deps_.Show(), "");
  EXPECT_EQ(deps_.CircularReferences(), "");
}

// A reads B, B reads C, C reads A: the line reads the way data flows.
TEST_F(Diagnostics, ACycleOfThree) {
  auto a = Add("A");
  auto b = Add("B");
  auto c = Add("C");
  a->Reads({b});
  b->Reads({c});
  c->Reads({a});
  EXPECT_EQ(deps_.CircularReferences(), "A->C->B->A");
}

TEST_F(Diagnostics, TwoCyclesAreTwoLines) {
  auto x0 = Add("X0");
  auto x1 = Add("X1");
  auto y2 = Add("Y2");
  auto y3 = Add("Y3");
  x0->Reads({x1});
  x1->Reads({x0});
  y2->Reads({y3});
  y3->Reads({y2});
  EXPECT_EQ(deps_.CircularReferences(), "X0->X1->X0\r\nY2->Y3->Y2");
}

TEST_F(Diagnostics, TheCycleReportStopsAtTwenty) {
  for (int i = 0; i < 25; ++i) {
    auto p = Add("P" + std::to_string(i));
    auto q = Add("Q" + std::to_string(i));
    p->Reads({q});
    q->Reads({p});
  }
  const std::string text = deps_.CircularReferences();
  size_t lines = 1;
  for (size_t pos = text.find("\r\n"); pos != std::string::npos; pos = text.find("\r\n", pos + 2)) {
    ++lines;
  }
  EXPECT_EQ(lines, 20u);
  EXPECT_TRUE(text.ends_with("P19->Q19->P19"));
}

TEST_F(Diagnostics, TheCycleReportIsKeptUntilTheGraphChanges) {
  auto x0 = Add("X0");
  auto x1 = Add("X1");
  auto y2 = Add("Y2");
  auto y3 = Add("Y3");
  x0->Reads({x1});
  x1->Reads({x0});
  y2->Reads({y3});
  y3->Reads({y2});
  // The first report analyses the graph, which makes the report after it new.
  const std::string first = deps_.CircularReferences();
  EXPECT_EQ(first, "X0->X1->X0\r\nY2->Y3->Y2");
  Probe::ClearCircRefChecked(deps_);
  EXPECT_EQ(deps_.CircularReferences(), first);
  EXPECT_EQ(Probe::CircRefChecked(deps_), 4);
  // Without a change the report is answered without walking the graph.
  Probe::ClearCircRefChecked(deps_);
  EXPECT_EQ(deps_.CircularReferences(), first);
  EXPECT_EQ(Probe::CircRefChecked(deps_), 0);
  // A definition changes: the next report walks again.
  x1->Reads({});
  deps_.UpdateMyDependencies(x1->ID());
  EXPECT_EQ(deps_.CircularReferences(), "Y2->Y3->Y2");
  EXPECT_EQ(Probe::CircRefChecked(deps_), 4);
}

// Callers that ask at once all get the report, never a half-made one.
TEST_F(Diagnostics, ReportsAskedAtOnceAgree) {
  auto a = Add("A");
  auto b = Add("B");
  a->Reads({b});
  b->Reads({a});
  std::vector<std::string> got(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < got.size(); ++i) {
    threads.emplace_back([&, i] { got[i] = deps_.CircularReferences() + "|" + deps_.Show(); });
  }
  for (auto& t : threads) t.join();
  EXPECT_TRUE(got[0].starts_with("A->B->A|A\r\n|__B\r\n|  |__A\r\n")) << got[0];
  for (const std::string& g : got) EXPECT_EQ(g, got[0]);
}

}  // namespace
}  // namespace omnix::dependencies
