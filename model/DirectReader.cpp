#include "model/internal/DirectReader.h"

#include <array>
#include <span>
#include <string>

#include "model/internal/MessageHelpers.h"
#include "model/internal/ModelAccess.h"
#include "platform/Error.h"
#include "platform/xml_subset.h"

namespace qn::model_internal {

namespace {

using xml::detail::SubsetAttribute;

// The children of the root are documents, sets (whose children are
// documents) or anything else, which is skipped with what it holds. A
// "Status" missing from a document is the one of the document read before
// it in the same container.
class Reader final : public xml::detail::SubsetReader {
 public:
  explicit Reader(QNWorkgroupElement& workgroup) : workgroup_(workgroup) {}

  bool Start(int depth, std::string_view name, std::span<const SubsetAttribute> attributes,
             bool as_before) override {
    // The slots found for the tag before serve this one when it has the
    // same names; only a tag whose slots were found leaves them.
    const bool known = as_before && slots_known_;
    slots_known_ = false;
    bool go_on = true;
    if (depth == 2) {
      go_on = Child(name, attributes, known);
    } else if (depth == 3 && set_) {
      go_on = SetChild(name, attributes, known);
    } else {
      return true;
    }
    // A long decoded value has been copied where it goes: its room is not
    // kept for the values after it.
    if (decoded_long_) {
      for (std::string& d : decoded_)
        if (d.capacity() > kLongValue) std::string().swap(d);
      decoded_long_ = false;
    }
    return go_on;
  }

  void End(int depth) override {
    if (depth != 2 || !set_) return;
    // A set's diagram class is that of its last document.
    if (last_in_set_) set_->SetDiagramClass(last_in_set_->DiagramClass());
    set_ = nullptr;
    last_in_set_ = nullptr;
  }

 private:
  // The attributes the model reads, decoded where the text holds a
  // reference or a blank the parser turns into a space.
  // known: the names are those the slots were found for last.
  bool Gather(std::span<const SubsetAttribute> attributes, DocumentAttributes& seen, bool known) {
    // The field of each attribute (kNone when the model does not read
    // it). A tag of the subset never repeats a name, so no field is met
    // twice.
    if (!known) {
      for (size_t i = 0; i < attributes.size(); ++i) fields_[i] = DocumentAttributes::Index(attributes[i].name);
    }
    slots_known_ = true;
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
    // Without its reference the general reading reports the child.
    return DocumentAttributes::Has(seen.server_reference);
  }

  bool Child(std::string_view name, std::span<const SubsetAttribute> attributes, bool known) {
    DocumentAttributes seen;
    if (!Gather(attributes, seen, known)) return false;
    if (name == "Document") {
      if (DocumentAttributes::Has(seen.status)) AssignText(status_, seen.status);
      QNDocElement* doc = ModelAccess::AddQuietly(*workgroup_.Documents(), seen.server_reference, status_);
      if (!doc) return false;
      ModelAccess::Apply(*doc, seen);
      return true;
    }
    if (name != "DocumentSet") return true;
    QNDocSetElement* set = ModelAccess::AddQuietly(*workgroup_.DocumentSets(), seen.server_reference);
    if (!set) return false;
    set->SetServerReference(std::string(seen.server_reference));
    if (DocumentAttributes::Has(seen.name)) set->SetName(std::string(seen.name));
    if (DocumentAttributes::Has(seen.client_id)) ModelAccess::SetClientId(*set, seen.client_id);
    if (DocumentAttributes::Has(seen.parent)) ModelAccess::SetParent(*set, std::string(seen.parent));
    set_ = set;
    set_status_.clear();
    return true;
  }

  bool SetChild(std::string_view name, std::span<const SubsetAttribute> attributes, bool known) {
    // Anything but a document in a set is reported by the general reading.
    if (name != "Document") return false;
    DocumentAttributes seen;
    if (!Gather(attributes, seen, known)) return false;
    if (DocumentAttributes::Has(seen.status)) AssignText(set_status_, seen.status);
    QNDocElement* doc = ModelAccess::AddQuietly(*set_->Documents(), seen.server_reference, set_status_);
    if (!doc) return false;
    ModelAccess::Apply(*doc, seen);
    last_in_set_ = doc;
    return true;
  }

  QNWorkgroupElement& workgroup_;
  std::string status_;      // the workgroup's documents'
  QNDocSetElement* set_ = nullptr;  // the set being read, held by the workgroup
  QNDocElement* last_in_set_ = nullptr;
  std::string set_status_;
  std::array<int8_t, xml::detail::kSubsetMaxAttributes> fields_{};
  bool slots_known_ = false;
  static constexpr size_t kLongValue = 1 << 20;
  bool decoded_long_ = false;
  // Room for decoded values, one for each attribute of a tag.
  std::array<std::string, xml::detail::kSubsetMaxAttributes> decoded_;
};

}  // namespace

QNWorkgroupElementPtr ReadDirect(std::string_view text, std::string_view sName) {
  auto workgroup = std::make_shared<QNWorkgroupElement>();
  workgroup->SetName(std::string(sName));
  bool read = false;
  // A failure of any kind leaves the message to the general reading, which
  // meets it again and reports it as its own.
  IgnoreFailures([&] {
    Reader reader(*workgroup);
    read = xml::detail::SubsetRead(text, reader);
  });
  if (!read) return nullptr;
  return workgroup;
}

}  // namespace qn::model_internal
