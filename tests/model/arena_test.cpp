// The workgroup's documents and sets share one arena and their texts its
// buffers: what a caller holds stays valid as long as it is held, a text
// set on an element is its own, and what is read is read whole however the
// texts fall across the buffers' chunks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/QNDocSetElement.h"
#include "model/QNWorkgroupElement.h"
#include "model/WorkgroupLoader.h"
#include "model/internal/ModelAccess.h"
#include "recording.h"

namespace qn {
namespace {

using model_internal::ModelAccess;

class ArenaTest : public testing::ModelTest {
 protected:
  static QNWorkgroupElementPtr Load(const std::string& text) {
    WorkgroupLoader::Loaded loaded = WorkgroupLoader::Load(Variant(text), "W");
    EXPECT_TRUE(loaded.workgroup && loaded.read);
    return loaded.workgroup;
  }
  static std::string Written(const QNWorkgroupElement& workgroup) {
    auto out = xml::Document::Create();
    Variant v(out);
    EXPECT_TRUE(workgroup.WriteState(v, true));
    return out->Xml();
  }
};

constexpr const char* kMessage =
    "<Workgroup>"
    "<Document Name=\"Loose\" Status=\"2\" ServerReference=\"L1\" DiagramClass=\"PID\" ClientId=\"c1\"/>"
    "<DocumentSet Name=\"Unit\" ServerReference=\"S1\" ClientId=\"cs\">"
    "<Document Name=\"In set\" Status=\"1\" ServerReference=\"D1\" RevisionLevel=\"B\"/>"
    "<Document Name=\"Carried\" ServerReference=\"D2\" DiagramClass=\"BFD\"/>"
    "</DocumentSet>"
    "</Workgroup>";

// Each piece held alone after the workgroup has gone: its texts, its keys
// and what its collections find are still there (the sanitizer build
// would see any of them freed).
TEST_F(ArenaTest, WhatIsHeldOutlivesTheWorkgroup) {
  QNWorkgroupElementPtr workgroup = Load(kMessage);
  QNDocElementPtr loose = workgroup->Documents()->Find("#L1#2");
  QNDocSetElementPtr set = workgroup->DocumentSets()->Find("#s1");
  QNDocElementsPtr in_set = set->Documents();
  QNDocElementsPtr loose_ones = workgroup->Documents();
  std::vector<QNDocElementPtr> snapshot = in_set->NewEnum();
  ASSERT_TRUE(loose && set && snapshot.size() == 2);
  workgroup.reset();
  set.reset();
  in_set.reset();

  EXPECT_EQ(loose->Name(), "Loose");
  EXPECT_EQ(loose->Key(), "#L1#2");
  EXPECT_EQ(loose->ServerReference(), "L1");
  EXPECT_EQ(loose->Status(), "2");
  EXPECT_EQ(loose->DiagramClass(), "PID");
  EXPECT_EQ(loose_ones->Find("#l1#2"), loose);
  // A document whose Status was carried over has it in its key only.
  EXPECT_EQ(snapshot[1]->Key(), "#D2#1");
  EXPECT_EQ(snapshot[1]->Status(), "");
  EXPECT_EQ(snapshot[1]->Name(), "Carried");
  EXPECT_EQ(snapshot[0]->Revision(), "B");

  // A set held alone keeps its documents' collection and their texts.
  QNWorkgroupElementPtr again = Load(kMessage);
  QNDocSetElementPtr held = again->DocumentSets()->Item(Variant(int32_t{1}));
  again.reset();
  EXPECT_EQ(held->Name(), "Unit");
  EXPECT_EQ(held->Key(), "#S1");
  EXPECT_EQ(held->DiagramClass(), "BFD");  // its last document's
  ASSERT_EQ(held->Documents()->Count(), 2);
  EXPECT_EQ(held->Documents()->Find("#d1#1")->Name(), "In set");
}

// A text set on an element read from a message replaces what it shows and
// what is written, and leaves the key the collection holds it under.
TEST_F(ArenaTest, TextsSetOnReadElementsAreTheirOwn) {
  QNWorkgroupElementPtr workgroup = Load(kMessage);
  QNDocElementPtr doc = workgroup->Documents()->Find("#L1#2");
  QNDocSetElementPtr set = workgroup->DocumentSets()->Find("#S1");
  doc->SetName("Renamed once");
  doc->SetName("Renamed twice");
  doc->SetStatus("3");
  EXPECT_EQ(doc->Name(), "Renamed twice");
  EXPECT_EQ(doc->Status(), "3");
  EXPECT_EQ(doc->Key(), "#L1#2");
  EXPECT_EQ(doc->ServerReference(), "L1");
  EXPECT_EQ(workgroup->Documents()->Find("#L1#2"), doc);
  // A set given another key is still found under the one it was added with.
  set->SetKey("#Other");
  set->SetName("Unit & more");
  EXPECT_EQ(set->Key(), "#Other");
  EXPECT_EQ(workgroup->DocumentSets()->Find("#S1"), set);
  EXPECT_EQ(workgroup->DocumentSets()->Find("#Other"), nullptr);

  // Copy onto itself and onto an element of its own.
  doc->Copy(doc);
  auto fresh = std::make_shared<QNDocElement>();
  doc->Copy(fresh);
  EXPECT_EQ(doc->Name(), "Renamed twice");
  EXPECT_EQ(fresh->Name(), "Renamed twice");
  EXPECT_EQ(ModelAccess::ClientId(*fresh), "c1");
  EXPECT_EQ(fresh->DiagramClass(), "PID");

  const std::string written = Written(*workgroup);
  EXPECT_NE(written.find("Name=\"Renamed twice\" Status=\"3\""), std::string::npos) << written;
  EXPECT_NE(written.find("Name=\"Unit &amp; more\""), std::string::npos) << written;

  // Read again from a tree: the element's own texts are replaced.
  Variant element = RootOf("<Document Name=\"Read anew\" ServerReference=\"R9\"/>");
  ASSERT_TRUE(doc->ReadState(element, false));
  EXPECT_EQ(doc->Name(), "Read anew");
  EXPECT_EQ(doc->ServerReference(), "R9");
  EXPECT_EQ(doc->DiagramClass(), "PFD");
  EXPECT_EQ(doc->Key(), "#L1#2");
}

// Texts short and long, each document a key refused or not: every text
// read is the text of the message, wherever the chunks of the buffer end
// and whether or not a refused key gave its room back.
TEST_F(ArenaTest, TextsAcrossChunksAndRefusedKeysReadWhole) {
  std::string text = "<Workgroup>";
  struct Expected {
    std::string key, name, client;
  };
  std::vector<Expected> expected;
  for (int i = 0; i < 3000; ++i) {
    const std::string n = std::to_string(i);
    // Now and then a long name: past a chunk's room, and past a long
    // text's bound (one of its own).
    const size_t long_size = i == 1500 ? 300000 : i % 97 == 0 ? 5000 + i : 0;
    const std::string name = long_size ? std::string(long_size, static_cast<char>('a' + i % 26)) : "N" + n;
    const std::string client = "c" + n;
    text += "<Document Name=\"" + name + "\" ServerReference=\"R" + n + "\" Status=\"1\" ClientId=\"" + client + "\"/>";
    expected.push_back({"#R" + n + "#1", name, client});
    // Every seventh is followed by one of the same key but another case: refused.
    if (i % 7 == 0)
      text += "<Document Name=\"dup" + n + "\" ServerReference=\"r" + n + "\" Status=\"1\" ClientId=\"x\"/>";
  }
  text += "</Workgroup>";
  WorkgroupLoader::Loaded loaded = WorkgroupLoader::Load(Variant(text), "W");
  ASSERT_TRUE(loaded.workgroup);
  const QNDocElements& docs = *loaded.workgroup->Documents();
  ASSERT_EQ(docs.Count(), static_cast<int32_t>(expected.size()));
  int32_t position = 0;
  for (const Expected& e : expected) {
    const QNDocElementPtr& doc = docs.Item(Variant(++position));
    ASSERT_EQ(doc->Key(), e.key);
    ASSERT_EQ(doc->Name(), e.name) << e.key;
    ASSERT_EQ(ModelAccess::ClientId(*doc), e.client) << e.key;
    ASSERT_EQ(docs.Find(e.key), doc);
  }
  EXPECT_EQ(logs().size(), 2 * ((3000 + 6) / 7));  // two lines a refused document
}

}  // namespace
}  // namespace qn
