/*
 * Puts the C++ TestUser behind the binary dispatch interface and answers which headless platform
 * the module should use while such objects live. A host's call arrives through the member table,
 * whose small functions convert the arguments, call the wrapped user and turn its result into a
 * Variant. In the other direction, a modal show reported by the wrapped user becomes the Shown
 * event on the host's sinks. Constructor and destructor keep the shared list of live objects in
 * step, and the two platform queries at the end read that list.
 */
#include "component/server/TestUser.h"

#include <vector>

#include "component/TestUser.h"
#include "component/server/QN380DocumentManager.h"
#include "component/server/qn_test_user.h"
#include "platform/Error.h"
#include "platform/controls/Platform.h"
#include "platform/dispatch/Dispatch.h"

namespace qn::server {

namespace {

using binary::Args;
using binary::DispatchObject;
using binary::EventSource;
using binary::MemberTable;

constexpr uint16_t kIn = QN_PARAM_IN;
constexpr uint16_t kOptional = QN_PARAM_IN | QN_PARAM_OPTIONAL | QN_PARAM_HAS_DEFAULT;
constexpr uint16_t kGet = QN_INVOKE_GET, kMethod = QN_INVOKE_METHOD;

class TestUserObject;
// The test users alive, the latest last.
std::vector<TestUserObject*> alive;

// The platform installed process-wide when nothing is installed.
std::shared_ptr<controls::Platform> CurrentlyInstalled() {
  // Reading goes through the setter, which hands back the platform it replaces: clear it, keep the
  // result, put it straight back. Between the two calls nothing is installed, so no other code may
  // look up the current platform there.
  auto installed = controls::SetCurrentPlatform(nullptr);
  controls::SetCurrentPlatform(installed);
  return installed;
}

const MemberTable<DispatchObject>& EventTable() {
  // The code pointer is null because the event is raised on sinks and not invoked on this object.
  // The form name is declared by reference, which is why the constructor passes the address of a
  // Variant.
  static const MemberTable<DispatchObject> table(
      QN_IID___QNTESTUSER, u"__QNTestUser", QN_INTERFACE_HIDDEN | QN_INTERFACE_DISPATCH | QN_INTERFACE_SOURCE,
      {{QN_DISPID_TU_EVENT_SHOWN, u"Shown", kMethod, QN_TYPE_NONE,
        {{u"sFormName", QN_TYPE_TEXT, QN_PARAM_IN | QN_PARAM_OUT | QN_PARAM_BYREF}}, nullptr}});
  return table;
}

// The component's test user behind a dispatch face: each member is the C++
// member of the same name.
class TestUserObject : public DispatchObject {
 public:
  // Members are initialized in the order they are declared, so replaced_ is read before user_ is
  // built. With user_ declared first, an object could record its own platform as the replaced one,
  // and InstalledBeneathTestUsers would then swap that platform for itself without end.
  TestUserObject()
      : DispatchObject(Table(), TestUserLibrary()), events_(EventTable().Desc()), replaced_(CurrentlyInstalled()) {
    user_.OnShown([this](const std::string& form) {
      binary::Hold hold(this);  // the host may let go of us inside the event
      // Sinks get the address of this local, so whatever they write into it is dropped when the
      // handler returns.
      Variant name(form);
      events_.Raise(QN_DISPID_TU_EVENT_SHOWN, &name);
    });
    // A bare pointer without a reference: being listed does not prolong the object's life. Coming
    // last, it lists a fully initialized object, and an exception in an earlier step leaves no
    // dangling entry.
    alive.push_back(this);
  }
  ~TestUserObject() override {
    // The handler captures this, and user_ is destroyed only after this body has run, so the
    // handler is taken off first: a show reported in between must not call into an object that is
    // going away.
    user_.OnShown(nullptr);
    events_.Clear();
    std::erase(alive, this);
  }

  EventSource* Events() override { return &events_; }
  // Returned by value, so a caller holding the result keeps the platform even after the test user
  // is gone.
  std::shared_ptr<controls::Platform> Played() const { return user_.Platform(); }
  const std::shared_ptr<controls::Platform>& Replaced() const { return replaced_; }
  TestUser& User() { return user_; }

  static const MemberTable<TestUserObject>& Table();

 private:
  EventSource events_;
  std::shared_ptr<controls::Platform> replaced_;  // installed before us
  TestUser user_;
};

// A row's parameter list must agree with the positions its function reads from Args, since the
// functions do not check them. Rows state their own dispatch id, so ids need not ascend: Value and
// Entries, 25 and 26, stand before RecordCount, 23.
const MemberTable<TestUserObject>& TestUserObject::Table() {
  using U = TestUserObject;
  static const MemberTable<U> table(
      QN_IID__QNTESTUSER, u"_QNTestUser", QN_INTERFACE_DISPATCH,
      {{QN_DISPID_TU_FORMNAME, u"FormName", kGet, QN_TYPE_TEXT, {},
        [](U& u, Args&) { return Variant(u.User().FormName()); }},
       {QN_DISPID_TU_LOOKIN, u"LookIn", kMethod, QN_TYPE_NONE, {{u"sKey", QN_TYPE_TEXT, kIn}},
        [](U& u, Args& a) {
          u.User().LookIn(a[0].ToText());
          return Variant();
        }},
       {QN_DISPID_TU_CLICKROW, u"ClickRow", kMethod, QN_TYPE_NONE,
        {{u"sKey", QN_TYPE_TEXT, kIn},
         {u"nModifiers", QN_TYPE_I4, kOptional, nullptr, u"0"},
         {u"nButton", QN_TYPE_I4, kOptional, nullptr, u"1"}},
        [](U& u, Args& a) {
          // All three arguments are read without a test for omission, relying on the declared
          // defaults being filled in beforehand: a call with just the key "#D10#1" acts with
          // modifiers 0 and button 1, a plain left click.
          u.User().ClickRow(a[0].ToText(), a[1].ToInteger(), a[2].ToInteger());
          return Variant();
        }},
       {QN_DISPID_TU_DOUBLECLICKROW, u"DoubleClickRow", kMethod, QN_TYPE_NONE, {{u"sKey", QN_TYPE_TEXT, kIn}},
        [](U& u, Args& a) {
          u.User().DoubleClickRow(a[0].ToText());
          return Variant();
        }},
       {QN_DISPID_TU_CLICKEMPTY, u"ClickEmpty", kMethod, QN_TYPE_NONE,
        {{u"nButton", QN_TYPE_I4, kOptional, nullptr, u"1"}},
        [](U& u, Args& a) {
          u.User().ClickEmpty(a[0].ToInteger());
          return Variant();
        }},
       {QN_DISPID_TU_CLICK, u"Click", kMethod, QN_TYPE_NONE, {{u"sName", QN_TYPE_TEXT, kIn}},
        [](U& u, Args& a) {
          u.User().Click(a[0].ToText());
          return Variant();
        }},
       {QN_DISPID_TU_TOOL, u"Tool", kMethod, QN_TYPE_NONE, {{u"sKey", QN_TYPE_TEXT, kIn}},
        [](U& u, Args& a) {
          u.User().Tool(a[0].ToText());
          return Variant();
        }},
       {QN_DISPID_TU_NEXTMENUCHOICE, u"NextMenuChoice", kMethod, QN_TYPE_NONE, {{u"sEntry", QN_TYPE_TEXT, kIn}},
        [](U& u, Args& a) {
          u.User().NextMenuChoice(a[0].ToText());
          return Variant();
        }},
       {QN_DISPID_TU_NEXTANSWER, u"NextAnswer", kMethod, QN_TYPE_NONE, {{u"nAnswer", QN_TYPE_I4, kIn}},
        [](U& u, Args& a) {
          u.User().NextAnswer(a[0].ToInteger());
          return Variant();
        }},
       {QN_DISPID_TU_STARTRENAME, u"StartRename", kMethod, QN_TYPE_NONE, {{u"sKey", QN_TYPE_TEXT, kIn}},
        [](U& u, Args& a) {
          u.User().StartRename(a[0].ToText());
          return Variant();
        }},
       {QN_DISPID_TU_ENDRENAME, u"EndRename", kMethod, QN_TYPE_NONE, {{u"sText", QN_TYPE_TEXT, kIn}},
        [](U& u, Args& a) {
          u.User().EndRename(a[0].ToText());
          return Variant();
        }},
       {QN_DISPID_TU_CANCELRENAME, u"CancelRename", kMethod, QN_TYPE_NONE, {},
        [](U& u, Args&) {
          u.User().CancelRename();
          return Variant();
        }},
       {QN_DISPID_TU_TYPE, u"Type", kMethod, QN_TYPE_NONE,
        {{u"sName", QN_TYPE_TEXT, kIn}, {u"sText", QN_TYPE_TEXT, kIn}},
        [](U& u, Args& a) {
          u.User().Type(a[0].ToText(), a[1].ToText());
          return Variant();
        }},
       {QN_DISPID_TU_CHOOSE, u"Choose", kMethod, QN_TYPE_NONE,
        {{u"sName", QN_TYPE_TEXT, kIn}, {u"sEntry", QN_TYPE_TEXT, kIn}},
        [](U& u, Args& a) {
          u.User().Choose(a[0].ToText(), a[1].ToText());
          return Variant();
        }},
       {QN_DISPID_TU_KEY, u"Key", kMethod, QN_TYPE_NONE, {{u"sKey", QN_TYPE_TEXT, kIn}},
        [](U& u, Args& a) {
          u.User().Key(a[0].ToText());
          return Variant();
        }},
       {QN_DISPID_TU_ROWCOUNT, u"RowCount", kGet, QN_TYPE_I4, {},
        [](U& u, Args&) { return Variant(u.User().RowCount()); }},
       {QN_DISPID_TU_ROWKEY, u"RowKey", kGet, QN_TYPE_TEXT, {{u"nIndex", QN_TYPE_I4, kIn}},
        [](U& u, Args& a) { return Variant(u.User().RowKey(a[0].ToInteger())); }},
       {QN_DISPID_TU_ROWTEXT, u"RowText", kGet, QN_TYPE_TEXT, {{u"nIndex", QN_TYPE_I4, kIn}},
        [](U& u, Args& a) { return Variant(u.User().RowText(a[0].ToInteger())); }},
       {QN_DISPID_TU_ROWSELECTED, u"RowSelected", kGet, QN_TYPE_BOOL, {{u"nIndex", QN_TYPE_I4, kIn}},
        [](U& u, Args& a) { return Variant(u.User().RowSelected(a[0].ToInteger())); }},
       {QN_DISPID_TU_LEVEL, u"Level", kGet, QN_TYPE_TEXT, {},
        [](U& u, Args&) { return Variant(u.User().Level()); }},
       {QN_DISPID_TU_COMMANDS, u"Commands", kGet, QN_TYPE_TEXT, {},
        [](U& u, Args&) { return Variant(u.User().Commands()); }},
       {QN_DISPID_TU_ENABLED, u"Enabled", kGet, QN_TYPE_BOOL, {{u"sName", QN_TYPE_TEXT, kIn}},
        [](U& u, Args& a) { return Variant(u.User().Enabled(a[0].ToText())); }},
       {QN_DISPID_TU_VALUE, u"Value", kGet, QN_TYPE_TEXT, {{u"sName", QN_TYPE_TEXT, kIn}},
        [](U& u, Args& a) { return Variant(u.User().Value(a[0].ToText())); }},
       {QN_DISPID_TU_ENTRIES, u"Entries", kGet, QN_TYPE_TEXT, {{u"sName", QN_TYPE_TEXT, kIn}},
        [](U& u, Args& a) { return Variant(u.User().Entries(a[0].ToText())); }},
       {QN_DISPID_TU_RECORDCOUNT, u"RecordCount", kGet, QN_TYPE_I4, {},
        [](U& u, Args&) { return Variant(u.User().RecordCount()); }},
       {QN_DISPID_TU_RECORD, u"Record", kGet, QN_TYPE_TEXT, {{u"nIndex", QN_TYPE_I4, kIn}},
        [](U& u, Args& a) { return Variant(u.User().Record(a[0].ToInteger())); }}});
  return table;
}

}  // namespace

qn_dispatch* NewTestUser() { return (new TestUserObject())->AsDispatch(); }

std::shared_ptr<controls::Platform> TestUserPlatform() {
  // With A and then B alive, the answer is B's platform; once B is gone, A is last again.
  // Releasing A first leaves B in place. The empty test is needed because back() on an empty
  // vector is undefined.
  return alive.empty() ? nullptr : alive.back()->Played();
}

std::shared_ptr<controls::Platform> InstalledBeneathTestUsers() {
  std::shared_ptr<controls::Platform> installed = CurrentlyInstalled();
  // Steps down one test user per pass. If P was installed, then A was created over P and B over A,
  // installed goes from B's platform to A's to P; P belongs to no listed user, so the next pass
  // finds nothing and the loop ends. A null platform ends it too.
  for (bool found = true; installed && found;) {
    found = false;
    for (const TestUserObject* user : alive)
      if (installed == user->Played()) {
        // The platform being looked for has changed, so the scan restarts: users are listed oldest
        // first, and the next match may stand earlier in the list.
        installed = user->Replaced();
        found = true;
        break;
      }
  }
  return installed;
}

const qn_library_desc& TestUserLibrary() {
  struct Tables {
    // Initializers run in declaration order, so this array must stay ahead of user_class, which
    // reads both its entries.
    const qn_interface_desc* interfaces[2] = {&TestUserObject::Table().Desc(), &EventTable().Desc()};
    qn_class_desc user_class{QN_CLSID_QNTESTUSER, binary::Name(u"QNTestUser"), QN_CLASS_CREATABLE, interfaces[0],
                             interfaces[1]};
    const qn_class_desc* classes[1] = {&user_class};
    // The 2 and the 1 before the arrays are their lengths and must change with them.
    qn_library_desc library{QN_LIBID_QNTESTUSER,
                            binary::Name(u"QN380DocManagerTesting"),
                            binary::Name(u"The test user of the document manager"),
                            1,
                            0,
                            1033,
                            2,
                            interfaces,
                            1,
                            classes};
  };
  // The structure holds pointers into itself, so it is built once in static storage; the library
  // of a copy would still point at the arrays of the first.
  static const Tables tables;
  return tables.library;
}

}  // namespace qn::server
