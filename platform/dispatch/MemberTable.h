// One table per interface: every member written once, with its dispatch id,
// name, kind, result, parameters and the code that runs it. The interface's
// type information (the qn_interface_desc that type info, the type library
// and docmanager-typelib show), the lookup of ids by name and the dispatch of
// a call all read that one table, so they cannot disagree.
//
//   static const binary::MemberTable<MyObject> table(
//       kMyGuid, u"_MyObject", QN_INTERFACE_DISPATCH,
//       {{kIdCount, u"Count", QN_INVOKE_GET, QN_TYPE_I4, {},
//         [](MyObject& self, binary::Args&) { return Variant(self.Count()); }},
//        {kIdName, u"Name", QN_INVOKE_PUT, QN_TYPE_NONE, {{u"sName", QN_TYPE_TEXT, QN_PARAM_IN}},
//         [](MyObject& self, binary::Args& a) { self.SetName(a[0].ToText()); return Variant(); }}});
//
// A handler runs only after DispatchObject::Invoke has matched the member
// and checked every argument against its parameter: args holds exactly one
// converted value per parameter (a missing optional one empty or its
// default), so args[i] is always there. What a handler leaves in a
// by-reference parameter is written back to the caller.
//
// The constructor refuses (qn::Error 5, naming the interface and member) a
// table that could not be dispatched: two members with one id and kind, a
// get and a put of one id under different names, a put without its value, a
// default without QN_PARAM_HAS_DEFAULT, a required parameter after an
// optional one, or a member without code on an interface that is not an
// event source (whose members are raised, never called).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/Variant.h"
#include "platform/dispatch/qn_binary.h"

namespace qn::binary {

using Args = std::vector<Variant>;
class DispatchObject;

struct ParamDef {
  const char16_t* name;
  uint16_t type;
  uint16_t flags;
  const char16_t* type_name = nullptr;     // QN_TYPE_INTERFACE only
  const char16_t* default_text = nullptr;  // QN_PARAM_HAS_DEFAULT only
};

// The part of a table that does not depend on the object's class.
class InterfaceTable {
 public:
  InterfaceTable(const InterfaceTable&) = delete;
  InterfaceTable& operator=(const InterfaceTable&) = delete;
  virtual ~InterfaceTable() = default;

  const qn_interface_desc& Desc() const { return desc_; }
  // The member a call of kind asks for: a method or a get when asked for
  // either (the method first), a put for a put or putref; nullptr if none.
  const qn_member_desc* Find(int32_t id, uint16_t kind) const;
  // Names compare without regard to ASCII letter case.
  qn_result IdOfName(const uint16_t* name, uint32_t length, int32_t* id) const;
  // Runs member (one of Desc().members) for self, an object of the table's
  // class.
  virtual Variant Run(const qn_member_desc& member, DispatchObject& self, Args& args) const = 0;

 protected:
  struct Row {
    int32_t id;
    const char16_t* name;
    uint16_t invoke;
    uint16_t result;
    std::initializer_list<ParamDef> params;
    uint16_t flags;
    const char16_t* result_type_name;
    bool has_handler;
  };
  InterfaceTable(const qn_guid& guid, const char16_t* name, uint16_t flags, const std::vector<Row>& rows);
  size_t IndexOf(const qn_member_desc& member) const { return static_cast<size_t>(&member - members_.data()); }

 private:
  struct Slot {
    int32_t id;
    const qn_member_desc* method;
    const qn_member_desc* get;
    const qn_member_desc* put;
  };
  std::vector<std::unique_ptr<qn_param_desc[]>> params_;
  std::vector<qn_member_desc> members_;
  std::vector<Slot> slots_;  // by id
  qn_interface_desc desc_;
};

template <class Object>
class MemberTable final : public InterfaceTable {
 public:
  using Handler = Variant (*)(Object& self, Args& args);
  struct Member {
    int32_t id;
    const char16_t* name;
    uint16_t invoke;  // one QN_INVOKE_*
    uint16_t result;  // a QN_TYPE_*
    std::initializer_list<ParamDef> params;
    Handler handler;  // nullptr only for an event
    uint16_t flags = 0;
    const char16_t* result_type_name = nullptr;
  };

  MemberTable(const qn_guid& guid, const char16_t* name, uint16_t flags, std::initializer_list<Member> members)
      : InterfaceTable(guid, name, flags, RowsOf(members)) {
    for (const Member& m : members) handlers_.push_back(m.handler);
  }
  // For a table made at run time (the parameter lists must outlive it).
  MemberTable(const qn_guid& guid, const char16_t* name, uint16_t flags, const std::vector<Member>& members)
      : InterfaceTable(guid, name, flags, RowsOf(members)) {
    for (const Member& m : members) handlers_.push_back(m.handler);
  }

  Variant Run(const qn_member_desc& member, DispatchObject& self, Args& args) const override {
    return handlers_[IndexOf(member)](static_cast<Object&>(self), args);
  }

 private:
  template <class Members>
  static std::vector<Row> RowsOf(const Members& members) {
    std::vector<Row> rows;
    rows.reserve(members.size());
    for (const Member& m : members)
      rows.push_back(Row{m.id, m.name, m.invoke, m.result, m.params, m.flags, m.result_type_name, m.handler != nullptr});
    return rows;
  }
  std::vector<Handler> handlers_;
};

}  // namespace qn::binary
