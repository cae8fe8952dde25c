// A deterministic random user and host. For each seed a host loads a
// generated workgroup and displays the window; a user acts only through the
// controls' user actions, and the host answers events from inside its
// handler (Refresh with a changed store, UnloadForm, Display, the selection
// calls, AllowCreate). After every step the window's state must still make
// sense against the workgroup it holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/BrowserFixtures.h"

namespace qn::testing {
namespace {

// ---- The host's store, written out as a workgroup message.

struct StoreDoc {
  // The fields are plain strings, so a status or privilege that is no number can still be written
  // to the message. NewDoc fills them by position, so a change in their order must be made there
  // too.
  std::string name, ref, status, privileges, diagram;
};
struct StoreSet {
  std::string name, ref, diagram;
  std::vector<StoreDoc> docs;
};
// Documents in docs lie directly at the workgroup level, beside the sets. References need not be
// unique anywhere in the store.
struct Store {
  std::vector<StoreSet> sets;
  std::vector<StoreDoc> docs;
};

// Makes text fit for a double-quoted XML attribute. One pass over the input means that an
// ampersand added by an escape is not escaped again: a<b becomes a&lt;b. Bytes of multi-byte UTF-8
// characters fall to the default case and pass unchanged.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string DocXml(const StoreDoc& d) {
  return "<Document Name=\"" + Escaped(d.name) + "\" ServerReference=\"" + Escaped(d.ref) +
         "\" Status=\"" + Escaped(d.status) + "\" Privileges=\"" + Escaped(d.privileges) +
         "\" DiagramClass=\"" + Escaped(d.diagram) + "\"/>";
}

// Writes the sets first, each with its documents nested, then the loose documents. An empty store
// still gives a complete message, an empty Workgroup element.
std::string ToXml(const Store& store) {
  std::string xml = "<Workgroup>";
  for (const StoreSet& s : store.sets) {
    xml += "<DocumentSet Name=\"" + Escaped(s.name) + "\" ServerReference=\"" + Escaped(s.ref) +
           "\" DiagramClass=\"" + Escaped(s.diagram) + "\">";
    for (const StoreDoc& d : s.docs) xml += DocXml(d);
    xml += "</DocumentSet>";
  }
  for (const StoreDoc& d : store.docs) xml += DocXml(d);
  return xml + "</Workgroup>";
}

// Names a user or host might use: Unicode, pattern characters, blanks,
// names that differ only in case.
const std::vector<std::string> kNames = {
    "P-101", "Pümp [A]", "*", "?x?", "[A", "a#b", "日本語の図面", "", "  ", "Ω-7",
    "document", "DOCUMENT", "[!a-c]*", "#", "x]", "\xF0\x9F\x94\xA7 tool", "Document1"};
// The values 1 to 4 are listed twice, so they make up 8 of the 16 entries and half of the picks.
// The rest are blank, padded, non-numeric, fractional, negative or too large for 32 bits.
const std::vector<std::string> kStatuses = {"1", "2", "3", "4", "1", "2", "3", "4", "", " 2",
                                            "x", "0", "5", "2.5", "-1", "99999999999"};
const std::vector<std::string> kPrivileges = {"0", "3", "11", "131", "259", "4095", "-1", "x", ""};
const std::vector<std::string> kDiagrams = {"PID", "PFD", "", "Odd"};
// Texts for the name filter box. Some are readable patterns, others such as "[" open a list that
// is never closed, so a pattern error can also arise in the middle of a run.
const std::vector<std::string> kPatterns = {"*",   "[A",  "P*",   "?",     "[!a-c]*", "*1",
                                            "]",   "[",   "\\",   "ü*",    "**?**",   "",
                                            "#*",  "[a-]", "*[*", "日本*", "DOC*"};
const std::vector<std::string> kMenuEntries = {
    "mnuDocChecked",       "mnuDocCommandsPopUp",    "mnuDocDelete",    "mnuDocIssue",
    "mnuDocOpen",          "mnuDocPrint",            "mnuDocPublish",   "mnuDocRename",
    "mnuDocSetCommandsPopUp", "mnuDocSetDelete",     "mnuDocSetOpen",   "mnuDocSetPrint",
    "mnuDocSetRename",     "mnuDocStatus",           "mnuDocSubmit",    "mnuDocWithdraw",
    "mnuNoSuchEntry"};
const std::vector<std::string> kTools = {"UpOneLevel", "NewDocumentSet", "NewDocument", "List",
                                         "Detail",     "Commands",       "NoSuchTool"};

// Source of the random choices of a run. The sequence of std::mt19937 is fixed by the C++
// standard, while the results of std::uniform_int_distribution are not, so Int takes the remainder
// itself: Int(0, 27) is one draw modulo 28. Int needs lo <= hi. Each call uses up one draw, so an
// added or removed call changes everything that follows in a seed.
class Rng {
 public:
  explicit Rng(uint32_t seed) : gen_(seed) {}
  // Uniform in [lo, hi]; modulo bias does not matter here, reproducibility does.
  int Int(int lo, int hi) { return lo + static_cast<int>(gen_() % static_cast<uint32_t>(hi - lo + 1)); }
  // The draw runs from 1 to 100, so 0 percent never succeeds and 100 percent always does.
  bool Chance(int percent) { return Int(1, 100) <= percent; }
  // The vector must not be empty: Int(0, -1) would take a remainder by zero. The result refers
  // into the vector and is good only as long as that element stays in place.
  template <class T>
  const T& Pick(const std::vector<T>& v) { return v[Int(0, static_cast<int>(v.size()) - 1)]; }

 private:
  std::mt19937 gen_;
};

StoreDoc NewDoc(Rng& rng) {
  // Few references, so duplicate keys (and case twins) come up.
  std::string ref = (rng.Chance(10) ? "d" : "D") + std::to_string(rng.Int(1, 12));
  // Values in a braced list are evaluated from left to right, so these draws have a fixed order.
  return {rng.Pick(kNames), ref, rng.Pick(kStatuses), rng.Pick(kPrivileges), rng.Pick(kDiagrams)};
}

StoreSet NewSet(Rng& rng) {
  StoreSet s{rng.Pick(kNames), (rng.Chance(10) ? "s" : "S") + std::to_string(rng.Int(1, 6)),
             rng.Pick(kDiagrams), {}};
  // Counting down draws the length once, at the start. A draw in the loop condition would be
  // repeated on each turn.
  for (int i = rng.Int(0, 5); i > 0; --i) s.docs.push_back(NewDoc(rng));
  return s;
}

Store NewStore(Rng& rng) {
  Store store;
  for (int i = rng.Int(0, 4); i > 0; --i) store.sets.push_back(NewSet(rng));
  // The lower bound is itself drawn: nine times in ten there are at least two loose documents,
  // otherwise there may be none.
  for (int i = rng.Int(rng.Chance(10) ? 0 : 2, 8); i > 0; --i) store.docs.push_back(NewDoc(rng));
  return store;
}

// One change of the store, as the host's work on a command might make;
// current_set is the ServerReference of the level the window shows, if a set.
void Mutate(Store& store, Rng& rng, const std::string& current_set) {
  // Picks the document list to change. With sets present, half of the calls draw again and half of
  // those go to a random set, so about a quarter of the changes fall inside sets. The explicit
  // reference return type matters: a copy would lose the change.
  auto some_docs = [&]() -> std::vector<StoreDoc>& {
    if (!store.sets.empty() && rng.Chance(50)) return rng.Int(0, 1) ? store.docs
                                                                   : store.sets[rng.Int(0, static_cast<int>(store.sets.size()) - 1)].docs;
    return store.docs;
  };
  switch (rng.Int(0, 6)) {
    // The new document may repeat a reference that is already in the list.
    case 0: some_docs().push_back(NewDoc(rng)); break;
    case 1: {
      auto& docs = some_docs();
      // With an empty list the change does nothing, as in the next two cases, since there is no
      // index to draw.
      if (!docs.empty()) docs.erase(docs.begin() + rng.Int(0, static_cast<int>(docs.size()) - 1));
      break;
    }
    case 2: {
      auto& docs = some_docs();
      if (!docs.empty()) docs[rng.Int(0, static_cast<int>(docs.size()) - 1)].name = rng.Pick(kNames);
      break;
    }
    case 3: {
      auto& docs = some_docs();
      if (!docs.empty()) docs[rng.Int(0, static_cast<int>(docs.size()) - 1)].status = rng.Pick(kStatuses);
      break;
    }
    case 4:  // the set the user is in goes away
      // Erases every set with this exact reference, duplicates included; "s3" and "S3" count as
      // different. At the workgroup level current_set is empty and matches nothing, because
      // generated references have a letter and a number.
      std::erase_if(store.sets, [&](const StoreSet& s) { return s.ref == current_set; });
      break;
    case 5: store.sets.push_back(NewSet(rng)); break;
    case 6:
      // Only the name changes. The reference stays, so the set can still be recognised after a
      // Refresh.
      if (!store.sets.empty()) store.sets[rng.Int(0, static_cast<int>(store.sets.size()) - 1)].name = rng.Pick(kNames);
      break;
  }
}

bool IsElementRoot(const std::string& tag) {
  return tag == "Document" || tag == "DocumentSet" || tag == "Selection";
}

// Runs as nested callbacks on one thread of control. RunSeed calls Display, the modal handler
// OnModal plays steps with Act and tests the window with Check, and events raised by a step enter
// React, which may call the host interface again and so nest another Display. The store, step
// counter and generator are shared by all these levels.
class MonkeyTest : public BrowserHostTest {
 protected:
  // One budget for the whole seed, shared by nested windows and repeated shows.
  static constexpr int kStepsPerSeed = 400;

  // MONKEY_TRACE=1 prints every step and event, to replay a failing seed.
  void Fail(const std::string& what) {
    // Every failure is counted, but only the first five of the whole test are reported, as the
    // count is not reset between seeds. ADD_FAILURE does not stop the run, so the closing check on
    // failures_ covers the rest.
    ++failures_;
    if (getenv("MONKEY_TRACE")) fprintf(stderr, "FAIL %s\n", what.c_str());
    if (failures_ <= 5)
      ADD_FAILURE() << "seed " << seed_ << ", step " << step_ << " (" << last_action_ << "): " << what;
  }

  void RunSeed(uint32_t seed) {
    seed_ = seed;
    Rng rng(seed);
    // Points at a local variable, so it is valid only until RunSeed returns and is cleared at the
    // end.
    rng_ = &rng;
    store_ = NewStore(rng);
    Reset(ToXml(store_));
    bool allow = true;
    dm_->AllowCreate(allow);
    // Drops what loading and AllowCreate left behind, so that the run starts with empty records.
    errors_->logs.clear();
    platform_->ClearRecords();
    step_ = 0;
    // Both handlers must be in place before Display, because the whole run takes place inside that
    // call.
    platform_->SetModalHandler([this](controls::Form& form) { OnModal(form); });
    host_->on_event = [this](DocManagerEvent id) { React(id); };
    // The user goes on until the steps are spent; when the window closes,
    // the host shows it again.
    for (int shows = 0; step_ < kStepsPerSeed && shows < 100; ++shows) {
      // A show can end after few or no steps, so the limit of 100 shows keeps the loop finite. If
      // it were reached first, the step total checked at the end of the test would fall short.
      dm_->Display();
      if (auto w = dm_->Window(); w && w->IsShown()) Fail("the window is still shown after Display returned");
    }
    total_steps_ += step_;
    total_events_ += static_cast<int>(host_->events.size());
    // The callbacks use rng_, so they are removed before the pointer is cleared. The events are
    // counted above, before the list is emptied for the next seed.
    host_->on_event = nullptr;
    platform_->SetModalHandler(nullptr);
    host_->window = nullptr;
    host_->events.clear();
    errors_->logs.clear();
    rng_ = nullptr;
  }

  // Stands in for the user while a form is modal. Forms other than the two named here are left
  // without any action.
  void OnModal(controls::Form& form) {
    if (form.Name() == "frmDocNew") {
      PlayNewDocument(static_cast<frmDocNew&>(form));
      return;
    }
    if (form.Name() != "frmDocManager") return;
    // A step or the host's reaction can unload the window while this loop is running. The shared
    // pointer keeps the object alive for the IsShown calls that follow.
    auto keep = std::static_pointer_cast<frmDocManager>(form.shared_from_this());
    ++modal_depth_;
    // A nested show gets a few steps; the outermost one the rest.
    int budget = modal_depth_ == 1 ? kStepsPerSeed : 15;
    // Steps spent in a nested show also count against the outer loop through step_, so a nested
    // show shortens the outer one and the seed total stays at kStepsPerSeed.
    while (budget-- > 0 && step_ < kStepsPerSeed && keep->IsShown()) {
      ++step_;
      // An exception that escapes from a user action is itself a failure, but the loop goes on
      // with the next step.
      try {
        Act(*keep);
      } catch (const std::exception& e) {
        Fail(std::string("a user action threw: ") + e.what());
      }
      // The invariants are only tested while the window is shown; a step may just have closed it.
      if (keep->IsShown()) Check(*keep);
    }
    --modal_depth_;
  }

  // Makes up to four random edits in the dialog, then one attempt to leave it: OK in two cases of
  // five, otherwise Cancel, the close box, or Enter or Escape.
  void PlayNewDocument(frmDocNew& d) {
    Rng& rng = *rng_;
    for (int i = rng.Int(0, 4); i > 0; --i) {
      switch (rng.Int(0, 4)) {
        case 0: (void)d.txtName.UserSetText(rng.Pick(kNames)); break;
        case 1: (void)d.cbCase.UserChooseIndex(rng.Int(-1, d.cbCase.ListCount())); break;
        case 2: (void)d.cbDiagram.UserChooseIndex(rng.Int(-1, d.cbDiagram.ListCount())); break;
        case 3: (void)d.cbHierarchy.UserChooseIndex(rng.Int(0, d.cbHierarchy.Count() + 1)); break;
        case 4: (void)d.UserKey(rng.Chance(50) ? controls::Key::Tab : controls::Key::ShiftTab); break;
      }
    }
    switch (rng.Int(0, 4)) {
      case 0: case 1: (void)d.cmdOK.UserClick(); break;
      case 2: (void)d.cmdCancel.UserClick(); break;
      case 3: (void)d.UserClose(); break;
      case 4: (void)d.UserKey(rng.Chance(50) ? controls::Key::Enter : controls::Key::Escape); break;
    }
  }

  // Gives the key of a listed row 85 times in 100, and otherwise, or when the list is empty, a key
  // that is unknown or blank. The key is returned as a copy, because the action it is used for may
  // rebuild the list and destroy the row.
  std::string SomeRowKey(controls::ListView& list) {
    Rng& rng = *rng_;
    const auto& rows = list.Items();
    if (!rows.empty() && rng.Chance(85)) return std::string(rows[rng.Int(0, static_cast<int>(rows.size()) - 1)]->Key());
    return rng.Chance(50) ? "#nope" : "";
  }

  // Answers are queued ahead of the action, since a message box or menu opens and must be answered
  // within it. Nothing is added while an earlier answer is still waiting, so unused ones do not
  // pile up. The menu entry is drawn without regard to which menu will open, or whether one does.
  void QueueAnswers() {
    Rng& rng = *rng_;
    if (platform_->PendingAnswers() == 0 && rng.Chance(60)) {
      static const std::vector<int32_t> answers = {mb::kYes, mb::kNo, mb::kOk, mb::kCancel, mb::kAbort};
      platform_->QueueAnswer(rng.Pick(answers));
    }
    if (platform_->PendingMenuChoices() == 0 && rng.Chance(70)) {
      if (rng.Chance(15)) platform_->QueueMenuDismiss();
      else platform_->QueueMenuChoice(rng.Pick(kMenuEntries));
    }
  }

  void Act(frmDocManager& w) {
    Rng& rng = *rng_;
    auto& list = w.Get<controls::ListView>("lstElements");
    auto& lookin = w.Get<controls::ImageCombo>("cbHierarchy");
    auto& toolbar = w.Get<controls::Toolbar>("Toolbar1");
    auto& name_box = w.Get<controls::TextBox>("txtDocName");
    auto& status_box = w.Get<controls::ComboBox>("cbDocStatus");
    auto& diagram_box = w.Get<controls::ComboBox>("cbDiagramClass");
    static const std::vector<std::string> buttons = {"cmdOpen", "cmdPrint", "cmdFilter", "cmdClearFilter",
                                                     "cmdOpen", "cmdCancel"};
    static const std::vector<std::string> focusable = {"lstElements", "cbHierarchy", "txtDocName",
                                                       "cbDocStatus", "cbDiagramClass", "cmdOpen",
                                                       "cmdFilter", "cmdCancel"};
    static const std::vector<double> sizes = {0, 1, 15, 200, 800, 2500, 6000, 9000, 30000};
    QueueAnswers();
    // The upper bound must match the last case of the switch below. Actions with two case labels
    // come up twice as often.
    const int action = rng.Int(0, 27);
    // Kept for Fail, which names the action in its message. Reactions of the host during the
    // action are reported under it too.
    last_action_ = "action " + std::to_string(action);
    if (getenv("MONKEY_TRACE")) {
      fprintf(stderr, "seed %u step %d action %d level %s rows:", seed_, step_, action,
              lookin.SelectedItem() ? lookin.SelectedItem()->Key().c_str() : "-");
      for (const auto& r : list.Items()) fprintf(stderr, " [%s%s]", std::string(r->Key()).c_str(), r->Selected() ? "*" : "");
      fprintf(stderr, "\n");
    }
    switch (action) {
      case 0: case 1: (void)list.UserClickItem(SomeRowKey(list)); break;
      case 2: (void)list.UserClickItem(SomeRowKey(list), controls::kLeftButton, controls::kCtrlMask); break;
      // The range 0 to 3 gives every combination of the two lowest modifier bits.
      case 3: case 4: (void)list.UserClickItem(SomeRowKey(list), controls::kRightButton, rng.Int(0, 3)); break;
      case 5: (void)list.UserDoubleClickItem(SomeRowKey(list)); break;
      case 6: (void)list.UserClickEmpty(rng.Chance(50) ? controls::kLeftButton : controls::kRightButton,
                                        rng.Int(0, 3)); break;
      case 7: (void)list.UserClickLabel(SomeRowKey(list)); break;
      // Typing, ending and abandoning an edit are drawn independently of the click that may start
      // one, so they also happen with no editor open.
      case 8: (void)list.UserTypeInEditor(rng.Pick(kNames)); break;
      case 9: (void)(rng.Chance(70) ? list.UserEndEdit() : list.UserAbandonEdit()); break;
      case 10: (void)list.UserEditLabel(rng.Pick(kNames)); break;
      case 11: (void)list.UserClickHeader(rng.Int(-1, 8)); break;
      // Look-in entries count from 1, so 0 and Count() + 1 lie just outside the list at either
      // end.
      case 12: (void)lookin.UserChooseIndex(rng.Int(0, lookin.Count() + 1)); break;
      case 13: (void)lookin.UserChoose(rng.Chance(80) && lookin.Count() > 0
                                           ? lookin.Item(rng.Int(1, lookin.Count())).Key()
                                           : std::string("#nope")); break;
      case 14: case 15: (void)toolbar.UserClickButton(rng.Pick(kTools)); break;
      case 16: {
        const std::string& name = rng.Pick(buttons);
        last_action_ += " " + name;
        if (getenv("MONKEY_TRACE")) fprintf(stderr, "  button %s\n", name.c_str());
        auto& b = w.Get<controls::CommandButton>(name);
        (void)(rng.Chance(80) ? b.UserClick() : b.UserPressByKey());
        break;
      }
      case 17:
        (void)(rng.Chance(70) ? name_box.UserSetText(rng.Pick(kPatterns)) : name_box.UserType(rng.Pick(kPatterns)));
        // In the other half of the cases the text stays in the box without being applied, and
        // later actions meet it there.
        if (rng.Chance(50)) (void)w.Get<controls::CommandButton>("cmdFilter").UserClick();
        break;
      case 18: (void)status_box.UserChooseIndex(rng.Int(-1, status_box.ListCount())); break;
      case 19: (void)diagram_box.UserChooseIndex(rng.Int(-1, diagram_box.ListCount())); break;
      case 20: {
        static const std::vector<controls::Key> keys = {controls::Key::Enter, controls::Key::Escape,
                                                        controls::Key::Tab, controls::Key::ShiftTab,
                                                        controls::Key::Enter, controls::Key::Tab};
        // Alt+F4 is drawn apart from the other keys to keep it rare. As one more entry in the list
        // it would come up in one key press of seven and cut many shows short.
        controls::Key key = rng.Chance(3) ? controls::Key::AltF4 : rng.Pick(keys);
        (void)w.UserKey(key);
        break;
      }
      case 21: (void)w.UserResize(rng.Chance(5) ? -1 : rng.Pick(sizes), rng.Pick(sizes)); break;
      case 22: (void)w.Get<controls::Control>(rng.Pick(focusable)).UserFocus(); break;
      case 23: (void)w.UserResize(rng.Int(0, 12000), rng.Int(0, 9000)); break;
      // Filters narrow the list quickly; a user clears them now and then.
      case 24: case 25: (void)w.Get<controls::CommandButton>("cmdClearFilter").UserClick(); break;
      // Keys in the list: moves, Shift spans and type-ahead (a handler may
      // rebuild the list or close the window on the way).
      case 26: (void)list.UserNavigate(static_cast<controls::ListView::NavKey>(rng.Int(0, 5)),
                                       rng.Int(0, 3), rng.Int(0, 4)); break;
      case 27:
        // The clock only moves forward, by 0 to 1500 ms, so keystrokes come both close together
        // and far apart. The text is cut after 1 to 3 bytes, not characters: one byte of a
        // Japanese name is an incomplete UTF-8 sequence, three bytes are its first character. An
        // empty name stays empty.
        type_clock_ += std::chrono::milliseconds(rng.Int(0, 1500));
        (void)list.UserTypeAhead(rng.Pick(kNames).substr(0, static_cast<size_t>(rng.Int(1, 3))), type_clock_);
        break;
    }
  }

  // ---- The host's answers, from inside its event handler.

  void CheckPayload() {
    // Relies on the host having recorded the event before it calls on_event. React calls this
    // first, before a reaction can raise further events and append to the list.
    const Received& r = host_->events.back();
    if (r.id == DocManagerEvent::Cancel) {
      if (r.has_argument) Fail("Cancel carried an argument");
      return;
    }
    if (!r.message) return Fail(r.name + " carried no XML document");
    xml::Node root = r.Root();
    if (root.IsNull()) return Fail(r.name + " carried a document without a root");
    const std::string tag = root.TagName();
    if (!IsElementRoot(tag)) return Fail(r.name + " carried a message with root " + tag);
    // These events must carry a single element. The others may carry either one element or a
    // Selection.
    const bool one_element = r.id == DocManagerEvent::CreateDocumentSet || r.id == DocManagerEvent::ModifyDocumentSet ||
                             r.id == DocManagerEvent::CreateDocument || r.id == DocManagerEvent::ModifyDocument ||
                             r.id == DocManagerEvent::OpenDocument;
    if (one_element && tag == "Selection") Fail(r.name + " carried a selection message");
    if (tag == "Selection")
      for (const xml::Node& child : root.ChildNodes())
        if (child.TagName() != "Document" && child.TagName() != "DocumentSet")
          Fail(r.name + ": a selection holds a " + child.TagName());
    CheckActsOnTheSelection(r, tag);
  }

  // A command concerns only rows the user sees selected, and only objects
  // of the workgroup the window holds.
  void CheckActsOnTheSelection(const Received& r, const std::string& tag) {
    auto w = dm_->Window();
    if (!w) return;
    // Any Selection message is tested, and of the single-element messages only these four events.
    // A creation, for example, describes something that has no row yet.
    const bool on_selection = tag == "Selection" || r.id == DocManagerEvent::OpenDocument ||
                              r.id == DocManagerEvent::ModifyDocument ||
                              r.id == DocManagerEvent::ModifyDocumentSet ||
                              r.id == DocManagerEvent::DeleteDocumentSet;
    if (!on_selection) return;
    std::vector<std::string> selected;  // "Document:ref" of each selected row's object
    for (controls::ListItem* row : w->Get<controls::ListView>("lstElements").SelectedItems()) {
      // A selected row whose key is not found in the current container adds nothing here, so a
      // command that names its object is reported.
      ObjectPtr element = w->FindObjectInContainer(std::string(row->Key()));
      if (auto doc = std::dynamic_pointer_cast<QNDocElement>(element))
        selected.push_back("Document:" + std::string(doc->ServerReference()));
      else if (auto set = std::dynamic_pointer_cast<QNDocSetElement>(element))
        selected.push_back("DocumentSet:" + std::string(set->ServerReference()));
    }
    auto check = [&](const xml::Node& element) {
      // The tag is part of the comparison, so a set and a document with the same reference stay
      // apart. Objects are compared by reference, not identity, so duplicates of a selected
      // reference also pass.
      const std::string ref = element.TagName() + ":" + element.GetAttribute("ServerReference").value_or("");
      if (std::find(selected.begin(), selected.end(), ref) == selected.end())
        Fail(r.name + " concerns " + ref + ", which is not selected");
    };
    if (tag == "Selection") {
      for (const xml::Node& child : r.Root().ChildNodes()) check(child);
    } else {
      check(r.Root());
    }
  }

  // A host call documented to fail once there is no window.
  template <class Fn>
  void HostCall(const char* what, Fn&& fn) {
    // Read before the call, because the call itself may close the window. An Error is accepted
    // only if there was no window to begin with; any other exception is a failure in both cases.
    const bool had_window = dm_->Window() != nullptr;
    try {
      fn();
    } catch (const Error& e) {
      if (had_window) Fail(std::string(what) + " threw " + std::to_string(e.Number()) + " " + e.Description());
    } catch (const std::exception& e) {
      Fail(std::string(what) + " threw a foreign exception: " + e.what());
    }
  }

  // Empty both without a window and at the workgroup level, which Mutate treats as no set to
  // remove.
  std::string CurrentSetRef() {
    auto w = dm_->Window();
    if (!w) return {};
    auto* set = dynamic_cast<QNDocSetElement*>(w->CurrentContainer().get());
    return set ? std::string(set->ServerReference()) : std::string();
  }

  void React(DocManagerEvent id) {
    CheckPayload();
    if (getenv("MONKEY_TRACE")) fprintf(stderr, "  event %s\n", std::string(EventName(id)).c_str());
    Rng& rng = *rng_;
    // A reaction can raise events that come back here. From the third level on the choice is fixed
    // at 0, which does nothing, so the recursion ends; the payload is still checked.
    ++react_depth_;
    // The thresholds below split 0 to 99 into shares: 35 nothing, 27 Refresh, 7 UnloadForm, 5
    // Display, 8 reading the selection, 10 setting it, 5 AllowCreate and 3 reading the filters.
    const int choice = react_depth_ > 2 ? 0 : rng.Int(0, 99);
    if (getenv("MONKEY_TRACE")) fprintf(stderr, "  reaction %d\n", choice);
    if (choice < 35) {
      // nothing
    } else if (choice < 62) {
      // The store keeps these changes even when one of the odd documents below is sent instead.
      // The window then lags behind the store until a later Refresh carries them.
      for (int i = rng.Int(1, 3); i > 0; --i) Mutate(store_, rng, CurrentSetRef());
      xml::DocumentPtr doc;
      // Three refreshes in twenty carry no document, a foreign root element, or a document with a
      // blank reference and no name. HostCall expects the window to take these without an error as
      // well.
      const int kind = rng.Int(0, 19);
      if (kind == 0) doc = nullptr;
      else if (kind == 1) doc = xml::Document::Parse("<Foo><Document Name=\"x\"/></Foo>");
      else if (kind == 2) doc = xml::Document::Parse("<Workgroup><Document ServerReference=\"\"/></Workgroup>");
      else doc = xml::Document::Parse(ToXml(store_));
      if (getenv("MONKEY_TRACE")) fprintf(stderr, "  refresh %d %s\n", kind, doc ? doc->Xml().c_str() : "null");
      HostCall("Refresh", [&] { dm_->Refresh(doc); });
    } else if (choice < 69) {
      HostCall("UnloadForm", [&] { dm_->UnloadForm(); });
    } else if (choice < 74) {
      // Display inside a handler enters OnModal again. The limit allows at most three windows'
      // loops on top of each other.
      if (modal_depth_ < 3) HostCall("Display", [&] { dm_->Display(); });
    } else if (choice < 82) {
      HostCall("CurrentSelectionXML get", [&] {
        Variant v = dm_->CurrentSelectionXML();
        // Nothing when no row is focused; otherwise an element's message.
        if (xml::DocumentPtr doc = v.IsObject() ? v.ObjectAs<xml::Document>() : nullptr) {
          if (doc->DocumentElement().IsNull() || !IsElementRoot(doc->DocumentElement().TagName()))
            Fail("CurrentSelectionXML gave no element message: " + (doc ? doc->Xml() : std::string("null")));
        }
      });
    } else if (choice < 92) {
      // Stays empty if the store has nothing to pick from, so an empty value is tried too. The
      // store may be ahead of the window, so the element named may be one the window does not
      // hold.
      Variant v;
      switch (rng.Int(0, 5)) {
        case 0:
          if (!store_.docs.empty()) v = Variant(DocXml(rng.Pick(store_.docs)));
          break;
        case 1:
          if (!store_.sets.empty()) {
            const StoreSet& s = rng.Pick(store_.sets);
            // This form names its set in Parent, unlike the output of DocXml. For a set without
            // documents the set itself is selected instead.
            if (!s.docs.empty()) {
              const StoreDoc& d = rng.Pick(s.docs);
              v = Variant("<Document Parent=\"" + Escaped(s.ref) + "\" ServerReference=\"" + Escaped(d.ref) +
                          "\" Status=\"" + Escaped(d.status) + "\"/>");
            } else {
              v = Variant("<DocumentSet ServerReference=\"" + Escaped(s.ref) + "\"/>");
            }
          }
          break;
        // From here on the values name no usable element: a foreign tag, text that is not XML, an
        // empty string and a number. While a window exists, none of them may make the call throw.
        case 2: v = Variant(std::string("<Other ServerReference=\"D1\"/>")); break;
        case 3: v = Variant(std::string("<<garbage")); break;
        case 4: v = Variant(std::string("")); break;
        case 5: v = Variant(int32_t{5}); break;
      }
      HostCall("CurrentSelectionXML put", [&] { dm_->CurrentSelectionXML(v); });
    } else if (choice < 97) {
      HostCall("AllowCreate", [&] {
        bool allow = !dm_->AllowCreate();
        dm_->AllowCreate(allow);
      });
    } else {
      // The values are not compared with anything; the reads only have to succeed in the middle of
      // an event.
      HostCall("DocNameFilter", [&] { (void)dm_->DocNameFilter(); (void)dm_->DocStatusFilter(); });
    }
    --react_depth_;
  }

  // ---- What must hold while a window is shown.

  void Check(frmDocManager& w) {
    auto& list = w.Get<controls::ListView>("lstElements");
    auto& lookin = w.Get<controls::ImageCombo>("cbHierarchy");

    const auto& rows = list.Items();
    if (static_cast<int>(rows.size()) != list.ItemCount()) Fail("Items() and ItemCount disagree");
    int selected = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i]->Selected()) ++selected;
      if (rows[i]->Owner() != &list) Fail("a listed row has no owner");
      // Index counts from 1, while the vector counts from 0.
      if (rows[i]->Index() != static_cast<int>(i) + 1) Fail("row " + std::string(rows[i]->Key()) + " has the wrong Index");
    }
    if (selected != list.SelectedCount())
      Fail("SelectedCount " + std::to_string(list.SelectedCount()) + " but " + std::to_string(selected) +
           " rows are selected");
    if (list.SelectedItems().size() != static_cast<size_t>(selected)) Fail("SelectedItems disagrees");
    if (controls::ListItem* focused = list.FocusedItem(); focused && focused->Owner() != &list)
      Fail("the focused row is not in the list");
    if (controls::ListItem* item = list.SelectedItem(); item && !item->Selected())
      Fail("the selected item " + std::string(item->Key()) + " is not selected");

    const QNWorkgroupElementPtr& workgroup = w.WorkGroup();
    const ObjectPtr& container = w.CurrentContainer();
    auto* set = dynamic_cast<QNDocSetElement*>(container.get());
    // Sets are compared by address, not by reference. A container left over from a workgroup that
    // a Refresh has replaced is therefore caught even if the new one has a set with the same
    // reference.
    if (container) {
      bool ours = workgroup && container.get() == workgroup.get();
      if (set && workgroup)
        for (const auto& s : *workgroup->DocumentSets()) ours = ours || s.get() == set;
      if (!ours) Fail("the current container is neither the workgroup nor one of its sets");
    }
    // An upper bound, not an exact count, since filters may hide rows. At the workgroup level both
    // sets and loose documents have rows; with 2 sets and 5 documents up to 7 are allowed. Without
    // a container the bound is 0, so any row is a failure.
    size_t capacity = 0;
    if (set) capacity = set->Documents()->Count();
    else if (container && workgroup)
      capacity = workgroup->Documents()->Count() + workgroup->DocumentSets()->Count();
    if (rows.size() > capacity)
      Fail(std::to_string(rows.size()) + " rows for a container of " + std::to_string(capacity) + " items");
    for (const auto& row : rows) {
      // A document with neither reference nor status is held without a key:
      // its row has none either and is reached by position only.
      if (row->Key().empty()) continue;
      ObjectPtr found = w.FindObjectInContainer(std::string(row->Key()));
      if (!found) {
        Fail("row '" + std::string(row->Key()) + "' text '" + std::string(row->Text()) + "' is not in the current container; rows " +
             std::to_string(rows.size()) + (set ? " in set " + std::string(set->Key()) : std::string(" at the workgroup")));
        continue;
      }
      const bool is_set = dynamic_cast<QNDocSetElement*>(found.get()) != nullptr;
      if (is_set && set) Fail("a set row inside a set");
      // The marker in the fifth sub-item must agree with the type of the object found by key, in
      // both directions.
      if (is_set != (row->SubItems(5) == "Document-Set")) Fail("row " + std::string(row->Key()) + " has the wrong kind marker");
    }

    if (workgroup) {
      const auto& sets = *workgroup->DocumentSets();
      // Look-in lists the workgroup first and then each set in the workgroup's order. The count is
      // tested first, so that the calls to Item below stay within range.
      if (lookin.Count() != 1 + static_cast<int>(sets.Count())) {
        Fail("Look-in has " + std::to_string(lookin.Count()) + " entries for " + std::to_string(sets.Count()) + " sets");
      } else {
        if (lookin.Item(1).Key() != workgroup->Name()) Fail("Look-in's first entry is not the workgroup");
        int i = 2;
        for (const auto& s : sets)
          if (lookin.Item(i++).Key() != std::string(s->Key())) Fail("Look-in entry " + std::to_string(i - 1) + " is not set " + std::string(s->Key()));
      }
    }
  }

  Rng* rng_ = nullptr;
  // What the host believes to be current. The window sees it only through the initial load or a
  // Refresh.
  Store store_;
  uint32_t seed_ = 0;
  int step_ = 0;
  // Number of frmDocManager loops now running in OnModal: 1 is the outermost, and the new-document
  // dialog does not count.
  int modal_depth_ = 0;
  int react_depth_ = 0;
  int failures_ = 0;
  int total_steps_ = 0;
  int total_events_ = 0;
  std::string last_action_;
  std::chrono::milliseconds type_clock_{};  // the user's typing, for the type-ahead pause
};

TEST_F(MonkeyTest, RandomUserAndHostKeepTheWindowConsistent) {
  constexpr uint32_t kSeeds = 1000;
  // All seeds run in one fixture object, so failures and totals add up across them, while RunSeed
  // resets the store and the step count.
  for (uint32_t seed = 1; seed <= kSeeds; ++seed) RunSeed(seed);
  EXPECT_EQ(failures_, 0);
  // The user really got through to the host, on every kind of command.
  EXPECT_EQ(total_steps_, static_cast<int>(kSeeds) * kStepsPerSeed);
  // Guards against a run that passes only because the actions hardly ever reached the host.
  EXPECT_GT(total_events_, 1000);
}

}  // namespace
}  // namespace qn::testing
