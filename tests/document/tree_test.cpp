// The document tree: child order, notifications, deletion, iterators over
// nested containers and the factory.
#include <algorithm>
#include <utility>

#include "doc_fixture.h"
#include "document/iterators.h"
#include "archive/runtime_classes.h"

namespace mv::test {
namespace {

using Tree = DocFixture;

// Children are ordered with modules before lines, the newest module first and the oldest line
// first. So the mixer added after both lines still leads, and the lines keep their creation order.
TEST_F(Tree, ModulesComeBeforeLinesNewestModuleFirstOldestLineFirst) {
  CUG* src = add("Test Source");
  CUG* sink = add("Test Sink");
  CLine2* first = plug(src, "Out")->Connect(plug(sink, "Signal"));
  CLine2* second = plug(src, "MIDI Out")->Connect(plug(sink, "MIDI In"));
  CUG* late = add("Test Mixer");  // added after the lines
  it_doc_ob it(root);
  EXPECT_EQ(collect(it), (std::vector<CDocOb*>{late, sink, src, first, second}));
}

// The module goes ahead of a line that was already there, so the modules-first order holds
// whatever the insertion order.
TEST_F(Tree, LineThenModuleInAnEmptyContainerGivesModuleThenLine) {
  auto line = std::make_unique<CLine2>();
  CDocOb* l = root->AddChild(std::move(line));
  CUG* m = add("Test Source");
  EXPECT_EQ(root->ChildAt(0), m);
  EXPECT_EQ(root->ChildAt(1), l);
  EXPECT_EQ(l->GetParent(), root);
}

// AppendLoadedChild keeps the order of the calls, not newest first, and still sets the parent, so
// a file read back rebuilds the stored sequence.
TEST_F(Tree, ChildrenReadFromAFileKeepTheirStoredOrder) {
  std::vector<CDocOb*> stored;
  for (const char* type : {"Test Source", "Test Sink"}) {
    stored.push_back(root->AppendLoadedChild(create_document_object(type)));
  }
  stored.push_back(root->AppendLoadedChild(std::make_unique<CLine2>()));
  it_doc_ob it(root);
  EXPECT_EQ(collect(it), stored);
  EXPECT_EQ(stored[1]->GetParent(), root);
}

// Destroying the document tells the document's listeners about every object in the tree, nested
// ones included.
TEST_F(Tree, ClosingTheDocumentTellsTheViewsOfEveryObject) {
  CContainer* box = add_container();
  CUG* inner = add("Test Source", box);
  CUG* sink = add("Test Sink", box);
  plug(inner, "Out")->Connect(plug(sink, "Signal"));
  Recorder views;
  doc->AddListener(&views);
  doc.reset();
  // Main, the box, its two modules and the line.
  const std::vector<int> codes = views.codes();
  // Only NC_DELETED is counted, because other notices may also arrive during teardown.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), int(NC_DELETED)), 5);
}

// AddListener does not remove duplicates, so a double registration hears each notice twice. The
// new title travels in arg.text, and the parent hears NC_CHILD_CHANGED with the child in
// arg.doc_ob.
TEST_F(Tree, ListenerRegisteredTwiceIsToldTwiceAndOwnTitleChangeReachesParent) {
  CUG* m = add("Test Source");
  Recorder own, parent;
  m->AddListener(&own);
  m->AddListener(&own);
  root->AddListener(&parent);
  m->SetTitle("Osc 1");
  EXPECT_EQ(own.codes(), (std::vector<int>{NC_TITLE, NC_TITLE}));
  ASSERT_NE(own.heard[0].arg.text, nullptr);
  EXPECT_EQ(*own.heard[0].arg.text, "Osc 1");
  EXPECT_EQ(parent.codes(), std::vector<int>{NC_CHILD_CHANGED});
  EXPECT_EQ(parent.heard[0].arg.doc_ob, m);
  EXPECT_EQ(m->UpdateCaption(), "Test Source 'Osc 1'");
}

// Rectangles are kept per view. A plain module ignores a panel rectangle without any notice and
// reports the 20 by 20 default. A structure change sends one NC_RECT carrying the view, and
// repeating the same rectangle sends nothing.
TEST_F(Tree, RectanglesPerView) {
  CUG* m = add("Test Source");
  Recorder r;
  m->AddListener(&r);
  m->SetRect(VIEW_PANEL, {1, 2, 3, 4});  // a plain module has no panel rectangle
  EXPECT_TRUE(r.heard.empty());
  EXPECT_EQ(m->GetRect(VIEW_PANEL), (Rect{0, 0, 20, 20}));
  m->SetRect(VIEW_STRUCTURE, {5, 5, 25, 25});
  m->SetRect(VIEW_STRUCTURE, {5, 5, 25, 25});  // unchanged: no second notice
  EXPECT_EQ(r.codes(), std::vector<int>{NC_RECT});
  EXPECT_EQ(r.heard[0].arg.value, VIEW_STRUCTURE);

  CContainer* box = add_container();
  box->SetRect(VIEW_PANEL, {0, 0, 100, 50});
  EXPECT_EQ(box->GetRect(VIEW_PANEL), (Rect{0, 0, 100, 50}));
  EXPECT_EQ(box->GetRect(VIEW_STRUCTURE), (Rect{0, 0, 20, 20}));
  // The window rectangles do not follow the panel rectangle set above: 500 by 300 at 30,30 for the
  // panel view, and 500 by 400 at the origin for the structure view.
  EXPECT_EQ(box->GetWindowRect(VIEW_PANEL), (Rect{30, 30, 530, 330}));
  EXPECT_EQ(box->GetWindowRect(VIEW_STRUCTURE), (Rect{0, 0, 500, 400}));
}

// Deleting a module tells its own listeners first, then the document's listeners about the line
// and the module. It takes the line with it, empties the sink plug's line list and marks the
// document modified.
TEST_F(Tree, DeleteTellsListenersAndViewsDisconnectsAndMarksModified) {
  CUG* src = add("Test Source");
  CUG* sink = add("Test Sink");
  plug(src, "Out")->Connect(plug(sink, "Signal"));
  Recorder own, views;
  src->AddListener(&own);
  doc->AddListener(&views);
  doc->SetModifiedFlag(false);
  src->Delete();
  // 18 and 8 first; then each plug, as it goes, tells the module's
  // listeners 16.
  const std::vector<int> codes = own.codes();
  // The 7 is the plug count of a Test Source, as checked in CreateDocumentObjectByName.
  ASSERT_EQ(codes.size(), 2u + 7u);
  EXPECT_EQ(codes[0], NC_DELETED);
  EXPECT_EQ(codes[1], NC_DESTROYED);
  EXPECT_EQ(std::count(codes.begin() + 2, codes.end(), int(NC_CHILD_REMOVED)), 7);
  // The views hear of the line and of the module.
  EXPECT_EQ(views.codes(), (std::vector<int>{NC_DELETED, NC_DELETED}));
  EXPECT_EQ(root->ChildCount(), 1u);  // only the sink: the line went with the module
  EXPECT_TRUE(plug(sink, "Signal")->lines.empty());
  EXPECT_TRUE(doc->IsModified());
}

// The listener goes out of scope while registered twice. Both registrations must vanish with it,
// so the later SetTitle has nothing left to call.
TEST_F(Tree, ListenerDestroyedFirstLeavesNoDanglingRegistration) {
  CUG* m = add("Test Source");
  {
    Recorder gone;
    m->AddListener(&gone);
    m->AddListener(&gone);
  }
  EXPECT_EQ(m->ListenerCount(), 0u);
  m->SetTitle("x");  // nothing to tell, nothing to crash on
}

// SelfRemover unregisters itself from inside its own notice, so it should hear only the first one.
class SelfRemover : public Notifiable {
 public:
  void OnNotify(Notifier* n, int, const NotifyArg&) override {
    ++told;
    n->RemoveListener(this);
  }
  int told = 0;
};

TEST_F(Tree, ListenerMayLeaveWhileBeingTold) {
  CUG* m = add("Test Source");
  SelfRemover a;
  Recorder b;
  m->AddListener(&a);
  m->AddListener(&b);
  m->SetTitle("x");
  m->SetTitle("y");
  // Removing a listener mid-notice must not skip the next one: b, registered after a, hears both
  // titles.
  EXPECT_EQ(a.told, 1);
  EXPECT_EQ(b.heard.size(), 2u);
}

// std::exchange clears the target before Delete, so a later NC_SELECTION cannot delete it again.
class Deleter : public Notifiable {
 public:
  void OnNotify(Notifier*, int code, const NotifyArg&) override {
    if (code == NC_SELECTION && target) std::exchange(target, nullptr)->Delete();
  }
  CDocOb* target = nullptr;
};

// The deleter is registered first, so it runs before the recorder and destroys m partway through
// the selection notice. The recorder must then hear only of the deletion, never the selection
// whose delivery was cut off.
TEST_F(Tree, ObjectDeletedByOneOfItsListenersStopsTellingTheOthers) {
  CUG* m = add("Test Source");
  Deleter deleter;
  Recorder after;
  deleter.target = m;
  m->AddListener(&deleter);
  m->AddListener(&after);
  m->SetSelected(true, false);  // the deleter destroys m while m is telling its listeners
  EXPECT_EQ(root->ChildCount(), 0u);
  const std::vector<int> codes = after.codes();
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes[0], NC_DELETED);  // told of the end, never of the selection
  EXPECT_EQ(std::count(codes.begin(), codes.end(), int(NC_SELECTION)), 0);
}

// A second argument of true deselects the siblings. IsSelectedInTree is also true when an
// enclosing container is selected, even though a itself is not.
TEST_F(Tree, SelectionDeselectsSiblingsAndIsSeenInTheTree) {
  CContainer* box = add_container();
  CUG* a = add("Test Source", box);
  CUG* b = add("Test Source", box);
  a->SetSelected(true, true);
  b->SetSelected(true, true);
  EXPECT_FALSE(a->selected);
  EXPECT_TRUE(b->selected);
  EXPECT_FALSE(a->IsSelectedInTree());
  box->SetSelected(true, false);
  EXPECT_TRUE(a->IsSelectedInTree());
}

// An unknown type name yields null. A made module takes its type name as its title and gets its
// declared plugs with their default texts. "Container" comes with a Spare plug whose direction is
// DR_CONTAINER_IO, and the registry's factory also builds a module from the key "BI13", titled
// "VCA" with four plugs.
TEST_F(Tree, CreateDocumentObjectByName) {
  EXPECT_EQ(create_document_object("No Such Type"), nullptr);
  std::unique_ptr<CDocOb> m = create_document_object("Test Source");
  ASSERT_NE(m, nullptr);
  auto* module = dynamic_cast<CUG*>(m.get());
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->GetTitle(), "Test Source");
  EXPECT_EQ(module->PlugCount(), 7u);
  EXPECT_EQ(module->PlugAt(5)->GetValueText(), "5");  // default value text
  // Types name their document class; the registry's own factory agrees.
  std::unique_ptr<CDocOb> c = create_document_object("Container");
  ASSERT_NE(dynamic_cast<CContainer*>(c.get()), nullptr);
  EXPECT_EQ(c->GetTitle(), "Container");
  EXPECT_EQ(static_cast<CUG*>(c.get())->FindPlug("Spare")->GetDirection(), DR_CONTAINER_IO);
  std::unique_ptr<CDocOb> line(registry().create_document_object("Line"));
  EXPECT_NE(dynamic_cast<CLine2*>(line.get()), nullptr);
  std::unique_ptr<CDocOb> vca(registry().create_document_object("BI13"));
  ASSERT_NE(dynamic_cast<CUG*>(vca.get()), nullptr);
  EXPECT_EQ(vca->GetTitle(), "VCA");
  EXPECT_EQ(static_cast<CUG*>(vca.get())->PlugCount(), 4u);
}

// Each archive class name makes an object that reports the same name. Of the three classes
// checked, CContainer (schema 95) and CPlug2 (schema 2) are versionable and CUG is not; an unknown
// name gives null.
TEST_F(Tree, RuntimeClassesOfTheArchive) {
  for (const char* name : {"CDocOb", "CUG", "CContainer", "CLine2", "CPlug2", "CPlugNameable", "CPlugIO2",
                           "CPlugControled", "CPlugFeature", "CPlugFeature2", "CPlugFeature3", "imbedded_file"}) {
    std::unique_ptr<CObject> o = create_runtime_object(name);
    ASSERT_NE(o, nullptr) << name;
    EXPECT_STREQ(o->GetRuntimeClass().name, name);
  }
  EXPECT_EQ(find_runtime_class("CContainer")->info.schema, 95);
  EXPECT_TRUE(find_runtime_class("CContainer")->info.versionable);
  EXPECT_TRUE(find_runtime_class("CPlug2")->info.versionable);
  EXPECT_EQ(find_runtime_class("CPlug2")->info.schema, 2);
  EXPECT_FALSE(find_runtime_class("CUG")->info.versionable);
  EXPECT_EQ(create_runtime_object("CNothing"), nullptr);
}

// In the root, CreateModule refuses an IO module and raises one message. Inside a container it
// makes one, selects it and returns it from GetIoModule.
TEST_F(Tree, IoModuleGoesOnlyInsideAContainerAndIsMadeWhenMissing) {
  EXPECT_EQ(root->CreateModule("IO Mod"), nullptr);
  EXPECT_EQ(messages(), std::vector<std::string>{"IO Modules only go inside a Container"});
  CContainer* box = add_container();
  CUG* io = box->CreateModule("IO Mod");
  ASSERT_NE(io, nullptr);
  EXPECT_TRUE(io->selected);
  EXPECT_EQ(box->GetIoModule(), io);

  CContainer* empty = add_container();
  CUG* made = empty->GetIoModule();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->TypeName(), "IO Mod");
  // GetIoModule on a container without one makes it at 20,20 in the structure view, and later
  // calls return that same module.
  EXPECT_EQ(made->GetRect(VIEW_STRUCTURE), (Rect{20, 20, 40, 40}));
  EXPECT_EQ(empty->GetIoModule(), made);
}

// Adding a Patch Select module tells the document's listeners NC_PATCH_SELECT with the container
// as the argument, while the outer container hears only NC_CHILD_CHANGED.
TEST_F(Tree, PatchSelectChildTellsTheViews) {
  CContainer* box = add_container();
  Recorder views, outer;
  doc->AddListener(&views);
  root->AddListener(&outer);
  CUG* sel = add("Patch Select", box);
  EXPECT_EQ(views.codes(), std::vector<int>{NC_PATCH_SELECT});
  EXPECT_EQ(views.heard[0].arg.doc_ob, box);
  EXPECT_EQ(outer.codes(), std::vector<int>{NC_CHILD_CHANGED});
  sel->Delete();
  // Deleting it sends NC_DELETED, then NC_PATCH_SELECT again for the container.
  EXPECT_EQ(views.codes(), (std::vector<int>{NC_PATCH_SELECT, NC_DELETED, NC_PATCH_SELECT}));
}

// With the host engine running, toggling disabled sends NC_DISABLED and stops and restarts the
// engine once each.
TEST_F(Tree, DisablingStopsAndRestartsARunningEngine) {
  CUG* m = add("Test Source");
  Recorder r;
  m->AddListener(&r);
  host.running = true;
  EXPECT_TRUE(m->OnCommand(CMD_TOGGLE_DISABLED));
  EXPECT_TRUE(m->IsDisabled());
  EXPECT_EQ(r.codes(), std::vector<int>{NC_DISABLED});
  EXPECT_EQ(host.stops, 1);
  EXPECT_EQ(host.restarts, 1);
  // A disabled module yields no unit generator.
  EXPECT_EQ(m->CreateUnitGenerator(), nullptr);  // disabled: no unit
}

// ---- Iterators ---------------------------------------------------------------

class Iterators : public DocFixture {
 protected:
  // Main: [m3, sub1 (shows controls): [sub2 (hidden): [m2], m1]]
  void SetUp() override {
    // Only sub1 gets Show Controls here; sub2 keeps its default, which is what the recursive walk
    // tests depend on.
    DocFixture::SetUp();
    sub1 = add_container();
    plug(sub1, "Show Controls")->SetValueText("1", false);
    m1 = add("Test Source", sub1);
    sub2 = add_container(sub1);
    m2 = add("Test Source", sub2);
    m3 = add("Test Sink");
  }
  CContainer* sub1 = nullptr;
  CContainer* sub2 = nullptr;
  CUG *m1 = nullptr, *m2 = nullptr, *m3 = nullptr;
};

// The walk is depth-first: a container is listed, and its contents follow only while its Show
// Controls text is "1" or "2". The same iterator reflects each change on the next collect.
TEST_F(Iterators, RecursiveWalkEntersOnlyContainersThatShowTheirControls) {
  it_imbedded_doc_ob_recursive it(root);
  EXPECT_EQ(collect(it), (std::vector<CDocOb*>{m3, sub1, sub2, m1}));

  plug(sub2, "Show Controls")->SetValueText("2", false);
  EXPECT_EQ(collect(it), (std::vector<CDocOb*>{m3, sub1, sub2, m2, m1}));

  // "0", non-numeric text, empty text and "-1" all count as not shown, so sub1 is listed without
  // its contents.
  for (const char* not_shown : {"0", "x", "", "-1"}) {
    plug(sub1, "Show Controls")->SetValueText(not_shown, false);
    EXPECT_EQ(collect(it), (std::vector<CDocOb*>{m3, sub1})) << '"' << not_shown << '"';
  }
}

// The flat walk lists only direct children, and an empty container yields nothing in either walk.
TEST_F(Iterators, FlatWalkAndEmptyContainer) {
  it_doc_ob it(root);
  EXPECT_EQ(collect(it), (std::vector<CDocOb*>{m3, sub1}));
  CContainer* empty = add_container();
  it_doc_ob none(empty);
  EXPECT_TRUE(collect(none).empty());
  it_imbedded_doc_ob_recursive none_recursive(empty);
  EXPECT_TRUE(collect(none_recursive).empty());
}

// Collects the name of every parameter the iterator yields, in iteration order.
std::vector<std::string> names(GenericIterator<generic_parameter>& it) {
  std::vector<std::string> out;
  for (generic_parameter* p : iterate(it)) out.push_back(p->GetName());
  return out;
}

// The sink's plug parameters come in declaration order, followed by its own Title parameter, whose
// value is the module's title.
TEST_F(Iterators, ModuleParametersArePlugInputsThenOwnList) {
  auto it = m3->CreateParameterIterator();
  EXPECT_EQ(names(*it), (std::vector<std::string>{"Signal", "File", "MIDI In", "UI In", "Type", "Type2", "Mode",
                                                  "Gain", "UI Text", "Title"}));
  EXPECT_EQ(m3->FindParameter("Title", false)->GetValueText(), "Test Sink");
  EXPECT_EQ(m3->FindParameter("Gain", true), nullptr);  // not patch dependent
}

// The three plugs come first, then Title, Skin, Program and Program Name. The Spare plug does not
// appear.
TEST_F(Iterators, EmptyContainerParametersAreItsPlugsAndList) {
  CContainer* empty = add_container();
  auto it = empty->CreateParameterIterator();
  EXPECT_EQ(names(*it), (std::vector<std::string>{"Polyphony", "MIDI Automation", "Show Controls", "Title", "Skin",
                                                  "Program", "Program Name"}));
}

// A parameter child: the panel controls are modules that are parameters.
class TestControl : public CUG, public generic_parameter {
 public:
  // The control is both a module and a parameter, and its parameter name is its title.
  TestControl() : CUG(nullptr) { title = "Knob"; }
  std::string GetValueText() const override { return value; }
  void SetValueText(const std::string& t) override { value = t; }
  std::string GetName() const override { return title; }
  int GetDataType() const override { return DT_FLOAT; }
  std::string value = "0";
};

// A parameter child is appended after the container's own seven parameters. The ordinary Test
// Source child adds none, giving 7 + 1 = 8.
TEST_F(Iterators, ContainerParametersIncludeParameterChildren) {
  CContainer* box = add_container();
  box->InsertChild(std::make_unique<TestControl>());
  add("Test Source", box);
  auto it = box->CreateParameterIterator();
  std::vector<std::string> n = names(*it);
  ASSERT_FALSE(n.empty());
  EXPECT_EQ(n.back(), "Knob");
  EXPECT_EQ(n.size(), 8u);
}

// DualIterator yields everything from the first source, then everything from the second. An empty
// first source adds nothing, and the same source used twice yields its items twice.
TEST_F(Iterators, DualAndEmpty) {
  DualIterator<CDocOb> dual(std::make_unique<EmptyIterator<CDocOb>>(), std::make_unique<it_doc_ob>(sub2));
  EXPECT_EQ(collect(dual), std::vector<CDocOb*>{m2});
  DualIterator<CDocOb> both(std::make_unique<it_doc_ob>(sub2), std::make_unique<it_doc_ob>(sub2));
  EXPECT_EQ(collect(both), (std::vector<CDocOb*>{m2, m2}));
}

}  // namespace
}  // namespace mv::test
