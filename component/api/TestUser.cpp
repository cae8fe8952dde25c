// The API's test user: the library's own (component/TestUser.h), which
// the binary interface's test user is too.
#include "component/internal/Access.h"

#include <utility>

#include "component/QNDocManager.h"
#include "component/TestUser.h"

namespace qn::api {

// The API object's whole state: the library's user is held by value, so it is created with the
// wrapper and goes when d_ is deleted.
struct TestUser::Data {
  qn::TestUser user;
};

TestUser::TestUser() : d_(new Data{}) {}
// A test user destroyed inside its own OnShown handler: the library's keeps
// what the running show needs until it returns.
TestUser::~TestUser() { delete d_; }

// The reference points into d_, so it is good only as long as the API user it was taken from.
qn::TestUser& detail::Access::User(api::TestUser& user) { return user.d_->user; }

// The API manager is unwrapped first, so the library's user plays the library's own manager and
// not the wrapper around it.
void TestUser::Play(QNDocManager& manager) { d_->user.Play(detail::Access::Manager(manager)); }
// The handler is taken by value and moved on, so this layer keeps no copy of it.
void TestUser::OnShown(std::function<void(const std::string& form)> handler) { d_->user.OnShown(std::move(handler)); }

// From here to the end each call passes its arguments on unchanged and hands back the library's
// answer. Keys, names and row numbers are not checked at this layer, and whatever the library
// throws reaches the host as it is. A new action needs its behaviour in qn::TestUser first, and
// then one line here.
void TestUser::LookIn(const std::string& key) { d_->user.LookIn(key); }
void TestUser::ClickRow(const std::string& key, int32_t modifiers, int32_t button) { d_->user.ClickRow(key, modifiers, button); }
void TestUser::DoubleClickRow(const std::string& key) { d_->user.DoubleClickRow(key); }
void TestUser::ClickEmpty(int32_t button) { d_->user.ClickEmpty(button); }
void TestUser::Click(const std::string& name) { d_->user.Click(name); }
void TestUser::Tool(const std::string& key) { d_->user.Tool(key); }
void TestUser::NextMenuChoice(const std::string& entry) { d_->user.NextMenuChoice(entry); }
void TestUser::NextAnswer(int32_t answer) { d_->user.NextAnswer(answer); }
void TestUser::StartRename(const std::string& key) { d_->user.StartRename(key); }
void TestUser::EndRename(const std::string& text) { d_->user.EndRename(text); }
void TestUser::CancelRename() { d_->user.CancelRename(); }
void TestUser::Type(const std::string& name, const std::string& text) { d_->user.Type(name, text); }
void TestUser::Choose(const std::string& name, const std::string& entry) { d_->user.Choose(name, entry); }
void TestUser::Key(const std::string& name) { d_->user.Key(name); }
// The queries are const and keep nothing here, so each call asks the library's user afresh.
std::string TestUser::FormName() const { return d_->user.FormName(); }
int32_t TestUser::RowCount() const { return d_->user.RowCount(); }
std::string TestUser::RowKey(int32_t i) const { return d_->user.RowKey(i); }
std::string TestUser::RowText(int32_t i) const { return d_->user.RowText(i); }
bool TestUser::RowSelected(int32_t i) const { return d_->user.RowSelected(i); }
std::string TestUser::Level() const { return d_->user.Level(); }
std::string TestUser::Value(const std::string& name) const { return d_->user.Value(name); }
std::string TestUser::Entries(const std::string& name) const { return d_->user.Entries(name); }
std::string TestUser::Commands() const { return d_->user.Commands(); }
bool TestUser::Enabled(const std::string& name) const { return d_->user.Enabled(name); }
int32_t TestUser::RecordCount() const { return d_->user.RecordCount(); }
std::string TestUser::Record(int32_t i) const { return d_->user.Record(i); }

}  // namespace qn::api
