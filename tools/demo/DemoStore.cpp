/*
 * Holds what the SQLite and PostgreSQL engines have in common: the rules for texts, the key by
 * which names clash, the wording of conflicts and times, the sample workgroup and the choice of
 * engine. The checks for names, client ids and sheet sizes all go through RefuseText, which walks
 * the UTF-8 with Utf8Length and CodePoint and sorts each code point with the small predicates
 * beside them. A name is meant to pass its check before NameKey folds it for comparison, while
 * SafeText repairs text instead of refusing it. DemoStore::Open looks only at the form of its
 * argument and hands over to one engine. Nothing here changes after it is built, the sample
 * workgroup included.
 */
#include "tools/demo/DemoStore.h"

#include <unicode/ustring.h>

#include <ctime>

#include "model/DocumentUtilities.h"
#include "tools/demo/PgStore.h"
#include "tools/demo/SqliteStore.h"
#include "tools/demo/StoreText.h"

namespace qn::demo {

namespace {

namespace steps = DocumentUtilities;
// The store's steps are the model's, in the same order.
static_assert(static_cast<int>(StatusStep::Submit) == static_cast<int>(steps::StatusStep::Submit) &&
              static_cast<int>(StatusStep::Check) == static_cast<int>(steps::StatusStep::Check) &&
              static_cast<int>(StatusStep::Issue) == static_cast<int>(steps::StatusStep::Issue) &&
              static_cast<int>(StatusStep::Withdraw) == static_cast<int>(steps::StatusStep::Withdraw));
// Together with the check of the values above, this is what allows StepTarget to cast one enum to
// the other: a step added to the model alone stops the build.
static_assert(steps::kStatusSteps.size() == static_cast<size_t>(StatusStep::Withdraw) + 1,
              "the store needs a step of its own for every step of the model's kStatusSteps");

// The length of the UTF-8 sequence at s[i], or 0 when it is not one
// (overlong forms, surrogates, past the last plane, noncharacters FFFE/FFFF).
size_t Utf8Length(std::string_view s, size_t i, bool noncharacters = false) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // The leading bits give the length: 0xE2 >> 4 is 14, so three bytes. A continuation byte such as
  // 0x82 matches none of the tests and gives 0.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  // Must come before the loop, which reads n bytes from i without checking the end again.
  if (n == 0 || i + n > s.size()) return 0;
  // The mask keeps the payload of the lead byte: 0x1F, 0x0F or 0x07 for two, three or four bytes.
  // For E2 82 AC the value grows from 0x2 to 0x82 to 0x20AC.
  uint32_t cp = n == 1 ? c : c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d >> 6) != 2) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  // A value that would have fitted a shorter sequence is refused, so each character has one
  // spelling: C0 AF decodes to 0x2F with n = 2 and is turned down.
  if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
      (cp >= 0xD800 && cp <= 0xDFFF) || (!noncharacters && (cp == 0xFFFE || cp == 0xFFFF)))
    return 0;
  return n;
}

// The code point of the valid sequence of length n at s[i].
uint32_t CodePoint(std::string_view s, size_t i, size_t n) {
  uint32_t cp = static_cast<unsigned char>(s[i]);
  // Returns before the mask, which for n = 1 would be 0x3F and would cut 'A' (0x41) down to 1.
  if (n == 1) return cp;
  cp &= 0x7F >> n;
  for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return cp;
}

bool IsControl(uint32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }
// The mask clears the lowest bit and the plane, so one comparison finds the last two code points
// of every plane: 0x1FFFF & 0xFFFE is 0xFFFE.
bool IsNoncharacter(uint32_t cp) { return (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE; }

// White space and the characters that show nothing: a name of only these
// looks empty. The same list is the PostgreSQL schema's check_text.
bool IsBlank(uint32_t cp) {
  // Both ends of a range are included. A change here needs the same change in the PostgreSQL
  // schema, or the engines would judge a name differently.
  static constexpr uint32_t kRanges[][2] = {
      {0x0020, 0x0020},   {0x00A0, 0x00A0},   {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C},
      {0x115F, 0x1160},   {0x1680, 0x1680},   {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x2000, 0x200F},
      {0x2028, 0x202F},   {0x205F, 0x206F},   {0x3000, 0x3000},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},
      {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFF8},   {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
      {0xE0000, 0xE0FFF},
  };
  for (const auto& r : kRanges)
    if (cp >= r[0] && cp <= r[1]) return true;
  return false;
}

// Why text is refused as a name-like value of at most max characters, or
// nullopt. what names it in the reason ("A name", "A client id").
std::optional<std::string> RefuseText(std::string_view text, std::string_view what, size_t max, bool may_be_empty) {
  const std::string w(what);
  if (text.empty()) {
    if (may_be_empty) return std::nullopt;
    return w + " cannot be empty.";
  }
  size_t count = 0;
  bool blank = true;
  // Keeps the first bad character's reason while the loop runs on, because broken UTF-8 further
  // along and too great a length are reported ahead of it.
  std::optional<std::string> why;
  for (size_t i = 0, n; i < text.size(); i += n, ++count) {
    // Noncharacters are let through here so that they get their own reason below instead of "not
    // valid text". Dropping the first letter turns "A name" into "The name", so what has to begin
    // with the article "A".
    if ((n = Utf8Length(text, i, true)) == 0) return "The" + w.substr(1) + " is not valid text.";
    uint32_t cp = CodePoint(text, i, n);
    if (IsControl(cp)) why = why ? why : w + " cannot hold control characters.";
    else if (IsNoncharacter(cp)) why = why ? why : w + " cannot hold noncharacters (such as U+FFFE or U+FFFF).";
    if (!IsBlank(cp)) blank = false;
  }
  // Counts code points, not bytes: 200 two-byte letters fill 400 bytes and still pass a limit of
  // 200.
  if (count > max) return w + " can have at most " + std::to_string(max) + " characters.";
  if (why) return why;
  if (blank) return w + " cannot be only blanks.";
  return std::nullopt;
}

}  // namespace

namespace text {

// Statuses count from 1. A number outside the model's table is still shown, 0 as "status 0",
// instead of reading past the table.
std::string StatusName(int32_t status) {
  return status >= 1 && status <= static_cast<int32_t>(steps::kStatuses.size())
             ? std::string(steps::StatusName(status))
             : "status " + std::to_string(status);
}

std::string LocalTime(std::string_view stamp) {
  std::tm utc{};
  std::string text(stamp);
  // The whole stamp has to match: text left over after the Z, or no match at all, gives the input
  // back unchanged. WithLocalTimes relies on that to see that nothing was converted.
  const char* end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &utc);
  if (!end || *end) return text;
  // timegm reads the fields as UTC; mktime would take them as local time and shift the result.
  time_t t = timegm(&utc);
  std::tm local{};
  if (!localtime_r(&t, &local)) return text;
  char out[128];
  // The user's own format for a date and a time (LC_TIME).
  size_t n = std::strftime(out, sizeof out, "%x %X", &local);
  // strftime gives 0 when the result does not fit, and the stamp is then shown as it came.
  return n ? std::string(out, n) : text;
}

std::string WithLocalTimes(std::string_view message) {
  // " at " and a stamp as the store writes them: 2027-01-04T09:18:41Z.
  std::string out;
  size_t from = 0;
  for (size_t at; (at = message.find(" at ", from)) != std::string_view::npos;) {
    size_t start = at + 4;
    out.append(message.substr(from, start - from));
    // Moves on even when no stamp follows, so the search goes forward past every " at " and ends.
    from = start;
    // The length is tested first, which keeps both index reads inside the message. In "changed at
    // 2027-01-04T09:18:41Z." start is 11, the T stands at 21 and the Z at 30, and copying resumes
    // at 31 with the full stop.
    if (message.size() - start >= 20 && message[start + 10] == 'T' && message[start + 19] == 'Z') {
      std::string local = LocalTime(message.substr(start, 20));
      if (local != message.substr(start, 20)) {
        out += local;
        from = start + 20;
      }
    }
  }
  out.append(message.substr(from));
  return out;
}

// Never returns: it ends in a throw with kConflict. An empty who or when drops its part of the
// sentence, so "The set", "renamed", "ann" and no time give "The set was renamed by ann since this
// window showed it."
void Conflict(std::string_view what, std::string_view deed, std::string_view who, std::string_view when) {
  std::string by = who.empty() ? std::string() : " by " + std::string(who);
  std::string at = when.empty() ? std::string() : " at " + LocalTime(when);
  throw Error(kConflict,
              std::string(what) + " was " + std::string(deed) + by + at +
                  " since this window showed it. Nothing was changed; the window now shows the store as it is.",
              std::string(kStoreSource));
}

int32_t StepTarget(StatusStep step, int32_t status) {
  return steps::StepTarget(static_cast<steps::StatusStep>(step), status);
}

const Sample& SampleWorkgroup() {
  // Built on the first call and kept for the life of the program, so the reference returned stays
  // valid.
  static const Sample sample = [] {
    Sample out;
    out.workgroup = "Northfield Works";
    out.types = {{"PFD", "IsoA3Wide"},    {"PID", "IsoA1Wide"},    {"UFD", "IsoA2Wide"},
                 {"Layout", "IsoA0Wide"}, {"Loop", "IsoA4Tall"}, {"Sketch", ""}};
    out.cases = {{1, "Design case"}, {2, "Winter operation"}, {3, "Summer peak"}, {4, "Start-up & shutdown"}};
    // Gives the type's usual sheet size, or an empty text for a type not in the list; "Sketch" is
    // listed with an empty one.
    auto sheet_of = [&](std::string_view type) {
      for (const auto& t : out.types)
        if (t.name == type) return t.sheet_size;
      return std::string();
    };
    struct Set {
      const char* name;
      const char* type;
      std::vector<const char*> docs;
    };
    const Set sets[] = {
        {"Crude unit", "PFD",
         {"Crude overview", "Preheat train", "Desalter", "Atmospheric column", "Vacuum column",
          "Naphtha stabiliser", "Kerosene side stripper", "Diesel cooler"}},
        {"Tank farm", "PID",
         {"Tank 101", "Tank 102", "Tank 103", "Transfer pumps", "Loading bay", "Tank \"bund\" drains"}},
        {"Utilities", "UFD", {"Steam & condensate", "Cooling water", "Instrument air", "Nitrogen", "Fuel gas"}},
        {"Flare & relief", "PID", {"Flare header", "Knock-out drum", "Relief valves <north>"}},
        {"Spare parts", "PID", {}},
    };
    // A spread of revisions, statuses, cases and read-only documents.
    int n = 0;
    for (const auto& set : sets) {
      // The reference holds only until the next emplace_back, which may move the sets; it is used
      // up within this round.
      SampleSet& s = out.sets.emplace_back();
      s.name = set.name;
      for (const char* doc : set.docs) {
        // The counter runs on through all sets and the loose documents, so the spread does not
        // start again with each set. The first document has n = 1 and gets revision B, status 2
        // and case 2; the 11th and 22nd are the read-only ones.
        ++n;
        s.documents.push_back({doc, std::string(1, static_cast<char>('A' + n % 4)), 1 + n % 4, set.type,
                               sheet_of(set.type), 0, 0, 1 + n % 4, n % 11 == 0});
      }
    }
    struct Loose {
      const char* name;
      const char* type;
      const char* sheet;
      int status;
    };
    const Loose loose[] = {
        {"Site layout", "Layout", "IsoA0Wide", 4},     {"Plot plan", "Layout", "IsoA1Wide", 3},
        {"Block flow diagram", "PFD", "IsoA3Wide", 2}, {"Electrical single line", "UFD", "AnsiDWide", 1},
        {"Control room", "Layout", "IsoA2Wide", 1},    {"Fire water ring", "PID", "IsoA1Wide", 4},
        {"Drainage", "PID", "IsoA1Wide", 2},           {"Pipe rack sketch", "Sketch", "CustomSheetSize", 1},
        {"Analyser house", "Loop", "IsoA4Tall", 3},    {"Emergency shutdown", "Loop", "IsoA4Tall", 2},
        {"Legend & symbols", "PFD", "IsoA3Wide", 4},   {"Site roads", "Layout", "IsoA0Wide", 1},
        {"Substation", "UFD", "IsoA2Wide", 3},         {"Weather station", "Sketch", "IsoA4Wide", 1},
    };
    // The loose documents go into a last set that is given no name here.
    SampleSet& top = out.sets.emplace_back();
    for (const auto& d : loose) {
      ++n;
      // Only a custom sheet carries measures of its own, 420 and 1189.5; the named sizes leave
      // both at 0.
      bool custom = std::string_view(d.sheet) == "CustomSheetSize";
      top.documents.push_back({d.name, std::to_string(n % 3), d.status, d.type, d.sheet, custom ? 420.0 : 0.0,
                               custom ? 1189.5 : 0.0, n % 5 == 0 ? -1 : 1 + n % 4, false});
    }
    return out;
  }();
  return sample;
}

}  // namespace text

std::optional<Role> ParseRole(std::string_view text) {
  // Compares with RoleName, so the spelling has to match exactly: "checker" is found, "Checker" is
  // not. A new role must be added to this list as well as to the switch in RoleName.
  for (Role r : {Role::Author, Role::Checker, Role::Issuer, Role::Reader})
    if (RoleName(r) == text) return r;
  return std::nullopt;
}

std::string_view RoleName(Role role) {
  switch (role) {
    case Role::Author: return "author";
    case Role::Checker: return "checker";
    case Role::Issuer: return "issuer";
    case Role::Reader: return "reader";
  }
  return "";
}

// The names come from the model's table, matched by the step's number, so the two cannot drift
// apart.
std::string_view StepName(StatusStep step) {
  for (const auto& info : steps::kStatusSteps)
    if (static_cast<int>(info.step) == static_cast<int>(step)) return info.name;
  return "";
}

std::string SafeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t n = Utf8Length(text, i);
    // One bad byte is replaced at a time and reading resumes at the next, so valid text after it
    // is kept. U+FFFE counts as bad here, and its three bytes become three replacement characters.
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else if (n == 1 && (static_cast<unsigned char>(text[i]) < 0x20 || text[i] == 0x7F)) {
      out += ' ';
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::optional<std::string> RefuseName(std::string_view name) { return RefuseText(name, "A name", 200, false); }

std::optional<std::string> RefuseClientId(std::string_view id) { return RefuseText(id, "A client id", 200, true); }

std::optional<std::string> RefuseSheetSize(std::string_view size) {
  return RefuseText(size, "A sheet size", 40, false);
}

std::string NameKey(std::string_view name) {
  // Text the checks refused never gets here; anything ICU cannot take is
  // its own key.
  UErrorCode error = U_ZERO_ERROR;
  int32_t length = 0;
  // UTF-16 never needs more units than UTF-8 has bytes, so this size is enough, with one more for
  // the terminator.
  std::u16string wide(name.size() + 1, u'\0');
  u_strFromUTF8(wide.data(), static_cast<int32_t>(wide.size()), &length, name.data(), static_cast<int32_t>(name.size()),
                &error);
  if (U_FAILURE(error)) return std::string(name);
  wide.resize(static_cast<size_t>(length));
  // Lowercasing can lengthen a text: U+0130 becomes an i and a combining dot, two units for one.
  // The buffer therefore leaves room for three units each.
  std::u16string lower(wide.size() * 3 + 1, u'\0');
  // Set back before each call, because ICU functions do nothing when they are handed an error code
  // that already holds a failure.
  error = U_ZERO_ERROR;
  length = u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), wide.data(), static_cast<int32_t>(wide.size()),
                        "", &error);
  if (U_FAILURE(error)) return std::string(name);
  // One UTF-16 unit takes at most three bytes in UTF-8; a surrogate pair takes four for its two
  // units.
  std::string out(static_cast<size_t>(length) * 3 + 1, '\0');
  int32_t bytes = 0;
  error = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &bytes, lower.data(), length, &error);
  if (U_FAILURE(error)) return std::string(name);
  // Cuts the buffer to the bytes written; the zero bytes left behind would otherwise become part
  // of the key.
  out.resize(static_cast<size_t>(bytes));
  return out;
}

std::vector<std::optional<DocumentRow>> DemoStore::FindDocuments(const std::vector<std::string>& server_refs) {
  std::vector<std::optional<DocumentRow>> out;
  out.reserve(server_refs.size());
  // The plain version for an engine that does not override it: one FindDocument for each
  // reference. Results line up with server_refs by index, with nullopt for a document not found,
  // and a reference given twice is looked up twice.
  for (const auto& ref : server_refs) out.push_back(FindDocument(ref));
  return out;
}

bool DemoStore::IsConnectionString(std::string_view where) {
  if (where.starts_with("postgresql://") || where.starts_with("postgres://")) return true;
  // libpq's key=value form: the first word is a keyword followed by '='.
  // A file path holding '=' would need a '/' or a '.' before it.
  size_t eq = where.find('=');
  // Without an '=', or with one in first place, there is no keyword, so "store.sqlite" is a file.
  if (eq == std::string_view::npos || eq == 0) return false;
  // Blanks are allowed because libpq accepts them around the '='. "service=team" passes, while
  // "./a=b" fails at its dot and is a file; a bare "a=b" counts as a connection string.
  for (char c : where.substr(0, eq))
    if (!((c >= 'a' && c <= 'z') || c == '_' || c == ' ')) return false;
  return true;
}

std::unique_ptr<DemoStore> DemoStore::Open(const std::string& where, Options options) {
  // Both engines get the same options, and what does not begin like a connection string goes to
  // SQLite as a path.
  if (IsConnectionString(where)) return PgStore::Open(where, options);
  return SqliteStore::Open(where, options);
}

}  // namespace qn::demo
