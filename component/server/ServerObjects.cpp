/*
 * Puts dispatch faces on the C++ document manager and its document types, so that a host can reach
 * them by member id or name. Each face class holds a native object and a static member table; a
 * table row describes one member and ends in a lambda that converts the arguments, calls the
 * native object and wraps the result in a Variant. Events go the other way: the manager calls a
 * relay, which raises them on the event source that hosts connect to. A live test user changes
 * where the manager's window runs, which is decided at creation and again at Display. The
 * functions at the end create the faces, give out their interface descriptions and lead from a
 * face back to the manager.
 */
#include "component/server/ServerObjects.h"

#include "browser/frmDocManager.h"
#include "component/server/QN380DocumentManager.h"
#include "component/server/TestUser.h"
#include "component/server/TypeLibrary.h"
#include "platform/Error.h"
#include "platform/xml.h"

namespace qn::server {

namespace {

using binary::Args;
using binary::DispatchObject;
using binary::EventSource;
using binary::MemberTable;

constexpr uint16_t kIn = QN_PARAM_IN;
constexpr uint16_t kInOut = QN_PARAM_IN | QN_PARAM_OUT | QN_PARAM_BYREF;
constexpr uint16_t kGet = QN_INVOKE_GET, kPut = QN_INVOKE_PUT, kMethod = QN_INVOKE_METHOD;
constexpr uint16_t kHiddenDispatch = QN_INTERFACE_HIDDEN | QN_INTERFACE_DISPATCH;

class DocManagerObject : public DispatchObject {
 public:
  // The initializers depend on the order in which the members are declared: the relay needs
  // events_, and own_platform_ asks the finished manager for its platform. That platform is noted
  // here, before the body may switch to a test user's, so that Display can return to it.
  explicit DocManagerObject(std::shared_ptr<controls::Platform> platform)
      : DispatchObject(Table(), server::Library()),
        events_(DocManagerEvents()),
        relay_(std::make_shared<Relay>(events_)),
        manager_(std::make_unique<QNDocManager>(std::move(platform))),
        own_platform_(manager_->Platform()) {
    manager_->AddEventSink(relay_);
    // A test user alive now plays what the manager shows, but only while it
    // lives: the window goes back to its own platform at the next Display.
    if (auto tested = TestUserPlatform()) manager_->UsePlatform(tested);
  }
  // The order matters: the sink is taken off, the manager is destroyed, and only then is the event
  // source cleared. Left to the members' own destruction, the manager would still go before
  // events_, but with the relay attached, so events raised while closing could reach the host.
  ~DocManagerObject() override {
    // The component goes first: nothing it does on its way out reaches a sink.
    manager_->RemoveEventSink(relay_);
    manager_.reset();
    events_.Clear();
  }

  EventSource* Events() override { return &events_; }
  QNDocManager& Manager() { return *manager_; }

  // _QNDocManager. By-reference parameters get back what the component left.
  static const MemberTable<DocManagerObject>& Table() {
    using M = DocManagerObject;
    // Built once, on first use, and shared by all instances, which is why the lambdas capture
    // nothing and take the object as their first parameter. A property that can be read and
    // written has two rows with the same id, one for kGet and one for kPut; a property with a
    // single row works in that direction only.
    static const MemberTable<M> table(
        QN_IID__QNDOCMANAGER, u"_QNDocManager", kHiddenDispatch,
        {{QN_DISPID_CURRENTFILTER, u"CurrentFilter", kGet, QN_TYPE_TEXT, {},
          [](M& o, Args&) { return Variant(o.Manager().CurrentFilter()); }},
         {QN_DISPID_DOCNAMEFILTER, u"DocNameFilter", kGet, QN_TYPE_TEXT, {},
          [](M& o, Args&) { return Variant(o.Manager().DocNameFilter()); }},
         {QN_DISPID_DOCSTATUSFILTER, u"DocStatusFilter", kGet, QN_TYPE_TEXT, {},
          [](M& o, Args&) { return Variant(o.Manager().DocStatusFilter()); }},
         {QN_DISPID_CURRENTSELECTIONXML, u"CurrentSelectionXML", kGet, QN_TYPE_VALUE, {},
          [](M& o, Args&) { return o.Manager().CurrentSelectionXML(); }},
         {QN_DISPID_CURRENTSELECTIONXML, u"CurrentSelectionXML", kPut, QN_TYPE_NONE, {{u"vXML", QN_TYPE_VALUE, kIn}},
          [](M& o, Args& a) {
            o.Manager().CurrentSelectionXML(a[0]);
            return Variant();
          }},
         {QN_DISPID_ALLOWALLDOCUMENTSTATII, u"AllowAllDocumentStatii", kPut, QN_TYPE_NONE,
          {{u"bAllowAll", QN_TYPE_BOOL, kIn}},
          [](M& o, Args& a) {
            o.Manager().AllowAllDocumentStatii(a[0].ToBoolean());
            return Variant();
          }},
         {QN_DISPID_DRAWINGTEMPLATES, u"DrawingTemplates", kMethod, QN_TYPE_NONE,
          {{u"oTemplates", QN_TYPE_INTERFACE, kInOut, u"QNXmlDocument"}},
          [](M& o, Args& a) {
            // The document is held in a local that the component may replace, and whatever is left
            // there goes back to the host. A null document goes back as Nothing, not as a Variant
            // around a null pointer.
            xml::DocumentPtr doc = a[0].ObjectAs<xml::Document>();
            o.Manager().DrawingTemplates(doc);
            a[0] = doc ? Variant(doc) : Variant::Nothing();
            return Variant();
          }},
         {QN_DISPID_DISPLAY, u"Display", kMethod, QN_TYPE_NONE,
          {{u"bNewDoc", QN_TYPE_BOOL, kInOut | QN_PARAM_OPTIONAL | QN_PARAM_HAS_DEFAULT, nullptr, u"False"}},
          [](M& o, Args& a) {
            // A test user alive now plays the user of this display; without
            // one the window is back where it was created to run.
            auto tested = TestUserPlatform();
            // The platform is changed only while there is no window or it is not shown, so a
            // Display of a visible window leaves it where it runs. A test user created while the
            // window is open therefore takes over at the first Display after it has closed.
            // Window() is tested first because it may be null.
            if (!o.Manager().Window() || !o.Manager().Window()->IsShown())
              o.Manager().UsePlatform(tested ? tested : o.own_platform_);
            bool b = a[0].ToBoolean();
            o.Manager().Display(b);
            a[0] = Variant(b);
            return Variant();
          }},
         {QN_DISPID_NAME, u"Name", kPut, QN_TYPE_NONE, {{u"sName", QN_TYPE_TEXT, kInOut}},
          [](M& o, Args& a) {
            std::string name = a[0].ToText();
            o.Manager().Name(name);
            a[0] = Variant(name);
            return Variant();
          }},
         {QN_DISPID_WORKSPACE, u"WorkSpace", kPut, QN_TYPE_NONE, {{u"oWorkSpace", QN_TYPE_OBJECT, kInOut}},
          [](M& o, Args& a) {
            // The parameter is declared by reference, but nothing is written back: the host's
            // variable keeps the object it passed. Refresh treats its document the same way,
            // unlike DrawingTemplates.
            ObjectPtr workspace = a[0].AsObject();
            o.Manager().WorkSpace(workspace);
            return Variant();
          }},
         {QN_DISPID_LOADWORKGROUP, u"LoadWorkgroup", kMethod, QN_TYPE_NONE,
          {{u"vWorkgroupXML", QN_TYPE_VALUE, kInOut}},
          [](M& o, Args& a) {
            // The argument slot itself is handed over, so there is no local to copy back
            // afterwards.
            o.Manager().LoadWorkgroup(a[0]);
            return Variant();
          }},
         {QN_DISPID_REFRESH, u"Refresh", kMethod, QN_TYPE_NONE,
          {{u"objXML", QN_TYPE_INTERFACE, kInOut, u"QNXmlDocument"}},
          [](M& o, Args& a) {
            xml::DocumentPtr doc = a[0].ObjectAs<xml::Document>();
            o.Manager().Refresh(doc);
            return Variant();
          }},
         {QN_DISPID_UNLOADFORM, u"UnloadForm", kMethod, QN_TYPE_NONE, {},
          [](M& o, Args&) {
            o.Manager().UnloadForm();
            return Variant();
          }},
         {QN_DISPID_ALLOWCREATE, u"AllowCreate", kGet, QN_TYPE_BOOL, {},
          [](M& o, Args&) { return Variant(o.Manager().AllowCreate()); }},
         {QN_DISPID_ALLOWCREATE, u"AllowCreate", kPut, QN_TYPE_NONE, {{u"bAllow", QN_TYPE_BOOL, kInOut}},
          [](M& o, Args& a) {
            bool b = a[0].ToBoolean();
            o.Manager().AllowCreate(b);
            a[0] = Variant(b);
            return Variant();
          }}});
    return table;
  }

 private:
  // Relays the component's events to the connected sinks, by dispatch id.
  class Relay : public QNDocManagerEvents {
   public:
    explicit Relay(EventSource& events) : events_(events) {}
    // The enum value is used as the dispatch id without translation, so DocManagerEvent must keep
    // the numbers of the QN_DISPID_EVENT_ constants, for example 7 for OpenDocument and 14 for
    // Cancel.
    void OnEvent(DocManagerEvent id, Variant* argument) override {
      events_.Raise(static_cast<int32_t>(id), argument);
    }

   private:
    // Not owned. The manager is given shared ownership of the relay, so the relay must be removed
    // from it before the event source goes, as the destructor does.
    EventSource& events_;
  };

  EventSource events_;
  std::shared_ptr<Relay> relay_;
  std::unique_ptr<QNDocManager> manager_;
  std::shared_ptr<controls::Platform> own_platform_;  // the one it was created with
};

// Holds no state of its own beyond the shared pointer: a change made through one face is seen
// through every other face over the same type, and the type lives at least as long as the face.
class DocTypeObject : public DispatchObject {
 public:
  explicit DocTypeObject(std::shared_ptr<QNDocType> type)
      : DispatchObject(Table(), server::Library()), type_(std::move(type)) {}
  ObjectPtr Native() const override { return type_; }
  QNDocType& Type() { return *type_; }

  static const MemberTable<DocTypeObject>& Table() {
    using T = DocTypeObject;
    static const MemberTable<T> table(
        QN_IID__QNDOCTYPE, u"_QNDocType", kHiddenDispatch,
        {{QN_DISPID_DOCTYPE_DESCRIPTION, u"Description", kGet, QN_TYPE_TEXT, {},
          [](T& o, Args&) { return Variant(o.Type().Description()); }},
         {QN_DISPID_DOCTYPE_DESCRIPTION, u"Description", kPut, QN_TYPE_NONE, {{u"sDescription", QN_TYPE_TEXT, kIn}},
          [](T& o, Args& a) {
            o.Type().SetDescription(a[0].ToText());
            return Variant();
          }},
         {QN_DISPID_DOCTYPE_DOCEXTENSION, u"DocExtension", kGet, QN_TYPE_TEXT, {},
          [](T& o, Args&) { return Variant(o.Type().DocExtension()); }},
         {QN_DISPID_DOCTYPE_DOCEXTENSION, u"DocExtension", kPut, QN_TYPE_NONE, {{u"sDocExtension", QN_TYPE_TEXT, kIn}},
          [](T& o, Args& a) {
            o.Type().SetDocExtension(a[0].ToText());
            return Variant();
          }},
         {QN_DISPID_DOCTYPE_TYPEID, u"TypeId", kGet, QN_TYPE_TEXT, {},
          [](T& o, Args&) { return Variant(o.Type().TypeId()); }},
         {QN_DISPID_DOCTYPE_TYPEID, u"TypeId", kPut, QN_TYPE_NONE, {{u"sTypeId", QN_TYPE_TEXT, kIn}},
          [](T& o, Args& a) {
            o.Type().SetTypeId(a[0].ToText());
            return Variant();
          }}});
    return table;
  }

 private:
  std::shared_ptr<QNDocType> type_;
};

// A type as a value that crosses the boundary as its dispatch face.
Variant TypeValue(const QNDocTypePtr& type) {
  // A missing type becomes Nothing. Otherwise each call makes a new face, so asking twice for the
  // same item gives two dispatch objects over one QNDocType, and a host can't tell by comparing
  // the objects that the type is the same.
  if (!type) return Variant::Nothing();
  return Variant(std::make_shared<binary::DispatchRef>(NewDocType(type)));
}

class DocTypesObject : public DispatchObject {
 public:
  explicit DocTypesObject(std::shared_ptr<QNDocTypes> types)
      : DispatchObject(Table(), server::Library()), types_(std::move(types)) {}
  ObjectPtr Native() const override { return types_; }
  QNDocTypes& Types() { return *types_; }

  static const MemberTable<DocTypesObject>& Table() {
    using T = DocTypesObject;
    // Add turns its key into text, while Item and Remove pass the Variant on unconverted, so that
    // the collection itself can tell a position from a key.
    static const MemberTable<T> table(
        QN_IID__QNDOCTYPES, u"_QNDocTypes", kHiddenDispatch,
        {{QN_DISPID_DOCTYPES_ADD, u"Add", kMethod, QN_TYPE_INTERFACE, {{u"sKey", QN_TYPE_TEXT, kInOut | QN_PARAM_OPTIONAL}},
          [](T& o, Args& a) { return TypeValue(o.Types().Add(a[0].ToText())); }, 0, u"QNDocType"},
         {QN_DISPID_DOCTYPES_ITEM, u"Item", kGet, QN_TYPE_INTERFACE, {{u"vntIndexKey", QN_TYPE_VALUE, kInOut}},
          [](T& o, Args& a) { return TypeValue(o.Types().Item(a[0])); }, 0, u"QNDocType"},
         {QN_DISPID_DOCTYPES_COUNT, u"Count", kGet, QN_TYPE_I4, {},
          [](T& o, Args&) { return Variant(o.Types().Count()); }},
         {QN_DISPID_DOCTYPES_REMOVE, u"Remove", kMethod, QN_TYPE_NONE, {{u"vntIndexKey", QN_TYPE_VALUE, kInOut}},
          [](T& o, Args& a) {
            o.Types().Remove(a[0]);
            return Variant();
          }},
         {QN_DISPID_NEW_ENUM, u"NewEnum", kGet, QN_TYPE_ENUMERATOR, {},
          [](T& o, Args&) {
            // The faces are all made now and moved into the enumerator. It walks this list of its
            // own, so types added or removed during the host's loop don't change what the loop
            // visits.
            std::vector<Variant> values;
            for (const auto& type : o.Types().NewEnum()) values.push_back(TypeValue(type));
            qn_enum_values* e = binary::NewEnumerator(std::move(values));
            // The enumerator travels as an object; its own query gives the
            // enumerator interface.
            return Variant(std::make_shared<binary::DispatchRef>(binary::AsUnknown(e)));
          },
          QN_MEMBER_HIDDEN}});
    return table;
  }

 private:
  std::shared_ptr<QNDocTypes> types_;
};

}  // namespace

// Reading a description needs no instance, only the class's static table, which is built on the
// first call. The references stay valid until the module's statics are destroyed.
const qn_interface_desc& DocManagerInterface() { return DocManagerObject::Table().Desc(); }
const qn_interface_desc& DocTypesInterface() { return DocTypesObject::Table().Desc(); }
const qn_interface_desc& DocTypeInterface() { return DocTypeObject::Table().Desc(); }

// The raw new is deliberate: the object lives by its reference count, and the caller owns the one
// reference returned. A null platform is passed through to the manager.
qn_dispatch* NewDocManager(std::shared_ptr<controls::Platform> platform) {
  return (new DocManagerObject(std::move(platform)))->AsDispatch();
}
qn_dispatch* NewDocTypes(std::shared_ptr<QNDocTypes> types) {
  return (new DocTypesObject(std::move(types)))->AsDispatch();
}
qn_dispatch* NewDocType(std::shared_ptr<QNDocType> type) {
  return (new DocTypeObject(std::move(type)))->AsDispatch();
}

// The cast gives null both when OwnObject finds nothing and when the object is another face of
// this module, such as a QNDocTypes. The pointer is borrowed and is valid only while the dispatch
// object lives.
QNDocManager* DocManagerOf(qn_dispatch* object) {
  auto* own = dynamic_cast<DocManagerObject*>(binary::OwnObject(object));
  return own ? &own->Manager() : nullptr;
}

}  // namespace qn::server
