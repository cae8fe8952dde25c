// Everything a workgroup holds, as one text: every field of every document
// and set (those the messages write and those they do not), in order, with
// the keys. Two workgroups with the same view are the same to every reader.
#pragma once

#include <cstdio>
#include <string>

#include "model/QNWorkgroupElement.h"
#include "model/internal/ModelAccess.h"
#include "platform/Variant.h"

namespace qn::testing {

inline std::string DocumentView(const QNDocElement& d) {
  using model_internal::ModelAccess;
  auto number = [](double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return std::string(text);
  };
  return "doc key=" + std::string(d.Key()) + "|name=" + std::string(d.Name()) + "|rev=" + std::string(d.Revision()) + "|status=" + std::string(d.Status()) +
         "|ref=" + std::string(d.ServerReference()) + "|client=" + std::string(ModelAccess::ClientId(d)) +
         "|size=" + std::to_string(d.SheetSizeOption()) + "|h=" + number(ModelAccess::SheetHeight(d)) +
         "|w=" + number(ModelAccess::SheetWidth(d)) + "|parent=" + std::string(ModelAccess::Parent(d)) +
         "|case=" + std::to_string(d.ProcessCase()) + "|casename=" + std::string(d.CaseName()) + "|class=" + std::string(d.DiagramClass()) +
         "|author=" + std::to_string(d.CanAuthor()) + std::to_string(d.CanRead()) + std::to_string(d.CanMarkup()) +
         std::to_string(d.CanPrint()) + std::to_string(d.CanExport()) + std::to_string(d.CanCheck()) +
         std::to_string(d.CanIssue()) + "|write=" + std::to_string(d.CanWrite()) + "\n";
}

inline std::string WorkgroupView(const QNWorkgroupElement& w) {
  using model_internal::ModelAccess;
  std::string s = "workgroup " + w.Name() + "\n";
  for (const auto& d : *w.Documents()) s += DocumentView(*d);
  for (const auto& set : *w.DocumentSets()) {
    s += "set key=" + std::string(set->Key()) + "|name=" + std::string(set->Name()) + "|ref=" + std::string(set->ServerReference()) +
         "|class=" + std::string(set->DiagramClass()) + "|parent=" + std::string(ModelAccess::Parent(*set)) + "\n";
    for (const auto& d : *set->Documents()) s += " " + DocumentView(*d);
  }
  // The set's client id has no property: the written message carries it.
  auto out = xml::Document::Create();
  Variant target(out);
  w.WriteState(target, true);
  return s + out->Xml();
}

}  // namespace qn::testing
