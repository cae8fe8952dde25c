#include "component/server/ServerObjects.h"

#include "component/server/QN380DocumentManager.h"
#include "component/server/TypeLibrary.h"
#include "platform/Error.h"
#include "platform/xml.h"

namespace qn::server {

namespace {

using binary::DispatchObject;
using binary::EventSource;

class DocManagerObject : public DispatchObject {
 public:
  explicit DocManagerObject(std::shared_ptr<controls::Platform> platform)
      : DispatchObject(DocManagerInterface(), server::Library()),
        events_(DocManagerEvents()),
        relay_(std::make_shared<Relay>(events_)),
        manager_(std::make_unique<QNDocManager>(std::move(platform))) {
    manager_->AddEventSink(relay_);
  }
  ~DocManagerObject() override {
    // The component goes first: nothing it does on its way out reaches a sink.
    manager_->RemoveEventSink(relay_);
    manager_.reset();
    events_.Clear();
  }

  EventSource* Events() override { return &events_; }
  QNDocManager& Manager() { return *manager_; }

  Variant Call(const qn_member_desc& member, std::vector<Variant>& args) override {
    QNDocManager& m = *manager_;
    const bool put = member.invoke != QN_INVOKE_GET && member.invoke != QN_INVOKE_METHOD;
    switch (member.id) {
      case QN_DISPID_CURRENTFILTER: return Variant(m.CurrentFilter());
      case QN_DISPID_DOCNAMEFILTER: return Variant(m.DocNameFilter());
      case QN_DISPID_DOCSTATUSFILTER: return Variant(m.DocStatusFilter());
      case QN_DISPID_CURRENTSELECTIONXML:
        if (put) {
          m.CurrentSelectionXML(args[0]);
          return Variant();
        }
        return m.CurrentSelectionXML();
      case QN_DISPID_ALLOWALLDOCUMENTSTATII: m.AllowAllDocumentStatii(args[0].ToBoolean()); return Variant();
      case QN_DISPID_DRAWINGTEMPLATES: {
        xml::DocumentPtr doc = args[0].ObjectAs<xml::Document>();
        m.DrawingTemplates(doc);
        args[0] = doc ? Variant(doc) : Variant::Nothing();
        return Variant();
      }
      case QN_DISPID_DISPLAY: {
        bool b = args[0].ToBoolean();
        m.Display(b);
        args[0] = Variant(b);
        return Variant();
      }
      case QN_DISPID_NAME: {
        std::string s = args[0].ToText();
        m.Name(s);
        args[0] = Variant(s);
        return Variant();
      }
      case QN_DISPID_WORKSPACE: {
        ObjectPtr o = args[0].AsObject();
        m.WorkSpace(o);
        return Variant();
      }
      case QN_DISPID_LOADWORKGROUP: m.LoadWorkgroup(args[0]); return Variant();
      case QN_DISPID_REFRESH: {
        xml::DocumentPtr doc = args[0].ObjectAs<xml::Document>();
        m.Refresh(doc);
        return Variant();
      }
      case QN_DISPID_UNLOADFORM: m.UnloadForm(); return Variant();
      case QN_DISPID_ALLOWCREATE:
        if (put) {
          bool b = args[0].ToBoolean();
          m.AllowCreate(b);
          args[0] = Variant(b);
          return Variant();
        }
        return Variant(m.AllowCreate());
      default: throw errors::InvalidArgument();
    }
  }

 private:
  // Relays the component's events to the connected sinks, by dispatch id.
  class Relay : public QNDocManagerEvents {
   public:
    explicit Relay(EventSource& events) : events_(events) {}
    void OnEvent(DocManagerEvent id, Variant* argument) override {
      events_.Raise(static_cast<int32_t>(id), argument);
    }

   private:
    EventSource& events_;
  };

  EventSource events_;
  std::shared_ptr<Relay> relay_;
  std::unique_ptr<QNDocManager> manager_;
};

class DocTypeObject : public DispatchObject {
 public:
  explicit DocTypeObject(std::shared_ptr<QNDocType> type)
      : DispatchObject(DocTypeInterface(), server::Library()), type_(std::move(type)) {}
  ObjectPtr Native() const override { return type_; }

  Variant Call(const qn_member_desc& member, std::vector<Variant>& args) override {
    const bool put = member.invoke == QN_INVOKE_PUT;
    switch (member.id) {
      case QN_DISPID_DOCTYPE_DESCRIPTION:
        if (put) type_->SetDescription(args[0].ToText());
        return put ? Variant() : Variant(type_->Description());
      case QN_DISPID_DOCTYPE_DOCEXTENSION:
        if (put) type_->SetDocExtension(args[0].ToText());
        return put ? Variant() : Variant(type_->DocExtension());
      case QN_DISPID_DOCTYPE_TYPEID:
        if (put) type_->SetTypeId(args[0].ToText());
        return put ? Variant() : Variant(type_->TypeId());
      default: throw errors::InvalidArgument();
    }
  }

 private:
  std::shared_ptr<QNDocType> type_;
};

// A type as a value that crosses the boundary as its dispatch face.
Variant TypeValue(const QNDocTypePtr& type) {
  if (!type) return Variant::Nothing();
  return Variant(std::make_shared<binary::DispatchRef>(NewDocType(type)));
}

class DocTypesObject : public DispatchObject {
 public:
  explicit DocTypesObject(std::shared_ptr<QNDocTypes> types)
      : DispatchObject(DocTypesInterface(), server::Library()), types_(std::move(types)) {}
  ObjectPtr Native() const override { return types_; }

  Variant Call(const qn_member_desc& member, std::vector<Variant>& args) override {
    switch (member.id) {
      case QN_DISPID_DOCTYPES_ADD: return TypeValue(types_->Add(args[0].ToText()));
      case QN_DISPID_DOCTYPES_ITEM: return TypeValue(types_->Item(args[0]));
      case QN_DISPID_DOCTYPES_COUNT: return Variant(types_->Count());
      case QN_DISPID_DOCTYPES_REMOVE: types_->Remove(args[0]); return Variant();
      case QN_DISPID_NEW_ENUM: {
        std::vector<Variant> values;
        for (const auto& type : types_->NewEnum()) values.push_back(TypeValue(type));
        qn_enum_values* e = binary::NewEnumerator(std::move(values));
        // The enumerator travels as an object; its own query gives the
        // enumerator interface.
        return Variant(std::make_shared<binary::DispatchRef>(binary::AsUnknown(e)));
      }
      default: throw errors::InvalidArgument();
    }
  }

 private:
  std::shared_ptr<QNDocTypes> types_;
};

}  // namespace

qn_dispatch* NewDocManager(std::shared_ptr<controls::Platform> platform) {
  return (new DocManagerObject(std::move(platform)))->AsDispatch();
}
qn_dispatch* NewDocTypes(std::shared_ptr<QNDocTypes> types) {
  return (new DocTypesObject(std::move(types)))->AsDispatch();
}
qn_dispatch* NewDocType(std::shared_ptr<QNDocType> type) {
  return (new DocTypeObject(std::move(type)))->AsDispatch();
}

QNDocManager* DocManagerOf(qn_dispatch* object) {
  auto* own = dynamic_cast<DocManagerObject*>(binary::OwnObject(object));
  return own ? &own->Manager() : nullptr;
}

}  // namespace qn::server
