// Between the installed API (<docmanager/...>, namespace qn::api) and the
// library's own types: what the API's classes hold, and the way from one to
// the other. For the library's sources only (the API's implementation in
// component/api/, and tests that reach behind a host's manager); never
// installed. Include it before any <docmanager/...> header of the API's
// types, as it names them qn::api:: (QN_DOCMANAGER_INTERNAL).
#pragma once

#ifndef QN_DOCMANAGER_INTERNAL
#define QN_DOCMANAGER_INTERNAL 1
#endif

#include <docmanager/ErrorService.h>
#include <docmanager/QNDocManager.h>
#include <docmanager/TestUser.h>
#include <docmanager/Variant.h>
#include <docmanager/Xml.h>

#include "platform/ErrorService.h"
#include "platform/Variant.h"
#include "platform/xml.h"

namespace qn {
class QNDocManager;
class TestUser;
}  // namespace qn

namespace qn::api::detail {

struct Access {
  // The library's manager behind a host's (its workgroup, its window, its
  // platform: component/QNDocManager.h).
  static qn::QNDocManager& Manager(api::QNDocManager& manager);
  static qn::TestUser& User(api::TestUser& user);

  static qn::Variant& Value(api::Variant& v);
  static const qn::Variant& Value(const api::Variant& v);
  static api::Variant Wrap(qn::Variant v);

  // The document held; nullptr for a null one.
  static xml::DocumentPtr& Document(api::XmlDocument& doc);
  static const xml::DocumentPtr& Document(const api::XmlDocument& doc);
  static api::XmlDocument Wrap(xml::DocumentPtr doc);
  static api::XmlElement Wrap(xml::Node element);

  static api::LogEntry Wrap(const qn::LogEntry& entry);
};

}  // namespace qn::api::detail
