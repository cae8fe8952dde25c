#include "model/internal/TextReader.h"

#include <array>
#include <span>
#include <string>

#include "model/internal/MessageHelpers.h"

namespace qn::model_internal {

namespace {

using xml::detail::SubsetAttribute;

// The events of a text, for the builder: the attributes the model reads,
// decoded where the text holds a reference or a blank a parser turns into
// a space, and the fields of a tag that repeats the names of the tag
// before not looked up again.
class TextEvents final : public xml::detail::SubsetReader {
 public:
  explicit TextEvents(ModelBuilder& builder) : builder_(builder) {}

  void Start(int depth, std::string_view name, std::span<const SubsetAttribute> attributes,
             bool as_before) override {
    // The fields found for the tag before serve this one when it has the
    // same names; only a tag whose fields were found leaves them.
    const bool known = as_before && fields_known_;
    fields_known_ = false;
    if (!builder_.Wants(depth)) return;
    DocumentAttributes seen;
    try {
      Gather(attributes, seen, known);
    } catch (const std::exception& e) {
      builder_.Failed(depth, e);
      return;
    }
    builder_.Start(depth, KindOf(name), seen);
    // A long decoded value has been copied where it goes: its room is not
    // kept for the values after it.
    if (decoded_long_) {
      for (std::string& d : decoded_)
        if (d.capacity() > kLongValue) std::string().swap(d);
      decoded_long_ = false;
    }
  }

  void End(int depth) override { builder_.End(depth); }

 private:
  void Gather(std::span<const SubsetAttribute> attributes, DocumentAttributes& seen, bool known) {
    if (attributes.size() > fields_.size()) {
      // More attributes than a tag of the subset has (libexpat's events):
      // the first of a name counts.
      for (const SubsetAttribute& a : attributes)
        if (const int i = DocumentAttributes::Index(a.name); i != DocumentAttributes::kNone)
          if (!DocumentAttributes::Has(seen.*DocumentAttributes::kFields[i])) seen.*DocumentAttributes::kFields[i] = a.value;
      return;
    }
    // The field of each attribute (kNone when the model does not read it).
    // A tag never repeats a name, so no field is met twice.
    if (!known) {
      for (size_t i = 0; i < attributes.size(); ++i) fields_[i] = static_cast<int8_t>(DocumentAttributes::Index(attributes[i].name));
    }
    fields_known_ = true;
    for (size_t i = 0; i < attributes.size(); ++i) {
      if (fields_[i] == DocumentAttributes::kNone) continue;
      const SubsetAttribute& a = attributes[i];
      std::string_view& field = seen.*DocumentAttributes::kFields[fields_[i]];
      if (!a.raw) {
        field = a.value;
      } else {
        std::string& decoded = decoded_[i];
        xml::detail::DecodeValue(a.value, decoded);
        field = decoded;
        decoded_long_ |= decoded.capacity() > kLongValue;
      }
    }
  }

  ModelBuilder& builder_;
  std::array<int8_t, xml::detail::kSubsetMaxAttributes> fields_{};
  bool fields_known_ = false;
  static constexpr size_t kLongValue = 1 << 20;
  bool decoded_long_ = false;
  // Room for decoded values, one for each attribute of a tag.
  std::array<std::string, xml::detail::kSubsetMaxAttributes> decoded_;
};

QNWorkgroupElementPtr NewWorkgroup(std::string_view sName) {
  auto workgroup = std::make_shared<QNWorkgroupElement>();
  workgroup->SetName(std::string(sName));
  return workgroup;
}

}  // namespace

TextRead ReadText(std::string_view text, std::string_view sName, bool bRecurse, bool scan, ReadingReports& reports) {
  TextRead result;
  if (scan) {
    auto workgroup = NewWorkgroup(sName);
    ModelBuilder builder(*workgroup, bRecurse, reports);
    TextEvents events(builder);
    if (xml::detail::SubsetRead(text, events)) {
      result.workgroup = std::move(workgroup);
      result.read = builder.Completed();
      return result;
    }
    // Outside the subset, or refused: libexpat reads it all again and
    // judges.
    reports.Drop();
  }
  auto workgroup = NewWorkgroup(sName);
  ModelBuilder builder(*workgroup, bRecurse, reports);
  TextEvents events(builder);
  if (auto failure = xml::detail::ExpatRead(text, events)) {
    reports.Drop();
    result.failure = std::move(failure);
    return result;
  }
  result.workgroup = std::move(workgroup);
  result.read = builder.Completed();
  return result;
}

}  // namespace qn::model_internal
