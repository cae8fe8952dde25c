// Dispatch objects driven by their interface's member table (MemberTable.h),
// and the small objects around them: runtime type information, the type
// library, the enumerator of NewEnum, and connection points for an event
// interface.
//
// A DispatchObject finds members by dispatch id and kind (a get and a put of
// one id are separate members), checks the argument count and converts each
// argument to its declared type with the standard conversions before any
// member code runs; a refusal comes back as its own result code with the
// exception record filled (438 no such member, 450 wrong number of
// arguments, 449 argument not optional, 13 type mismatch). A qn::Error
// escaping a member comes back as QN_E_EXCEPTION with its number, source and
// description. By-reference arguments are written back after the member
// returns. A reference assignment (PUTREF) reaches only a put whose value is
// an object or a tagged value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dispatch/Binary.h"
#include "platform/dispatch/MemberTable.h"

namespace qn::binary {

// A name for the descriptor tables from a UTF-16 literal.
qn_name Name(const char16_t* literal);
inline constexpr qn_name kNoName{nullptr, 0};

bool IsOwnDispatchTable(const void* vtbl);

class EventSource;

class DispatchObject : public ObjectBase {
 public:
  // table is the interface's, whose handlers take this object's own class.
  DispatchObject(const InterfaceTable& table, const qn_library_desc& library);
  ~DispatchObject() override;

  qn_dispatch* AsDispatch() { return reinterpret_cast<qn_dispatch*>(&dispatch_); }
  const qn_interface_desc& Interface() const { return iface_; }
  const qn_library_desc& Library() const { return library_; }

  // The event interface this object raises, if any.
  virtual EventSource* Events() { return nullptr; }

  qn_result Invoke(int32_t id, uint16_t kind, qn_args* args, qn_value* result,
                   qn_exception* exception, uint32_t* bad_arg);
  qn_result IdOfName(const uint16_t* name, uint32_t length, int32_t* id) const;
  qn_result TypeInfo(qn_type_info** out);
  qn_result FindConnectionPoint(const qn_guid* iid, qn_connection_point** out);

 protected:
  Face* FaceFor(const qn_guid& iid) override;

 private:
  const InterfaceTable& table_;
  const qn_interface_desc& iface_;
  const qn_library_desc& library_;
  Face dispatch_;
  Face container_;
};

// One event interface's sinks.
class EventSource {
 public:
  explicit EventSource(const qn_interface_desc& events) : events_(events) {}
  ~EventSource() { Clear(); }
  EventSource(const EventSource&) = delete;
  EventSource& operator=(const EventSource&) = delete;

  const qn_interface_desc& Interface() const { return events_; }
  qn_result Advise(qn_unknown* sink, uint32_t* cookie);
  qn_result Unadvise(uint32_t cookie);
  // Raises event id on every sink advised when it starts, in order, with
  // argument (when given) passed by reference: each sink sees what the one
  // before it left, and the caller sees what the last one left. A failing
  // sink does not stop the others; each failure (the sink's exception
  // record, else its result code) is reported to the error service once
  // every sink has had the event, under "EVENTINTERFACE.EVENTNAME".
  void Raise(int32_t id, Variant* argument);
  size_t Count() const { return sinks_.size(); }
  void Clear();

 private:
  struct Sink {
    uint32_t cookie;
    qn_dispatch* sink;
  };
  const qn_interface_desc& events_;
  std::vector<Sink> sinks_;
  uint32_t next_cookie_ = 1;
};

// The type information of one interface.
qn_type_info* NewTypeInfo(const qn_interface_desc& iface, const qn_library_desc& library);
qn_type_library* NewTypeLibrary(const qn_library_desc& library);
// An enumerator over a snapshot of values.
qn_enum_values* NewEnumerator(std::vector<Variant> values);

}  // namespace qn::binary
