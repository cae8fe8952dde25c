// The binary object model on its own: text at the boundary, tagged values to
// and from Variants, GUID text.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "platform/ErrorService.h"
#include "platform/dispatch/Binary.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/MemberTable.h"
#include "platform/dispatch/XmlDocumentObject.h"
#include "platform/xml.h"
#include "tests/support/Recording.h"

namespace qn::binary {
namespace {

// Each row is converted twice, by ToUtf16 directly and through an allocated qn_text, so the two
// paths must agree. The text read back equals the input only for well-formed UTF-8; otherwise it
// holds U+FFFD, written EF BF BD.
TEST(BinaryText, Utf16RoundTripsAndBadInputTurnsIntoReplacements) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
    std::string back;  // what the UTF-16 reads as
  };
  // Ill-formed input yields one replacement per rejected byte, not one per sequence: the encoded
  // surrogate ED A0 80 gives three and the truncated E2 82 gives two. The literal after \xFF is
  // split because "b" would otherwise be read as another hex digit.
  const Case cases[] = {
      {"", u"", ""},
      {"plain", u"plain", "plain"},
      {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9", "\xC3\xA9t\xC3\xA9"},
      {"\xF0\x9F\x93\x90", u"\U0001F4D0", "\xF0\x9F\x93\x90"},                       // a surrogate pair
      {"a\xFF" "b", u"a\uFFFD" "b", "a\xEF\xBF\xBD" "b"},                              // not UTF-8
      {"\xC0\xAF", u"\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD"},                       // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // encoded surrogate
      {"\xE2\x82", u"\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD"},                       // cut short
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(ToUtf16(c.utf8), c.utf16);
    qn_text t = NewText(c.utf8);
    // Length counts UTF-16 units without the terminator, so U+1F4D0 counts as 2 although it is one
    // character and four bytes of UTF-8.
    EXPECT_EQ(qn_text_length(t), c.utf16.size());
    EXPECT_EQ(t[qn_text_length(t)], 0);
    EXPECT_EQ(TextOf(t), c.back);
    qn_text_free(t);
  }
  // A low surrogate with no high one before it, then a high one with nothing after it: each
  // becomes its own replacement. The array has no terminator, so the length is passed.
  const uint16_t lone[] = {'x', 0xDC00, 0xD800};
  EXPECT_EQ(ToUtf8(lone, 3), "x\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(TextOf(nullptr), "");
  // With room for a terminator this length no longer fits in 32 bits; the answer must be null, not
  // a short block.
  EXPECT_EQ(qn_text_alloc(nullptr, 0xFFFFFFFFu), nullptr);
}

TEST(BinaryValues, EachKindCrossesBothWays) {
  qn_value v{};
  FromVariant(Variant(true), v);
  EXPECT_EQ(v.kind, QN_KIND_BOOL);
  // True crosses as -1, all sixteen bits set, not as 1.
  EXPECT_EQ(v.u.boolean, -1);
  EXPECT_TRUE(ToVariant(v).ToBoolean());
  FromVariant(Variant(false), v);
  EXPECT_EQ(v.u.boolean, 0);
  FromVariant(Variant(int32_t{-7}), v);
  EXPECT_EQ(v.kind, QN_KIND_I4);
  EXPECT_EQ(ToVariant(v).ToInteger(), -7);
  FromVariant(Variant(2.5), v);
  EXPECT_EQ(v.kind, QN_KIND_R8);
  FromVariant(Variant::Null(), v);
  EXPECT_EQ(v.kind, QN_KIND_NULL);
  EXPECT_TRUE(ToVariant(v).IsNull());
  // Nothing has no kind of its own: it travels as an object value and must read back as Nothing,
  // distinct from Null.
  FromVariant(Variant::Nothing(), v);
  EXPECT_EQ(v.kind, QN_KIND_OBJECT);
  EXPECT_TRUE(ToVariant(v).IsNothing());
  FromVariant(Variant("t\xC3\xA9xt"), v);
  EXPECT_EQ(v.kind, QN_KIND_TEXT);
  EXPECT_EQ(ToVariant(v).ToText(), "t\xC3\xA9xt");
  // Unlike the numbers before it, a text value owns an allocation, so it is cleared here, which
  // also resets the kind to empty.
  qn_value_clear(&v);
  EXPECT_EQ(v.kind, QN_KIND_EMPTY);

  qn_value i2{};
  i2.kind = QN_KIND_I2;
  i2.u.i2 = -3;
  EXPECT_EQ(ToVariant(i2).ToInteger(), -3);
  int16_t b = QN_BOOL_TRUE;
  qn_value byref{};
  // The by-reference flag is combined with the base kind, and the union then holds a pointer to
  // the caller's variable. A null pointer there has to throw instead of being read.
  byref.kind = QN_KIND_BOOL | QN_KIND_BYREF;
  byref.u.pboolean = &b;
  EXPECT_TRUE(ToVariant(byref).ToBoolean());
  byref.u.pboolean = nullptr;
  EXPECT_THROW(ToVariant(byref), Error);
  // An argument left out is an error value carrying this one code; it converts to Empty instead of
  // throwing.
  qn_value missing{};
  missing.kind = QN_KIND_ERROR;
  missing.u.error = QN_E_PARAM_NOT_FOUND;
  EXPECT_TRUE(IsMissing(missing));
  EXPECT_TRUE(ToVariant(missing).IsEmpty());
  qn_value odd{};
  odd.kind = 0x0FFF;
  EXPECT_THROW(ToVariant(odd), Error);
  // A Variant by reference to another by reference is refused.
  qn_value inner{};
  inner.kind = QN_KIND_VALUE | QN_KIND_BYREF;
  // Pointing inner at itself means that code following references without a limit would never
  // finish.
  inner.u.pvalue = &inner;
  qn_value outer{};
  outer.kind = QN_KIND_VALUE | QN_KIND_BYREF;
  outer.u.pvalue = &inner;
  EXPECT_THROW(ToVariant(outer), Error);
}

TEST(BinaryValues, ADocumentComesBackAsItselfAndOtherObjectsAreKept) {
  auto doc = xml::Document::Parse("<Root/>");
  qn_value v{};
  FromVariant(Variant(doc), v);
  ASSERT_EQ(v.kind, QN_KIND_OBJECT);
  // This compares pointers: the very same document must come back, not an equal copy parsed again.
  EXPECT_EQ(ToVariant(v).ObjectAs<xml::Document>(), doc);
  // Any object that is not one of ours travels as itself.
  qn_value again{};
  {
    Variant foreign(std::make_shared<DispatchRef>(v.u.object));  // takes v's reference
    // DispatchRef now owns the reference, so v is overwritten without being cleared; clearing it
    // would release the object twice. The scope then ends foreign, leaving again to keep the
    // object alive on its own reference.
    v = qn_value{};
    FromVariant(foreign, again);
  }
  EXPECT_EQ(ToVariant(again).ObjectAs<xml::Document>(), doc);
  qn_value_clear(&again);
  EXPECT_THROW(FromVariant(Variant(std::make_shared<Object>()), v), Error);
  // Every reference taken above must have been given back by now, including on the path that
  // threw.
  EXPECT_EQ(LiveObjects(), 0);
}

TEST(BinaryGuids, TextFormIsReadBackAndMalformedTextRefused) {
  const qn_guid g = QN_IID_CONNECTION_POINT_CONTAINER;
  EXPECT_EQ(GuidText(g), "{B196B284-BAB4-101A-B69C-00AA00341D07}");
  qn_guid back{};
  ASSERT_TRUE(ParseGuid("{b196b284-bab4-101a-b69c-00aa00341d07}", back));
  EXPECT_TRUE(SameGuid(g, back));
  // In order: empty, braces only, no braces, a digit that is not hex, a hyphen moved to the end so
  // the length stays right, and a trailing character.
  for (const char* bad : {"", "{}", "B196B284-BAB4-101A-B69C-00AA00341D07",
                          "{B196B284-BAB4-101A-B69C-00AA00341D0G}", "{B196B284BAB4-101A-B69C-00AA00341D07-}",
                          "{B196B284-BAB4-101A-B69C-00AA00341D07}x"})
    EXPECT_FALSE(ParseGuid(bad, back)) << bad;
}

// What escapes a call at the boundary comes back as what it was, and is
// reported with what it said.
TEST(BinaryFailures, AnEscapedExceptionGivesItsOwnCodeAndIsReported) {
  struct Case {
    std::function<void()> thrower;
    qn_result code;
    std::string reported;  // empty: nothing reported
  };
  // An Error whose number is already a failure code keeps it, while a runtime number such as 5
  // becomes QN_E_FAIL. Running out of memory is the one case that is not reported.
  const Case cases[] = {
      {[] { throw std::bad_alloc(); }, QN_E_OUT_OF_MEMORY, ""},
      {[] { throw Error(QN_E_REGISTRY_WRITE, "registry full", "registry"); }, QN_E_REGISTRY_WRITE, "registry full"},
      {[] { throw Error(5, "Invalid procedure call or argument"); }, QN_E_FAIL, "Invalid procedure call or argument"},
      {[] { throw std::runtime_error("disk gone"); }, QN_E_FAIL, "disk gone"},
      {[] { throw 42; }, QN_E_UNEXPECTED, "an exception of unknown type"},
  };
  for (const Case& c : cases) {
    auto recorder = std::make_shared<testing::RecordingErrorService>();
    ScopedErrorService scope(recorder);
    qn_result code = QN_OK;
    try {
      c.thrower();
    } catch (...) {
      // CurrentFailure is not handed the exception, so it has to be called inside the catch block,
      // while the exception is still being handled. Its argument becomes the reported procedure.
      code = CurrentFailure("Export");
    }
    EXPECT_EQ(code, c.code) << c.reported;
    if (c.reported.empty()) {
      EXPECT_TRUE(recorder->logs.empty());
    } else {
      ASSERT_EQ(recorder->logs.size(), 1u) << c.reported;
      EXPECT_EQ(recorder->logs[0].description, c.reported);
      EXPECT_EQ(recorder->logs[0].procedure, "Export");
    }
  }
}

// A member table's object: records what each handler was given.
class Probe : public DispatchObject {
 public:
  using Table = MemberTable<Probe>;
  explicit Probe(const Table& table) : DispatchObject(table, XmlDocumentObject::LibraryDescription()) {}
  std::vector<Args> calls;
};

constexpr qn_guid kProbeIid = {0x11111111u, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};

// Returning the argument count lets a caller see whether defaults were filled in before the
// handler ran.
Variant Record(Probe& p, Args& a) {
  p.calls.push_back(a);
  return Variant(static_cast<int32_t>(a.size()));
}

TEST(MemberTables, TheTableDescribesLooksUpAndDispatchesAndChecksArgumentsFirst) {
  // Count's get and put share an id and a name and are told apart by invoke kind. The default of
  // "all" is given as text and has to arrive as a Boolean.
  static const Probe::Table table(
      kProbeIid, u"_Probe", QN_INTERFACE_DISPATCH,
      {{1, u"Count", QN_INVOKE_GET, QN_TYPE_I4, {}, Record},
       {1, u"Count", QN_INVOKE_PUT, QN_TYPE_NONE, {{u"n", QN_TYPE_I4, QN_PARAM_IN}}, Record},
       {2, u"Pick", QN_INVOKE_METHOD, QN_TYPE_I4,
        {{u"what", QN_TYPE_TEXT, QN_PARAM_IN}, {u"all", QN_TYPE_BOOL, QN_PARAM_IN | QN_PARAM_OPTIONAL | QN_PARAM_HAS_DEFAULT, nullptr, u"True"}},
        Record}});
  const qn_interface_desc& d = table.Desc();
  ASSERT_EQ(d.member_count, 3u);
  EXPECT_EQ(ToUtf8(d.members[2].params[1].default_text), "True");
  // The kind argument is a mask: id 1 has no method, but its get matches. The result points into
  // the array the description exposes.
  EXPECT_EQ(table.Find(1, QN_INVOKE_GET | QN_INVOKE_METHOD), &d.members[0]);
  EXPECT_EQ(table.Find(1, QN_INVOKE_PUT), &d.members[1]);
  EXPECT_EQ(table.Find(2, QN_INVOKE_PUT), nullptr);
  int32_t id = 0;
  const std::u16string pick = u"PICK";
  EXPECT_EQ(table.IdOfName(reinterpret_cast<const uint16_t*>(pick.data()), 4, &id), QN_OK);
  EXPECT_EQ(id, 2);

  // The new object starts with a reference that belongs to this test. The probe pointer is only
  // borrowed, so its calls must be read before the release at the end.
  auto* probe = new Probe(table);
  qn_dispatch* p = probe->AsDispatch();
  auto call = [&](int32_t member, uint16_t kind, std::vector<qn_value> args, qn_value* result) {
    qn_args a{args.data(), static_cast<uint32_t>(args.size())};
    qn_exception e{};
    uint32_t bad = 0;
    qn_result r = p->vtbl->invoke(p, member, 1033, kind, &a, result, &e, &bad);
    qn_exception_clear(&e);
    // The helper takes over the arguments passed to it and clears them after the call, so the text
    // built below is not freed again.
    for (auto& v : args) qn_value_clear(&v);
    return r;
  };
  qn_value text{};
  text.kind = QN_KIND_TEXT;
  text.u.text = NewText("x");
  qn_value result{};
  // The optional argument left off reaches the handler as its default.
  EXPECT_EQ(call(2, QN_INVOKE_METHOD, {text}, &result), QN_OK);
  // One argument was passed but the handler counted two.
  EXPECT_EQ(result.u.i4, 2);
  ASSERT_EQ(probe->calls.size(), 1u);
  EXPECT_TRUE(probe->calls[0][1].ToBoolean());
  // Refused before any handler runs: no argument, too many, a put without
  // its value, an object for a text.
  qn_value object{};
  object.kind = QN_KIND_OBJECT;
  qn_value one{};
  one.kind = QN_KIND_I4;
  // The same empty list gives different errors: a method reports its missing required argument, a
  // put reports a wrong count.
  EXPECT_EQ(call(2, QN_INVOKE_METHOD, {}, &result), QN_E_PARAM_NOT_OPTIONAL);
  EXPECT_EQ(call(2, QN_INVOKE_METHOD, {one, one, one}, &result), QN_E_BAD_PARAM_COUNT);
  EXPECT_EQ(call(1, QN_INVOKE_PUT, {}, &result), QN_E_BAD_PARAM_COUNT);
  EXPECT_EQ(call(2, QN_INVOKE_METHOD, {object}, &result), QN_E_TYPE_MISMATCH);
  EXPECT_EQ(probe->calls.size(), 1u);
  p->vtbl->release(AsUnknown(p));
}

TEST(MemberTables, ATableThatCouldNotBeDispatchedIsRefused) {
  using Table = Probe::Table;
  // Refused in order: an id and kind listed twice, one id under two names, a put without a value
  // parameter, a default on a parameter not marked optional, a required parameter after an
  // optional one, and a member without a handler.
  const std::vector<std::vector<Table::Member>> cases = {
      {{1, u"A", QN_INVOKE_GET, QN_TYPE_I4, {}, Record}, {1, u"A", QN_INVOKE_GET, QN_TYPE_I4, {}, Record}},
      {{1, u"A", QN_INVOKE_GET, QN_TYPE_I4, {}, Record},
       {1, u"B", QN_INVOKE_PUT, QN_TYPE_NONE, {{u"v", QN_TYPE_I4, QN_PARAM_IN}}, Record}},
      {{1, u"A", QN_INVOKE_PUT, QN_TYPE_NONE, {}, Record}},
      {{1, u"A", QN_INVOKE_METHOD, QN_TYPE_NONE, {{u"v", QN_TYPE_I4, QN_PARAM_IN, nullptr, u"1"}}, Record}},
      {{1, u"A", QN_INVOKE_METHOD, QN_TYPE_NONE,
        {{u"v", QN_TYPE_I4, QN_PARAM_IN | QN_PARAM_OPTIONAL}, {u"w", QN_TYPE_I4, QN_PARAM_IN}}, Record}},
      {{1, u"A", QN_INVOKE_METHOD, QN_TYPE_NONE, {}, nullptr}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_THROW(Table(kProbeIid, u"_Probe", QN_INTERFACE_DISPATCH, cases[i]), Error);
  }
  // Members without code are what an event interface has.
  EXPECT_NO_THROW(Table(kProbeIid, u"_Events", QN_INTERFACE_DISPATCH | QN_INTERFACE_SOURCE, cases.back()));
}

}  // namespace
}  // namespace qn::binary
