#include "platform/xml_subset.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
#define QN_SCAN_X86 1
#include <immintrin.h>
#endif

namespace qn::xml::detail {


namespace {

// What each byte is to the scanner.
enum : unsigned char {
  kPlain = 0,      // stands for itself in text and in attribute values
  kControl = 1,    // a control character XML does not allow
  kHigh = 2,       // starts (or continues) a multi-byte UTF-8 sequence
  kLess = 3,       // '<'
  kAmp = 4,        // '&'
  kBracket = 5,    // ']', special in text ("]]>")
  kQuote = 6,      // '"'
  kApos = 7,       // '\''
};

// A character as an index into the tables.
constexpr unsigned U(char c) { return static_cast<unsigned char>(c); }

struct Classes {
  unsigned char text[256] = {};       // kind of each byte in text
  unsigned char value[256] = {};      // kind of each byte in attribute values
  bool name_start[256] = {};
  bool name_char[256] = {};
  bool blank[256] = {};
  constexpr Classes() {
    blank[U(' ')] = blank[U('\t')] = blank[U('\n')] = blank[U('\r')] = true;
    for (int c = 0; c < 0x20; ++c) text[c] = value[c] = kControl;
    text[U('\t')] = text[U('\n')] = text[U('\r')] = kPlain;
    value[U('\t')] = value[U('\n')] = value[U('\r')] = kPlain;
    for (int c = 0x80; c < 0x100; ++c) text[c] = value[c] = kHigh;
    text[U('<')] = value[U('<')] = kLess;
    text[U('&')] = value[U('&')] = kAmp;
    text[U(']')] = kBracket;
    value[U('"')] = kQuote;
    value[U('\'')] = kApos;
    for (int c = 'a'; c <= 'z'; ++c) name_start[c] = name_char[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c) name_start[c] = name_char[c] = true;
    name_start[U('_')] = name_char[U('_')] = true;
    for (int c = '0'; c <= '9'; ++c) name_char[c] = true;
    name_char[U('-')] = name_char[U('.')] = true;
  }
};
constexpr Classes kClasses;

constexpr int kMaxAttributes = kSubsetMaxAttributes;

bool IsBlank(unsigned char c) { return kClasses.blank[c]; }

bool IsXmlCharCode(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// ---- Blocks of bytes as bitmasks
//
// The scan does not look at the bytes of text and values one by one: it
// classifies each block of 64 bytes once into a bitmask, one bit a byte, of
// the bytes that may end a run of bytes standing for themselves, and finds
// the next byte that needs a look by the lowest bit set from where it
// stands. A block is classified by AVX2 or SSE2 where the machine has them
// (chosen at run time), else byte by byte. Only the blocks a run of text or
// of a value reaches are classified. One mask serves text and values
// alike: '<', '&', ']', both quotes, controls (tab, line feed and carriage
// return too) and bytes from 0x80; a quote in text and ']' in a value stand
// for themselves there and are stepped over like the blanks.
using BlockMask = uint64_t;

constexpr size_t kBlock = 64;

using ClassifyFn = BlockMask (*)(const unsigned char* block);

// Whether each byte is marked, for the byte-by-byte way.
struct ByteMarks {
  bool marked[256] = {};
  constexpr ByteMarks() {
    for (int c = 0; c < 0x20; ++c) marked[c] = true;
    for (int c = 0x80; c < 0x100; ++c) marked[c] = true;
    for (int c : {'<', '&', ']', '"', '\''}) marked[c] = true;
  }
};
constexpr ByteMarks kByteMarks;

BlockMask ClassifyPortable(const unsigned char* block) {
  BlockMask mask = 0;
  for (size_t i = 0; i < kBlock; ++i) mask |= static_cast<BlockMask>(kByteMarks.marked[block[i]]) << i;
  return mask;
}

#ifdef QN_SCAN_X86
__attribute__((target("sse2"))) BlockMask ClassifySse2(const unsigned char* block) {
  BlockMask mask = 0;
  for (int part = 0; part < 4; ++part) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
    // Signed, so bytes from 0x80 count as below 0x20 too.
    const __m128i marked = _mm_or_si128(
        _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)),
                     _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('<')), _mm_cmpeq_epi8(v, _mm_set1_epi8('&')))),
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(']')),
                     _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\'')))));
    mask |= static_cast<BlockMask>(static_cast<uint32_t>(_mm_movemask_epi8(marked))) << (16 * part);
  }
  return mask;
}

__attribute__((target("avx2"))) BlockMask ClassifyAvx2(const unsigned char* block) {
  BlockMask mask = 0;
  for (int part = 0; part < 2; ++part) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32 * part));
    const __m256i marked = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8(0x20), v),
                        _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('<')), _mm256_cmpeq_epi8(v, _mm256_set1_epi8('&')))),
        _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(']')),
                        _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('"')), _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\'')))));
    mask |= static_cast<BlockMask>(static_cast<uint32_t>(_mm256_movemask_epi8(marked))) << (32 * part);
  }
  return mask;
}
#endif

ClassifyFn ClassifierFor(Classifier c) {
#ifdef QN_SCAN_X86
  __builtin_cpu_init();
#endif
  switch (c) {
    case Classifier::kPortable: return &ClassifyPortable;
#ifdef QN_SCAN_X86
    case Classifier::kSse2: return &ClassifySse2;
    case Classifier::kAvx2: return __builtin_cpu_supports("avx2") ? &ClassifyAvx2 : nullptr;
    case Classifier::kFastest: return __builtin_cpu_supports("avx2") ? &ClassifyAvx2 : &ClassifySse2;
#else
    case Classifier::kSse2:
    case Classifier::kAvx2: return nullptr;
    case Classifier::kFastest: return &ClassifyPortable;
#endif
  }
  return nullptr;
}

// The fastest, found once.
ClassifyFn Fastest() {
  static const ClassifyFn fastest = ClassifierFor(Classifier::kFastest);
  return fastest;
}

// kEvents: whether a SubsetReader hears of each element (the plain check
// keeps none of what that needs).
template <bool kEvents>
class Scanner {
 public:
  Scanner(std::string_view text, ClassifyFn classify, SubsetReader* reader = nullptr)
      : begin_(reinterpret_cast<const unsigned char*>(text.data())),
        p_(begin_),
        end_(begin_ + text.size()),
        classify_(classify),
        reader_(reader) {}

  bool Document() {
    if (Ahead("<?xml") && end_ - p_ > 5 && IsBlank(p_[5])) {
      if (!Declaration()) return false;
    }
    if (!Misc()) return false;
    if (p_ == end_ || *p_ != '<') return false;
    if (!Root()) return false;
    if (!Misc()) return false;
    return p_ == end_;
  }

 private:
  bool Ahead(const char* s) const {
    const size_t n = std::strlen(s);
    return static_cast<size_t>(end_ - p_) >= n && std::memcmp(p_, s, n) == 0;
  }
  // The masks of the block that holds offset (a multiple of kBlock). The
  // last block, short of kBlock, is classified from a copy padded with
  // NULs, which every mask marks: a run stops at the end of the text.
  void Classify(size_t offset) {
    block_ = offset;
    const size_t left = static_cast<size_t>(end_ - begin_) - offset;
    if (left >= kBlock) {
      mask_ = classify_(begin_ + offset);
      return;
    }
    unsigned char padded[kBlock] = {};
    if (left) std::memcpy(padded, begin_ + offset, left);
    mask_ = classify_(padded);
  }

  // The first byte from `from` on whose bit is set in the mask, or the end.
  const unsigned char* NextMarked(const unsigned char* from) {
    for (;;) {
      const size_t offset = static_cast<size_t>(from - begin_);
      const size_t block = offset & ~(kBlock - 1);
      if (block != block_) Classify(block);
      const uint64_t mask = mask_ >> (offset - block);
      if (mask) {
        from += std::countr_zero(mask);
        return from < end_ ? from : end_;
      }
      from = begin_ + block + kBlock;
      if (from >= end_) return end_;
    }
  }

  // Past the bytes that stand for themselves in text (kText) or in
  // attribute values: to the next marked byte that does not, or the end.
  // Tab, line feed and carriage return stand for themselves (in a value, a
  // parser makes them spaces).
  template <bool kText>
  void SkipPlain() {
    const unsigned char* table = kText ? kClasses.text : kClasses.value;
    for (;;) {
      p_ = NextMarked(p_);
      if (p_ == end_ || table[*p_] != kPlain) return;
      if (kEvents && !kText && *p_ < 0x20) raw_ = true;
      ++p_;
    }
  }

  void SkipBlanks() {
    while (p_ < end_ && IsBlank(*p_)) ++p_;
  }

  // Blanks and comments, until something else or the end.
  bool Misc() {
    for (;;) {
      SkipBlanks();
      if (!Ahead("<!--")) return true;
      if (!Comment()) return false;
    }
  }

  // At "<!--": the comment up to and past "-->".
  bool Comment() {
    p_ += 4;
    for (;;) {
      if (p_ == end_) return false;
      const unsigned char c = *p_;
      if (c == '-') {
        if (end_ - p_ >= 2 && p_[1] == '-') {
          if (end_ - p_ >= 3 && p_[2] == '>') {
            p_ += 3;
            return true;
          }
          return false;
        }
        ++p_;
        continue;
      }
      const unsigned char kind = kClasses.text[c];
      if (kind == kControl) return false;
      if (kind == kHigh) {
        const size_t len = XmlCharLengthOf(p_, static_cast<size_t>(end_ - p_));
        if (!len) return false;
        p_ += len;
        continue;
      }
      ++p_;
    }
  }

  // An Eq and an opening quote, which quote gets; p_ is left past it.
  bool EqQuote(unsigned char& quote) {
    // Mostly '=' and the quote, with no blank around.
    if (end_ - p_ >= 2 && *p_ == '=' && (p_[1] == '"' || p_[1] == '\'')) {
      quote = p_[1];
      p_ += 2;
      return true;
    }
    SkipBlanks();
    if (p_ == end_ || *p_ != '=') return false;
    ++p_;
    SkipBlanks();
    if (p_ == end_ || (*p_ != '"' && *p_ != '\'')) return false;
    quote = *p_++;
    return true;
  }

  // An Eq and a quoted value that must be one of the given texts.
  bool QuotedOneOf(std::initializer_list<const char*> allowed) {
    unsigned char quote;
    if (!EqQuote(quote)) return false;
    const unsigned char* start = p_;
    while (p_ < end_ && *p_ != quote) ++p_;
    if (p_ == end_) return false;
    const size_t n = static_cast<size_t>(p_ - start);
    ++p_;
    for (const char* a : allowed)
      if (std::strlen(a) == n && std::memcmp(a, start, n) == 0) return true;
    return false;
  }

  // At "<?xml ": version, then optionally encoding and standalone, in that
  // order, each after a blank.
  bool Declaration() {
    p_ += 5;
    const unsigned char* before = p_;
    SkipBlanks();
    if (p_ == before || !Ahead("version")) return false;
    p_ += 7;
    if (!QuotedOneOf({"1.0"})) return false;
    bool blank = SkipBlanksSeen();
    if (blank && Ahead("encoding")) {
      p_ += 8;
      if (!QuotedOneOf({"UTF-8", "utf-8"})) return false;
      blank = SkipBlanksSeen();
    }
    if (blank && Ahead("standalone")) {
      p_ += 10;
      if (!QuotedOneOf({"yes", "no"})) return false;
      SkipBlanks();
    }
    if (!Ahead("?>")) return false;
    p_ += 2;
    return true;
  }
  bool SkipBlanksSeen() {
    const unsigned char* before = p_;
    SkipBlanks();
    return p_ != before;
  }

  // A name of the subset; its start and length.
  bool Name(const unsigned char*& start, size_t& length) {
    start = p_;
    if (p_ == end_ || !kClasses.name_start[*p_]) return false;
    ++p_;
    while (p_ < end_ && kClasses.name_char[*p_]) ++p_;
    length = static_cast<size_t>(p_ - start);
    // "xml" in any case starts the reserved names (and xmlns the namespace
    // declarations): left to the full parser.
    if (length >= 3 && (start[0] | 0x20) == 'x' && (start[1] | 0x20) == 'm' && (start[2] | 0x20) == 'l')
      return false;
    return true;
  }

  // After '&': one of the predefined entities or a character reference.
  bool Reference() {
    ++p_;
    const size_t left = static_cast<size_t>(end_ - p_);
    if (left >= 3 && (p_[0] == 'l' || p_[0] == 'g') && p_[1] == 't' && p_[2] == ';') {
      p_ += 3;
      return true;
    }
    if (left >= 4 && std::memcmp(p_, "amp;", 4) == 0) {
      p_ += 4;
      return true;
    }
    if (left >= 5 && (std::memcmp(p_, "quot;", 5) == 0 || std::memcmp(p_, "apos;", 5) == 0)) {
      p_ += 5;
      return true;
    }
    if (left < 3 || p_[0] != '#') return false;
    ++p_;
    const bool hex = *p_ == 'x';
    if (hex) ++p_;
    uint32_t code = 0;
    int digits = 0;
    for (; p_ < end_ && digits <= 8; ++p_, ++digits) {
      const unsigned char c = *p_;
      uint32_t d;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f')
        d = (c | 0x20) - 'a' + 10;
      else
        break;
      code = code * (hex ? 16 : 10) + d;
    }
    if (digits == 0 || digits > 8 || p_ == end_ || *p_ != ';' || !IsXmlCharCode(code)) return false;
    ++p_;
    return true;
  }

  // After the opening quote: the value up to and past the closing one.
  bool AttributeValue(unsigned char closing) {
    for (;;) {
      SkipPlain<false>();
      if (p_ == end_) return false;
      const unsigned char kind = kClasses.value[*p_];
      if (kind == kQuote || kind == kApos) {
        ++p_;
        if (p_[-1] == closing) return true;
        continue;
      }
      if (kind == kAmp) {
        if (kEvents) raw_ = true;
        if (!Reference()) return false;
        continue;
      }
      if (kind == kHigh) {
        const size_t len = XmlCharLengthOf(p_, static_cast<size_t>(end_ - p_));
        if (!len) return false;
        p_ += len;
        continue;
      }
      return false;  // '<' or a control character
    }
  }

  // At '<' of a start tag: the tag up to and past '>' or "/>"; *empty tells
  // which, and the name is kept for the end tag.
  bool StartTag(bool& empty) {
    ++p_;
    const unsigned char* name;
    size_t length;
    if (!Name(name, length)) return false;
    if (depth_ == Document::kMaxDepth) return false;
    open_[depth_++] = {name, length};
    // The names of the attributes, kept over those of the tag before: the
    // elements of a message mostly repeat the same names in the same order,
    // and a name where the tag before had the same one is neither scanned
    // nor, while all before it matched too, compared with the others.
    int count = 0;
    bool as_before = true;
    [[maybe_unused]] const int count_before = shape_count_;
    // A bit for each attribute name seen, from its length and its ends: only
    // a name whose bit is taken is compared with the others. The names
    // that repeat the tag before are distinct already: their bits are
    // taken only when a name that does not comes.
    uint64_t seen = 0;
    for (;;) {
      // Mostly one space, the name the tag before had here, '=', '"' and a
      // value of bytes that stand for themselves, its end the next bit of
      // the values' mask; anything else goes the long way from here.
      if (as_before && count < shape_count_) {
        const size_t n = lengths_[count];
        if (static_cast<size_t>(end_ - p_) > n + 3 && p_[0] == ' ' && p_[n + 1] == '=' && p_[n + 2] == '"' &&
            SameName(count, p_ + 1)) {
          const unsigned char* value = p_ + n + 3;
          const unsigned char* close = NextMarked(value);
          if (close != end_ && *close == '"') {
            names_[count] = p_ + 1;
            if constexpr (kEvents)
              attributes_[count] = {Span(p_ + 1, n), Span(value, static_cast<size_t>(close - value)), false};
            ++count;
            p_ = close + 1;
            continue;
          }
        }
      }
      if (p_ == end_) return false;
      unsigned char c = *p_;
      if (IsBlank(c)) {
        SkipBlanks();
        if (p_ == end_) return false;
        c = *p_;
        if (c != '>' && c != '/') {
          if (count == kMaxAttributes) return false;
          const unsigned char* a;
          size_t n;
          if (as_before && count < shape_count_ && SameName(count, p_)) {
            a = p_;
            n = lengths_[count];
            p_ += n;
          } else {
            if (as_before) {
              as_before = false;
              for (int i = 0; i < count; ++i) seen |= NameBit(names_[i], lengths_[i]);
            }
            if (!Name(a, n)) return false;
            const uint64_t bit = NameBit(a, n);
            if (seen & bit) {
              for (int i = 0; i < count; ++i)
                if (lengths_[i] == n && std::memcmp(names_[i], a, n) == 0) return false;
            }
            seen |= bit;
            // A name of the same length as the one it replaces keeps its masks.
            low_[count] = n >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * n)) - 1;
            high_[count] = n <= 8 ? 0 : n >= 16 ? ~uint64_t{0} : (uint64_t{1} << (8 * (n - 8))) - 1;
          }
          names_[count] = a;
          lengths_[count++] = n;
          unsigned char quote;
          if (!EqQuote(quote)) return false;
          [[maybe_unused]] const unsigned char* value = p_;
          if (kEvents) raw_ = false;
          if (!AttributeValue(quote)) return false;
          if constexpr (kEvents)
            attributes_[count - 1] = {Span(a, n), Span(value, static_cast<size_t>(p_ - 1 - value)), raw_};
          continue;
        }
      }
      if (c == '>') {
        ++p_;
        empty = false;
        shape_count_ = count;
        return Started(name, length, count, as_before && count == count_before);
      }
      if (c == '/') {
        if (end_ - p_ < 2 || p_[1] != '>') return false;
        p_ += 2;
        empty = true;
        shape_count_ = count;
        return Started(name, length, count, as_before && count == count_before);
      }
      return false;
    }
  }

  static uint64_t NameBit(const unsigned char* a, size_t n) {
    return uint64_t{1} << ((n * 7 + a[0] * 3 + a[n - 1]) & 63);
  }

  static std::string_view Span(const unsigned char* s, size_t n) {
    return {reinterpret_cast<const char*>(s), n};
  }

  // A start tag read whole: the reader hears of it.
  bool Started([[maybe_unused]] const unsigned char* name, [[maybe_unused]] size_t length,
               [[maybe_unused]] int count, [[maybe_unused]] bool as_before) {
    if constexpr (kEvents)
      reader_->Start(depth_, Span(name, length), std::span<const SubsetAttribute>(attributes_, static_cast<size_t>(count)),
                     as_before);
    return true;
  }
  void Ended() {
    if constexpr (kEvents) reader_->End(depth_);
  }

  // Whether the text at `at` is attribute name i of the tag before, ended
  // there.
  bool SameName(int i, const unsigned char* at) const {
    const unsigned char* name = names_[i];
    const size_t n = lengths_[i];
    if (static_cast<size_t>(end_ - at) <= n || kClasses.name_char[at[n]]) return false;
    // A short name, with sixteen bytes to read at both places (the earlier
    // one lies before at), is compared as two words under its masks.
    if (std::endian::native == std::endian::little && n <= 16 && end_ - at >= 16) {
      uint64_t a[2], b[2];
      std::memcpy(a, at, 16);
      std::memcpy(b, name, 16);
      return ((a[0] ^ b[0]) & low_[i]) == 0 && ((a[1] ^ b[1]) & high_[i]) == 0;
    }
    return std::memcmp(at, name, n) == 0;
  }

  // The element just closed: its ranges, as libexpat's events give them.
  void Closed() {
    Ended();
    --depth_;
  }

  // At '<' of the root's start tag: the root and its content, past its end.
  bool Root() {
    bool empty;
    if (!StartTag(empty)) return false;
    if (empty) {
      Closed();
      return true;
    }
    for (;;) {
      // Text, as far as the next byte that needs a look.
      SkipPlain<true>();
      if (p_ == end_) return false;
      switch (kClasses.text[*p_]) {
        case kLess: {
          if (end_ - p_ < 2) return false;
          const unsigned char next = p_[1];
          if (next == '/') {
            p_ += 2;
            const unsigned char* name;
            size_t length;
            if (!Name(name, length)) return false;
            const auto& open = open_[depth_ - 1];
            if (open.length != length || std::memcmp(open.name, name, length) != 0) return false;
            SkipBlanks();
            if (p_ == end_ || *p_ != '>') return false;
            ++p_;
            Ended();
            if (--depth_ == 0) return true;
          } else if (next == '!') {
            if (!Ahead("<!--") || !Comment()) return false;
          } else {
            bool child_empty;
            if (!StartTag(child_empty)) return false;
            if (child_empty) Closed();
          }
          break;
        }
        case kAmp:
          if (!Reference()) return false;
          break;
        case kBracket:
          if (end_ - p_ >= 3 && p_[1] == ']' && p_[2] == '>') return false;
          ++p_;
          break;
        case kHigh: {
          const size_t len = XmlCharLengthOf(p_, static_cast<size_t>(end_ - p_));
          if (!len) return false;
          p_ += len;
          break;
        }
        default: return false;  // a control character
      }
    }
  }

  struct Open {
    const unsigned char* name;
    size_t length;
  };

  const unsigned char* begin_;
  const unsigned char* p_;
  const unsigned char* end_;
  ClassifyFn classify_;
  // The block classified last (its offset), and its mask.
  size_t block_ = ~size_t{0};
  BlockMask mask_ = 0;
  SubsetReader* reader_;
  int depth_ = 0;
  Open open_[Document::kMaxDepth];
  // The attribute names of the tag read last (and, past its count, of tags
  // before it: only the first shape_count_ are its own).
  const unsigned char* names_[kMaxAttributes];
  size_t lengths_[kMaxAttributes];
  // The masks of the first and second eight bytes of each of those names.
  uint64_t low_[kMaxAttributes];
  uint64_t high_[kMaxAttributes];
  int shape_count_ = 0;
  // With events: the attributes of the tag being read, and whether the
  // value being read needs decoding.
  struct NoAttributes {};
  std::conditional_t<kEvents, SubsetAttribute[kMaxAttributes], NoAttributes> attributes_;
  bool raw_ = false;
};

}  // namespace

bool ClassifierAvailable(Classifier classifier) { return ClassifierFor(classifier) != nullptr; }

bool SubsetAccepts(std::string_view text, Classifier classifier) {
  ClassifyFn classify = classifier == Classifier::kFastest ? Fastest() : ClassifierFor(classifier);
  if (!classify) return false;
  Scanner<false> scanner(text, classify);
  return scanner.Document();
}

bool SubsetRead(std::string_view text, SubsetReader& reader, Classifier classifier) {
  ClassifyFn classify = classifier == Classifier::kFastest ? Fastest() : ClassifierFor(classifier);
  if (!classify) return false;
  Scanner<true> scanner(text, classify, &reader);
  return scanner.Document();
}

namespace {
void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}
}  // namespace

void DecodeValue(std::string_view raw, std::string& out) {
  out.clear();
  out.reserve(raw.size());
  const char* p = raw.data();
  const char* const end = p + raw.size();
  while (p < end) {
    const char* run = p;
    while (p < end && *p != '&' && *p != '\t' && *p != '\n' && *p != '\r') ++p;
    out.append(run, static_cast<size_t>(p - run));
    if (p == end) break;
    const char c = *p++;
    if (c != '&') {
      // A carriage return and the line feed after it are one line end.
      if (c == '\r' && p < end && *p == '\n') ++p;
      out.push_back(' ');
      continue;
    }
    // The scan accepted the reference: one of the five, or &#...; of an
    // allowed character.
    if (*p != '#') {
      switch (*p) {
        case 'l': out.push_back('<'); p += 3; break;
        case 'g': out.push_back('>'); p += 3; break;
        case 'q': out.push_back('"'); p += 5; break;
        default:
          if (p[1] == 'm') {
            out.push_back('&');
            p += 4;
          } else {
            out.push_back('\'');
            p += 5;
          }
      }
      continue;
    }
    ++p;
    const bool hex = *p == 'x';
    if (hex) ++p;
    uint32_t code = 0;
    for (; *p != ';'; ++p) {
      const unsigned d = static_cast<unsigned char>(*p);
      code = code * (hex ? 16 : 10) + (d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10);
    }
    ++p;
    AppendUtf8(out, code);
  }
}

}  // namespace qn::xml::detail
