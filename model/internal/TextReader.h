// A workgroup read from the text of its message as the text is checked,
// with no tree in between: the one-pass scan of the common subset
// (xml::detail::SubsetRead) tells the model's builder what it meets, and a
// text that leaves the subset is read again from libexpat's events
// (xml::detail::ExpatRead). Either way what is accepted, refused and
// reported is libexpat's verdict and the builder's rules.
#pragma once

#include <optional>
#include <string_view>

#include "model/QNWorkgroupElement.h"
#include "model/internal/ModelBuilder.h"
#include "platform/xml_subset.h"

namespace qn::model_internal {

struct TextRead {
  QNWorkgroupElementPtr workgroup;  // nullptr when the text was refused
  bool read = false;                // the builder's result
  std::optional<xml::detail::ParseFailure> failure;
};

// The workgroup named sName read from text (nothing read without bRecurse);
// scan: whether the subset's pass goes first (else libexpat alone). The
// reports are kept in reports, to be made once the caller takes the
// workgroup; for a refused text they are dropped.
TextRead ReadText(std::string_view text, std::string_view sName, bool bRecurse, bool scan, ReadingReports& reports);

}  // namespace qn::model_internal
