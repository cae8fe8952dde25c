// A keyed list of pictures. The pictures themselves are the renderer's
// business; here an image is its key (and position, from 1). Other controls
// name images by key; a key that the list lacks is error 35601.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/controls/Control.h"

namespace qn::controls {

struct ListImage {
  int Index = 0;
  std::string Key;
};

class ImageList : public Control {
 public:
  ImageList(Form* form, const ControlDecl& decl);

  // ListImages: Add, Count, Item by position (1-based) or key.
  ListImage Add(std::string key);
  int Count() const { return static_cast<int>(images_.size()); }
  const ListImage& Item(int index) const;
  const ListImage& Item(std::string_view key) const;
  bool Has(std::string_view key) const { return by_key_.count(std::string(key)) != 0; }
  void Clear();
  void Reset() override;
  // Images are only ever added or all cleared: a key found once stays
  // until the generation changes. Generations are unique across lists.
  uint64_t Generation() const { return generation_; }

 private:
  uint64_t generation_ = 0;
  std::vector<ListImage> images_;
  std::unordered_map<std::string, size_t> by_key_;
};

// Error 35601 when list is given and key is not empty and not in it.
void CheckImageKey(const ImageList* list, std::string_view key);

}  // namespace qn::controls
