/*
 * Checks an interface's rows and builds from them the descriptors and the id index used for
 * dispatch. The constructor fills members_, points desc_ at it, then fills and sorts slots_.
 * Nothing changes these afterwards, so Find and IdOfName only read.
 */
#include "platform/dispatch/MemberTable.h"

#include <algorithm>

#include "platform/Error.h"
#include "platform/dispatch/Binary.h"
#include "platform/dispatch/Dispatch.h"

namespace qn::binary {

namespace {

qn_name NameOrNone(const char16_t* text) { return text ? Name(text) : kNoName; }

[[noreturn]] void Malformed(const char16_t* iface, const char16_t* member, const char* what) {
  throw Error(5, ToUtf8(Name(iface)) + "." + ToUtf8(NameOrNone(member)) + ": " + what, "MemberTable");
}

}  // namespace

InterfaceTable::InterfaceTable(const qn_guid& guid, const char16_t* name, uint16_t flags, const std::vector<Row>& rows) {
  const bool source = flags & QN_INTERFACE_SOURCE;
  members_.reserve(rows.size());
  for (const Row& row : rows) {
    for (const qn_member_desc& before : members_) {
      if (before.id != row.id) continue;
      if (before.invoke == row.invoke) Malformed(name, row.name, "two members with one id and kind");
      if (!SameName(before.name, NameOrNone(row.name).units, NameOrNone(row.name).length))
        Malformed(name, row.name, "one id under two names");
    }
    if (!source && !row.has_handler) Malformed(name, row.name, "a member without code");
    if (row.invoke == QN_INVOKE_PUT && row.params.size() == 0) Malformed(name, row.name, "a put without its value");
    // A separate heap array per member keeps its address when params_ grows, so the pointer stored
    // in the descriptor below stays valid after the move.
    auto params = std::make_unique<qn_param_desc[]>(row.params.size());
    bool optional = false;
    size_t i = 0;
    for (const ParamDef& p : row.params) {
      if (p.default_text && !(p.flags & QN_PARAM_HAS_DEFAULT)) Malformed(name, row.name, "a default not flagged");
      // Tests the flag of the parameter before: required, optional, required is refused at the
      // third.
      if (optional && !(p.flags & QN_PARAM_OPTIONAL)) Malformed(name, row.name, "a required parameter after an optional one");
      optional = p.flags & QN_PARAM_OPTIONAL;
      params[i++] = qn_param_desc{Name(p.name), p.type, p.flags, NameOrNone(p.type_name), NameOrNone(p.default_text)};
    }
    // Members keep the order of the rows, because MemberTable finds a handler by the member's
    // index.
    members_.push_back(qn_member_desc{row.id, Name(row.name), row.invoke, row.flags, row.result,
                                      static_cast<uint16_t>(row.params.size()), NameOrNone(row.result_type_name),
                                      row.params.size() ? params.get() : nullptr});
    params_.push_back(std::move(params));
  }
  desc_ = qn_interface_desc{guid, Name(name), flags, static_cast<uint32_t>(members_.size()), members_.data()};
  // The members of each id side by side, found by a binary search.
  for (const qn_member_desc& m : members_) {
    auto it = std::find_if(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.id == m.id; });
    // A get and a put of one id share a slot. The slots point into members_, which must not grow
    // from here on.
    if (it == slots_.end()) it = slots_.insert(slots_.end(), Slot{m.id, nullptr, nullptr, nullptr});
    (m.invoke == QN_INVOKE_METHOD ? it->method : m.invoke == QN_INVOKE_GET ? it->get : it->put) = &m;
  }
  std::sort(slots_.begin(), slots_.end(), [](const Slot& a, const Slot& b) { return a.id < b.id; });
}

const qn_member_desc* InterfaceTable::Find(int32_t id, uint16_t kind) const {
  auto it = std::lower_bound(slots_.begin(), slots_.end(), id, [](const Slot& s, int32_t i) { return s.id < i; });
  // The search stops at the first id not below the one asked for: with ids 1 and 3, asking for 2
  // lands on 3 and is refused here.
  if (it == slots_.end() || it->id != id) return nullptr;
  // kind is a set of bits, so METHOD with GET finds a plain get when the id has no method.
  if (it->method && (kind & QN_INVOKE_METHOD)) return it->method;
  if (it->get && (kind & QN_INVOKE_GET)) return it->get;
  if (it->put && (kind & (QN_INVOKE_PUT | QN_INVOKE_PUTREF))) return it->put;
  return nullptr;
}

qn_result InterfaceTable::IdOfName(const uint16_t* name, uint32_t length, int32_t* id) const {
  if (!id || (!name && length)) return QN_E_POINTER;
  *id = -1;
  // Most members differ in length: that is tested here, without a call.
  for (const qn_member_desc& m : members_)
    if (m.name.length == length && SameName(m.name, name, length)) {
      *id = m.id;
      // The first match is enough for a get and put pair, since both carry the same id.
      return QN_OK;
    }
  return QN_E_UNKNOWN_NAME;
}

}  // namespace qn::binary
