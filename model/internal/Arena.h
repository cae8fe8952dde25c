// Where a workgroup's documents, sets and texts live: objects made in
// blocks and texts appended to chunks, each kept until its arena goes, so
// an object or a view of a text taken from an arena stays valid as long as
// the arena does. Nothing is given back one by one (but the last object or
// text made, when a read refuses it at once).
//
// The model hands out its elements as aliasing shared_ptrs that hold the
// arena: a document held keeps its arena, and with it every text it views,
// alive. An arena holds no reference to anything that holds it: documents
// and texts live in a DocumentArena, which holds nothing; sets (which own
// the collections of their documents, and so hold the DocumentArena) in a
// SetArena of their own over it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "model/QNDocElement.h"
#include "model/QNDocSetElement.h"


namespace qn::model_internal {

// Texts appended one after another. A view Store hands out stays valid as
// long as the buffer. The empty text takes no room.
class TextBuffer {
 public:
  TextBuffer() = default;
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  std::string_view Store(std::string_view text) {
    if (text.empty()) return {"", 0};
    char* at = Allocate(text.size());
    std::memcpy(at, text.data(), text.size());
    return {at, text.size()};
  }
  // Room for size chars the caller fills, as the last text stored.
  char* Allocate(size_t size) {
    // A long text gets a chunk of its own; the chunk being filled goes on
    // being filled after it.
    if (size > kLongText) {
      chunks_.push_back(std::make_unique_for_overwrite<char[]>(size));
      capacity_ += size;
      return chunks_.back().get();
    }
    if (static_cast<size_t>(end_ - at_) < size) NewChunk(size);
    char* at = at_;
    at_ += size;
    return at;
  }
  // Gives back the room of text when it is the last one stored (a text
  // refused as soon as it was made); otherwise nothing.
  void Retract(std::string_view text) {
    if (!text.empty() && text.size() <= kLongText && std::equal_to<const char*>{}(text.data() + text.size(), at_))
      at_ -= text.size();
  }
  // Where the next text goes, to give back the room of every text stored
  // since (of the chunk being filled; not of long texts, nor of a chunk
  // begun since) with Rewind.
  const char* Mark() const { return at_; }
  void Rewind(const char* mark) {
    const std::less_equal<const char*> before;
    if (mark && before(chunk_start_, mark) && before(mark, at_)) at_ = chunk_start_ + (mark - chunk_start_);
  }
  // The room the buffer has taken.
  size_t Capacity() const { return capacity_; }

 private:
  static constexpr size_t kFirstChunk = 4096;
  static constexpr size_t kLargestChunk = 1 << 20;
  static constexpr size_t kLongText = kLargestChunk / 4;

  // A chunk for at least size chars (no more than a long text).
  void NewChunk(size_t size) {
    while (next_chunk_ < size) next_chunk_ *= 2;
    chunks_.push_back(std::make_unique_for_overwrite<char[]>(next_chunk_));
    capacity_ += next_chunk_;
    at_ = chunk_start_ = chunks_.back().get();
    end_ = at_ + next_chunk_;
    next_chunk_ = std::min(next_chunk_ * 2, kLargestChunk);
  }

  std::vector<std::unique_ptr<char[]>> chunks_;
  char* at_ = nullptr;
  char* end_ = nullptr;
  char* chunk_start_ = nullptr;
  size_t next_chunk_ = kFirstChunk;
  size_t capacity_ = 0;
};

// Objects of one type made in blocks: an object's address never changes,
// and every object is destroyed, in the order made, with the blocks.
template <class T>
class ObjectBlocks {
 public:
  ObjectBlocks() = default;
  ObjectBlocks(const ObjectBlocks&) = delete;
  ObjectBlocks& operator=(const ObjectBlocks&) = delete;
  ~ObjectBlocks() {
    for (Block& b : blocks_) {
      for (size_t i = 0; i < b.used; ++i) b.At(i)->~T();
      ::operator delete(b.storage, std::align_val_t(alignof(T)));
    }
  }

  template <class... Args>
  T* New(Args&&... args) {
    if (blocks_.empty() || blocks_.back().used == blocks_.back().capacity) AddBlock();
    Block& b = blocks_.back();
    T* made = new (b.At(b.used)) T(std::forward<Args>(args)...);
    ++b.used;
    return made;
  }
  // Destroys made, when it is the last object made (one a read refused as
  // soon as it was made); otherwise nothing.
  void DropLast(T* made) {
    if (blocks_.empty()) return;
    Block& b = blocks_.back();
    if (b.used == 0 || b.At(b.used - 1) != made) return;
    made->~T();
    --b.used;
  }

 private:
  struct Block {
    void* storage;
    size_t used;
    size_t capacity;
    T* At(size_t i) const { return static_cast<T*>(storage) + i; }
  };
  static constexpr size_t kFirstBlock = 16;
  static constexpr size_t kLargestBlock = 4096;

  void AddBlock() {
    const size_t capacity = blocks_.empty() ? kFirstBlock : std::min(blocks_.back().capacity * 2, kLargestBlock);
    blocks_.reserve(blocks_.size() + 1);
    void* storage = ::operator new(capacity * sizeof(T), std::align_val_t(alignof(T)));
    blocks_.push_back({storage, 0, capacity});
  }

  std::vector<Block> blocks_;
};

// A workgroup's documents and every text read for it. Held by each of its
// document collections and, through aliasing shared_ptrs, by every
// document handed out.
struct DocumentArena {
  TextBuffer texts;
  ObjectBlocks<QNDocElement> documents;  // destroyed first
};

// A workgroup's sets, over the arena of their documents and texts. Held by
// the workgroup's collection of sets and by every set handed out.
struct SetArena {
  explicit SetArena(std::shared_ptr<DocumentArena> of) : documents(std::move(of)) {}
  std::shared_ptr<DocumentArena> documents;
  ObjectBlocks<QNDocSetElement> sets;
};

}  // namespace qn::model_internal
