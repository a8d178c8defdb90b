// The scene (ownership, order, ClearScene, view counters), nodes, materials
// and material names.
#include <string>

#include <gtest/gtest.h>

#include "core_host.h"

namespace {

// Exercises the scene together with the nodes and materials it holds. The scene is shared by the
// whole process, so the fixture empties it and the list of reports before and after each test, and
// switches off printing of the reports that tests provoke on purpose. Objects passed to AddToScene
// belong to the scene and are freed when it is cleared; others must be deleted by the test.
// SceneMaterial and SceneMesh create an object and hand it over in one step, so the pointers they
// return are only borrowed. CoreMaterial and CoreUniqueName reuse the same set-up.
class CoreScene : public testing::Test {
 protected:
  void SetUp() override {
    core::SetAssertPrinting(false);
    // The scene is cleared before the reports, so anything reported while clearing does not count
    // against the test.
    core::ClearScene();
    core::ClearAsserts();
  }
  void TearDown() override {
    core::ClearScene();
    core::ClearAsserts();
    core::SetAssertPrinting(true);
  }
  static size_t Reports() { return core::GetAsserts().size(); }

  static cmaterial* SceneMaterial(const char* name) {
    cmaterial* m = CreateNewMaterial();
    m->SetName(name);
    Interface::AddToScene(m, 0);
    return m;
  }
  static cmesh* SceneMesh(cmaterial* material) {
    cmesh* mesh = CreateNewMesh();
    mesh->SetMaterial(material);
    Interface::AddToScene(mesh, 0);
    return mesh;
  }
};

TEST_F(CoreScene, KeepsNodesAndMaterialsInInsertionOrderUntilCleared) {
  cmesh* a = CreateNewMesh();
  cskin* b = core::CreateNewSkin();
  Interface::AddToScene(a, 0);
  Interface::AddToScene(b, 0);
  cmaterial* m0 = SceneMaterial("m0");
  cmaterial* m1 = SceneMaterial("m1");
  ASSERT_EQ(Interface::NumNodes(), 2);
  EXPECT_EQ(Interface::GetNodeAt(0), a);
  EXPECT_EQ(Interface::GetNodeAt(1), b);
  EXPECT_EQ(Interface::GetNodeAt(0)->GetNodeType(), NodeTypeMesh);
  EXPECT_EQ(Interface::GetNodeAt(1)->GetNodeType(), NodeTypeSkin);
  ASSERT_EQ(Interface::NumMaterials(), 2);
  EXPECT_EQ(Interface::GetMaterialAt(0), m0);
  EXPECT_EQ(Interface::GetMaterialAt(1), m1);
  EXPECT_EQ(Reports(), 0u);

  // The scene frees them (the sanitizer build would see a leak otherwise).
  core::ClearScene();
  EXPECT_EQ(Interface::NumNodes(), 0);
  EXPECT_EQ(Interface::NumMaterials(), 0);
  // Deleting a node that the scene holds is normally reported, so a count of 0 shows that clearing
  // does not set off that check.
  EXPECT_EQ(Reports(), 0u);
}

TEST_F(CoreScene, RefusesNullDuplicatesAndBadIndices) {
  cmesh* mesh = CreateNewMesh();
  cmaterial* m = CreateNewMaterial();
  Interface::AddToScene(mesh, 0);
  Interface::AddToScene(mesh, 0);
  Interface::AddToScene(m, 0);
  Interface::AddToScene(m, 0);
  // AddToScene takes nodes and materials, so a bare nullptr would be ambiguous. The casts choose
  // which of the two is tested.
  Interface::AddToScene(static_cast<cnode*>(nullptr), 0);
  Interface::AddToScene(static_cast<cmaterial*>(nullptr), 0);
  EXPECT_EQ(Interface::NumNodes(), 1);
  EXPECT_EQ(Interface::NumMaterials(), 1);
  // Two duplicates and two nulls. The three bad indices below then bring the count to 7.
  EXPECT_EQ(Reports(), 4u);
  EXPECT_EQ(Interface::GetNodeAt(1), nullptr);
  EXPECT_EQ(Interface::GetNodeAt(-1), nullptr);
  EXPECT_EQ(Interface::GetMaterialAt(1), nullptr);
  EXPECT_EQ(Reports(), 7u);
}

TEST_F(CoreScene, DeletingAHeldNodeIsReportedAndTheSceneLetsGo) {
  cmesh* kept = SceneMesh(nullptr);
  cmesh* doomed = SceneMesh(nullptr);
  // The node is deleted behind the scene's back. That is reported, and the scene must also drop
  // its pointer, or clearing it later would free the node twice.
  delete doomed;
  EXPECT_EQ(Reports(), 1u);
  ASSERT_EQ(Interface::NumNodes(), 1);
  EXPECT_EQ(Interface::GetNodeAt(0), kept);

  cmesh* free = CreateNewMesh();  // never given to the scene: deleting it is fine
  delete free;
  EXPECT_EQ(Reports(), 1u);
}

TEST_F(CoreScene, ReplacedNodeMakesWayForOthersAtItsPlace) {
  cmesh* first = SceneMesh(nullptr);
  cmesh* old = SceneMesh(nullptr);
  cmesh* last = SceneMesh(nullptr);
  cmesh* a = CreateNewMesh();
  cmesh* b = CreateNewMesh();
  ASSERT_TRUE(core::ReplaceNode(old, {a, b}));
  // Three nodes less the replaced one plus its two successors make four. The new ones take its
  // place in the given order and last moves from 2 to 3.
  ASSERT_EQ(Interface::NumNodes(), 4);
  EXPECT_EQ(Interface::GetNodeAt(0), first);
  EXPECT_EQ(Interface::GetNodeAt(1), a);
  EXPECT_EQ(Interface::GetNodeAt(2), b);
  EXPECT_EQ(Interface::GetNodeAt(3), last);
  cmesh* stranger = CreateNewMesh();
  // A node that is not in the scene cannot be replaced. The call changes nothing and the node
  // still belongs to the test, which deletes it below.
  EXPECT_FALSE(core::ReplaceNode(stranger, {}));
  EXPECT_EQ(Interface::NumNodes(), 4);
  delete stranger;
  EXPECT_EQ(Reports(), 0u);
}

TEST_F(CoreScene, NodesTakenAsideComeBackAfterThoseHeld) {
  cmesh* a = SceneMesh(nullptr);
  cmesh* b = SceneMesh(nullptr);
  // Taking the nodes leaves the scene empty and makes the test responsible for them: b is handed
  // back and a is deleted.
  const std::vector<cnode*> aside = core::TakeNodes();
  ASSERT_EQ(aside, (std::vector<cnode*>{a, b}));
  EXPECT_EQ(Interface::NumNodes(), 0);
  cmesh* c = SceneMesh(nullptr);
  core::PutNodes({b});
  ASSERT_EQ(Interface::NumNodes(), 2);
  // The mesh c was added while the others were aside, so it comes first and the returned node goes
  // behind it.
  EXPECT_EQ(Interface::GetNodeAt(0), c);
  EXPECT_EQ(Interface::GetNodeAt(1), b);
  delete a;  // out of the scene: its own check stays quiet
  EXPECT_EQ(Reports(), 0u);
}

TEST_F(CoreScene, ViewRequestsAreCountedAndClearedWithTheScene) {
  Interface::FocusViews(1, 2);
  Interface::FocusViews(3, 4);
  Interface::UpdateViews();
  core::ViewCalls v = core::GetViewCalls();
  EXPECT_EQ(v.focusCount, 2);
  EXPECT_EQ(v.lastFocusWhat, 3);
  EXPECT_EQ(v.lastFocusHow, 4);
  EXPECT_EQ(v.updateCount, 1);
  core::ClearScene();
  // The variable v is a copy, so the counters have to be fetched again to see the effect of
  // clearing.
  v = core::GetViewCalls();
  EXPECT_EQ(v.focusCount, 0);
  EXPECT_EQ(v.updateCount, 0);
}

TEST_F(CoreScene, NodesKeepTheirNameMaterialAndTextureText) {
  cmesh* mesh = CreateNewMesh();
  EXPECT_STREQ(mesh->GetNodeName(), "");
  EXPECT_STREQ(mesh->GetTextureText(), "");
  EXPECT_EQ(mesh->GetMaterial(), nullptr);

  std::string name(1000, 'n');  // no length limit
  mesh->SetNodeName(name.c_str());
  name[0] = 'X';  // the node holds its own copy
  mesh->SetTextureText("common/caulk");
  cmaterial* m = SceneMaterial("m");
  mesh->SetMaterial(m);
  EXPECT_EQ(std::string(mesh->GetNodeName()), std::string(1000, 'n'));
  EXPECT_STREQ(mesh->GetTextureText(), "common/caulk");
  EXPECT_EQ(mesh->GetMaterial(), m);
  // A null name is accepted and stands for an empty one.
  mesh->SetNodeName(nullptr);
  EXPECT_STREQ(mesh->GetNodeName(), "");
  delete mesh;
}

TEST_F(CoreScene, UnusedMaterialsAreEmptySlotsNoNodeUses) {
  cmaterial* m0 = SceneMaterial("m0");
  SceneMaterial("m1");
  cmaterial* m2 = SceneMaterial("m2");
  SceneMaterial("m3");
  SceneMaterial("m4")->SetImage(cimage(), 0);  // holds an image: not empty
  SceneMesh(m2);
  SceneMesh(nullptr);
  SceneMesh(m0);
  SceneMesh(m2);

  // Deliberately the wrong size and with a bit set: the call must resize the array to the five
  // materials and drop its old contents.
  cbitarray bits(50);
  bits.Set(40);
  Interface::GetUnusedMaterials(bits);
  ASSERT_EQ(bits.numBits, 5);
  // Materials 0 and 2 are used by nodes and 4 holds an image, which leaves 1 and 3.
  EXPECT_EQ(bits[0], 0);
  EXPECT_EQ(bits[1], 1);
  EXPECT_EQ(bits[2], 0);
  EXPECT_EQ(bits[3], 1);
  EXPECT_EQ(bits[4], 0);
  EXPECT_EQ(bits.NumBitsSet(), 2);

  // A material that takes an image, or loses its images to a copy, changes
  // its standing.
  Interface::GetMaterialAt(1)->SetImage(cimage(), 0);
  cmaterial* blank = CreateNewMaterial();
  // The blank material has no images, so copying it over material 4 empties that one and makes it
  // count as unused.
  Interface::GetMaterialAt(4)->Copy(*blank);
  blank->Delete();
  Interface::GetUnusedMaterials(bits);
  EXPECT_EQ(bits[1], 0);
  EXPECT_EQ(bits[3], 1);
  EXPECT_EQ(bits[4], 1);
  // Material 1 has left the set and material 4 has joined it, so the total is again 2.
  EXPECT_EQ(bits.NumBitsSet(), 2);
}

TEST_F(CoreScene, AMaterialInAMeshsSlotsIsUsed) {
  cmaterial* slotted = SceneMaterial("slotted");
  SceneMaterial("free");
  cmesh* mesh = CreateNewMesh();
  // The mesh has no material of its own, so the slot is the only thing that marks this material as
  // used. Slot 1 is filled while slot 0 stays empty.
  mesh->SetMaterialSlot(1, slotted);
  Interface::AddToScene(mesh, 0);
  cbitarray bits;
  Interface::GetUnusedMaterials(bits);
  ASSERT_EQ(bits.numBits, 2);
  EXPECT_EQ(bits[0], 0);
  EXPECT_EQ(bits[1], 1);
}

using CoreMaterial = CoreScene;

TEST_F(CoreMaterial, StartsEmptyAndCountsFilledSlots) {
  cmaterial* m = CreateNewMaterial();
  EXPECT_STREQ(m->GetName(), "");
  EXPECT_EQ(m->NumImages(), 0);
  EXPECT_EQ(m->IsValidImage(0), 0);
  EXPECT_EQ(m->GetImage(0), nullptr);

  // A never-loaded image fills its slot but is not a valid image.
  const cimage blank;
  m->SetImage(blank, 0);
  EXPECT_EQ(m->NumImages(), 1);
  EXPECT_NE(m->GetImage(0), nullptr);
  // The slot holds its own copy, so the caller's image may go away afterwards.
  EXPECT_NE(m->GetImage(0), &blank);
  EXPECT_EQ(m->IsValidImage(0), 0);
  // Slots 1 and 2 stay empty, so the count of 2 is the number of filled slots and not the highest
  // index.
  m->SetImage(blank, 3);
  m->SetImage(blank, 0);  // refilling a slot does not count twice
  EXPECT_EQ(m->NumImages(), 2);

  // Each refused slot number gives one report and leaves the count alone. The reads below show
  // that bad numbers yield null or 0.
  m->SetImage(blank, 8);
  m->SetImage(blank, -1);
  EXPECT_EQ(Reports(), 2u);
  EXPECT_EQ(m->NumImages(), 2);
  EXPECT_EQ(m->GetImage(99), nullptr);
  EXPECT_EQ(m->IsValidImage(-1), 0);
  m->Delete();
}

TEST_F(CoreMaterial, NamesAreCutToTheBufferAndWritable) {
  cmaterial* m = CreateNewMaterial();
  const std::string longName(400, 'q');
  m->SetName(longName.c_str());
  EXPECT_EQ(std::string(m->GetName()), longName.substr(0, MaterialNameSize - 1));
  m->GetName()[0] = 'Z';
  // Source and destination overlap here, so the name has to be moved to the front without being
  // overwritten while it is read. Of the MaterialNameSize - 1 characters, all but the first 250
  // remain, and the 'Z' is among those dropped.
  m->SetName(m->GetName() + 250);  // from its own buffer
  EXPECT_EQ(std::string(m->GetName()), std::string(MaterialNameSize - 1 - 250, 'q'));
  m->SetName(nullptr);
  EXPECT_STREQ(m->GetName(), "");
  m->Delete();
}

TEST_F(CoreMaterial, CopyTakesImagesAndNameAsItsOwn) {
  cmaterial* from = CreateNewMaterial();
  cmaterial* to = CreateNewMaterial();
  from->SetName("stone");
  from->SetImage(cimage(), 1);
  to->SetName("old");
  to->SetImage(cimage(), 0);
  to->Copy(*from);
  EXPECT_STREQ(to->GetName(), "stone");
  EXPECT_EQ(to->NumImages(), 1);
  // Copying replaces and does not merge: slot 0, filled only in the target, is empty afterwards.
  EXPECT_EQ(to->GetImage(0), nullptr);
  ASSERT_NE(to->GetImage(1), nullptr);
  EXPECT_NE(to->GetImage(1), from->GetImage(1));
  from->SetName("changed");
  EXPECT_STREQ(to->GetName(), "stone");
  from->Delete();
  to->Delete();
  EXPECT_EQ(Reports(), 0u);
}

TEST_F(CoreMaterial, DeleteRefusesAMaterialTheSceneHolds) {
  cmaterial* held = SceneMaterial("held");
  // The call is refused, so the pointer stays valid and the material is freed later, when TearDown
  // clears the scene.
  held->Delete();
  EXPECT_EQ(Reports(), 1u);
  ASSERT_EQ(Interface::NumMaterials(), 1);
  EXPECT_STREQ(Interface::GetMaterialAt(0)->GetName(), "held");
}

struct UniqueCase {
  std::string in;
  std::string want;
};
void PrintTo(const UniqueCase& c, std::ostream* os) {
  *os << "'" << c.in << "'";
}

class CoreUniqueName : public CoreScene, public testing::WithParamInterface<UniqueCase> {};

TEST_P(CoreUniqueName, AppendsTheFirstFreeNumber) {
  // "wall2x" is there to show that only a full match makes a name taken: it must not block
  // "wall2".
  for (const char* name : {"wall", "wall1", "stone", "wall2x"}) SceneMaterial(name);
  SceneMaterial(std::string(MaterialNameSize - 1, 'a').c_str());
  // string::copy adds no terminator. The zeroed array and the limit of one less than its size make
  // sure there is one.
  char buf[MaterialNameSize] = {};
  GetParam().in.copy(buf, MaterialNameSize - 1);
  UniqueNameForMaterial(buf, 0);
  EXPECT_EQ(std::string(buf), GetParam().want);
}

// For "wall", 1 is taken, so the result is "wall2". Digits already at the end are not counted up:
// "wall1" gets a further 1 and becomes "wall11". Case matters, so "Wall" is free. A name of full
// length gives up its last character to make room for the number.
INSTANTIATE_TEST_SUITE_P(Names, CoreUniqueName,
                         testing::Values(UniqueCase{"brick", "brick"}, UniqueCase{"Wall", "Wall"},
                                         UniqueCase{"wall", "wall2"}, UniqueCase{"stone", "stone1"},
                                         UniqueCase{"wall1", "wall11"},
                                         UniqueCase{std::string(MaterialNameSize - 1, 'a'),
                                                    std::string(MaterialNameSize - 2, 'a') + "1"}));

TEST_F(CoreScene, UniqueNameIgnoresTheMaterialThatOwnsTheBuffer) {
  cmaterial* m = SceneMaterial("wall");
  // The buffer belongs to a material in the scene, whose own name must not count as taken. Only a
  // second material called "wall" forces a number.
  UniqueNameForMaterial(m->GetName(), 0);
  EXPECT_STREQ(m->GetName(), "wall");
  SceneMaterial("wall");
  UniqueNameForMaterial(m->GetName(), 0);
  EXPECT_STREQ(m->GetName(), "wall1");
}

}  // namespace
