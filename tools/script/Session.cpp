/*
 * Plays a scenario's commands in order and writes one output line for each thing the host or the
 * user would see. RunCommand sends a command on by its category; answers and menu choices go into
 * the platform's queues, New Document steps into the session's own. Control also comes back from
 * below: the platform calls OnModal when a form is shown modally and OnRecord for what it shows,
 * and the component calls OnEvent through the sink. Commands can therefore nest, as when an event
 * raised by one command runs a reaction before that command is finished. Queued answers must be in
 * place before the action that uses them.
 */
#include "tools/script/Session.h"

#include <optional>

#include "browser/frmDocManager.h"
#include "dialogs/frmDocNew.h"
#include "platform/CaseCatalog.h"
#include "platform/Error.h"
#include "platform/controls/Form.h"
#include "tools/script/Workspace.h"

namespace qn::script {

using controls::Form;

// The host's event sink: every event goes to the session.
class Session::Sink : public QNDocManagerEvents {
 public:
  explicit Sink(Session& s) : session_(s) {}
  void OnEvent(DocManagerEvent id, Variant* argument) override { session_.OnEvent(id, argument); }

 private:
  // The sink does not keep the session alive, so no event may arrive through it once the session
  // is gone.
  Session& session_;
};

// The error service of the host product: each report and trace line is a line.
class Session::Recorder : public ErrorService {
 public:
  explicit Recorder(Output& out) : out_(out) {}
  void Log(const LogEntry& e) override {
    out_.Line({"log", e.source, e.description, e.help_file, std::to_string(e.help_context),
               std::to_string(e.number), e.procedure, std::to_string(e.style), std::to_string(e.value),
               e.flag ? "True" : "False"});
  }
  void Trace(const std::string& text) override { out_.Line({"trace", text}); }

 private:
  Output& out_;
};

// The platform is installed and the error service put in place before the manager exists, so
// whatever it does while being built already meets both. The handlers capture this, which is why
// the destructor takes them off again.
Session::Session(Output& out)
    : out_(out),
      platform_(headless::HeadlessPlatform::Create()),
      installation_(platform_->Install()),
      errors_(std::make_unique<ScopedErrorService>(std::make_shared<Recorder>(out))) {
  platform_->SetModalHandler([this](Form& form) { OnModal(form); });
  platform_->SetRecordHook([this](const headless::Record& r) { OnRecord(r); });
  manager_ = std::make_unique<QNDocManager>(platform_);
  manager_->SetCaseCatalogFactory([] { return std::make_shared<ScriptCaseCatalog>(); });
  sink_ = std::make_shared<Sink>(*this);
  manager_->AddEventSink(sink_);
}

Session::~Session() {
  // The component goes first, while the platform and the error service it
  // reports to are still in place.
  manager_.reset();
  platform_->SetModalHandler(nullptr);
  platform_->SetRecordHook(nullptr);
}

void Session::Run(Scenario& scenario) {
  // A top-level command runs once, so its words may be taken.
  for (Command& cmd : scenario.commands) RunCommand(cmd, cmd.args.empty() ? nullptr : &cmd.args[0]);
}

// Only Run passes a spare word. Reactions may run again at the next event, so they pass none and
// their words stay whole.
void Session::RunCommand(const Command& cmd, std::string* spare) {
  switch (CategoryOf(cmd.op)) {
    case Category::Host:
      RunHost(cmd, spare);
      return;
    case Category::Dump:
      RunDump(cmd);
      return;
    case Category::User:
      // With no window open this passes null, and RunUser reports the command as refused.
      RunUser(cmd, manager_->Window().get());
      return;
    case Category::Queue:
      break;
  }
  switch (cmd.op) {
    case Op::Answer:
      platform_->QueueAnswer(cmd.code);
      // The text is queued in step with the platform's answer; OnRecord compares the two lengths
      // to tell which answer was used.
      answer_texts_.push_back(cmd.text);
      break;
    case Op::Menu:
      platform_->QueueMenuChoice(cmd.args[0]);
      menu_texts_.push_back(cmd.text);
      break;
    case Op::MenuDismiss:
      platform_->QueueMenuDismiss();
      menu_texts_.push_back(cmd.text);
      break;
    case Op::NewDoc:
      newdocs_.push_back(cmd.steps);
      break;
    default:
      break;
  }
}

void Session::OnModal(Form& form) {
  if (auto* dialog = dynamic_cast<frmDocNew*>(&form)) {
    PlayNewDocument(*dialog);
    return;
  }
  auto* browser = dynamic_cast<frmDocManager*>(&form);
  if (!browser) return;  // a form the runner knows nothing of: the platform closes it
  auto window = std::static_pointer_cast<frmDocManager>(browser->shared_from_this());
  // The block is taken and cleared before it runs, so a browser shown modally in the meantime does
  // not play the same commands again.
  const std::vector<Command>* block = pending_block_;
  pending_block_ = nullptr;
  if (block) RunBlock(*block, window);
  // The user is done: the system close command ends the modal run.
  if (window->IsShown()) window->SystemClose();
}

void Session::RunBlock(const std::vector<Command>& block, const std::shared_ptr<frmDocManager>& window) {
  for (const Command& cmd : block) {
    // User commands act on the window of this modal run. The others take effect where they stand,
    // so newdoc steps must come before the click that opens the dialog.
    if (CategoryOf(cmd.op) == Category::User)
      RunUser(cmd, window.get());
    else
      RunCommand(cmd);
  }
}

void Session::OnEvent(DocManagerEvent id, Variant* argument) {
  std::string name(EventName(id));
  // The event line is written before any reaction runs, so the reaction's own lines follow it. A
  // Cancel event shows its name alone, even when it has an argument.
  if (id == DocManagerEvent::Cancel || !argument) {
    out_.Line({"event", name});
  } else if (auto doc = argument->ObjectAs<xml::Document>()) {
    out_.Line({"event", name, doc->Xml()});
  } else if (argument->IsNothing()) {
    out_.Line({"event", name, "none"});
  } else {
    // Declared outside the guarded call, so a value that cannot be turned into text still gives an
    // event line, with an empty last field.
    std::string text;
    IgnoreFailures([&] { text = argument->ToText(); });
    out_.Line({"event", name, text});
  }
  auto it = reactions_.find(id);
  if (it == reactions_.end()) return;
  std::vector<Command> reaction = it->second;  // a later `on` may replace it meanwhile
  for (const Command& cmd : reaction) RunCommand(cmd);
}

namespace {

std::string Bit(bool b) { return b ? "1" : "0"; }

}  // namespace

void Session::PlayNewDocument(frmDocNew& dialog) {
  // Holds the dialog while its own steps may close it; its fields are still read after the last
  // step.
  auto keep = dialog.shared_from_this();
  std::string set_key;
  if (auto* item = dialog.cbHierarchy.SelectedItem()) set_key = item->Key();
  out_.Line({"dialog", dialog.txtName.Text(), set_key, dialog.cbCase.Text(), dialog.cbDiagram.Text(),
             Bit(dialog.cbDiagram.Enabled())});

  std::optional<std::vector<NewDocStep>> answer;
  // The steps leave the queue before the first one is played, so another dialog opened meanwhile
  // would take the next entry. With nothing queued the dialog is cancelled.
  if (!newdocs_.empty()) {
    answer = std::move(newdocs_.front());
    newdocs_.pop_front();
  }
  auto step_result = [&](const std::string& text, controls::UserResult r) {
    if (!r) Refused("newdoc " + text, r.reason);
  };
  if (!answer) {
    step_result("cancel", dialog.cmdCancel.UserClick());
  } else {
    for (const NewDocStep& step : *answer) {
      // Steps left over after the dialog has closed are each reported. With ok followed by a name
      // step, ok closes the dialog and the name step is refused as "not shown".
      if (!dialog.IsShown()) {
        Refused("newdoc " + step.text, dialog.Name() + " is not shown");
        continue;
      }
      switch (step.kind) {
        case NewDocStepKind::Name:
          step_result(step.text, dialog.txtName.UserSetText(step.arg));
          break;
        case NewDocStepKind::Set:
          step_result(step.text, dialog.cbHierarchy.UserChoose(step.arg));
          break;
        case NewDocStepKind::Case:
          step_result(step.text, dialog.cbCase.UserChoose(step.arg));
          break;
        case NewDocStepKind::Diagram:
          step_result(step.text, dialog.cbDiagram.UserChoose(step.arg));
          break;
        case NewDocStepKind::Tab:
          step_result(step.text, dialog.UserKey(controls::Key::Tab));
          break;
        case NewDocStepKind::Ok:
          step_result(step.text, dialog.cmdOK.UserClick());
          break;
        case NewDocStepKind::Cancel:
          step_result(step.text, dialog.cmdCancel.UserClick());
          break;
        case NewDocStepKind::Close:
          step_result(step.text, dialog.UserKey(controls::Key::AltF4));
          break;
      }
    }
  }
  // Whatever the steps did, the dialog must not stay up: if the system close leaves it shown, it
  // is hidden directly.
  if (dialog.IsShown()) dialog.SystemClose();
  if (dialog.IsShown()) dialog.Hide();
  out_.Line({"dialog-closed", dialog.m_bOk ? "ok" : "cancel"});
}

void Session::OnRecord(const headless::Record& record) {
  if (const auto* box = std::get_if<headless::MessageBoxRecord>(&record)) {
    std::string taken;
    // Drops texts until as many are left as the platform has pending. With two answers queued and
    // one used, 2 > 1 drops the first text and taken names it; if none was used, taken stays
    // empty.
    while (answer_texts_.size() > platform_->PendingAnswers()) {
      taken = answer_texts_.front();
      answer_texts_.pop_front();
    }
    out_.Line({"msgbox", box->title, box->prompt, std::to_string(box->buttons), AnswerWord(box->answer)});
    if (!box->note.empty()) Refused(taken, "not a button of this box");
  } else if (const auto* popup = std::get_if<headless::PopupRecord>(&record)) {
    std::string taken;
    while (menu_texts_.size() > platform_->PendingMenuChoices()) {
      taken = menu_texts_.front();
      menu_texts_.pop_front();
    }
    std::string enabled;
    // Joins the names with commas and no trailing one: "a" and "b" become "a,b".
    for (size_t i = 0; i < popup->enabled.size(); ++i) enabled += (i ? "," : "") + popup->enabled[i];
    std::string align = popup->align + (popup->at_mouse ? " (mouse)" : "");
    out_.Line({"popup", popup->menu, NumberText(popup->point.x) + "," + NumberText(popup->point.y), align,
               enabled, popup->choice.empty() ? "dismissed" : popup->choice});
    if (!popup->note.empty()) {
      // The platform's note reads "refused NAME (why)".
      std::string why = popup->note;
      // Keeps only what stands in the last brackets. For "refused Open (disabled)", the bracket is
      // at 13 and the size is 23, so 8 characters from 14 give "disabled". A note of another shape
      // is reported whole.
      if (auto open = why.rfind('('); open != std::string::npos && why.back() == ')')
        why = why.substr(open + 1, why.size() - open - 2);
      Refused(taken, why);
    }
  } else if (const auto* pointer = std::get_if<headless::PointerRecord>(&record)) {
    std::string what = pointer->pointer == controls::kPointerHourglass ? "hourglass"
                       : pointer->pointer == controls::kPointerDefault ? "default"
                                                                       : std::to_string(pointer->pointer);
    out_.Line({"pointer", what});
  } else if (const auto* debug = std::get_if<headless::DebugRecord>(&record)) {
    out_.Line({"debug", debug->line});
  }
  // Modal shows and closes are not host-visible; the dialog lines cover the
  // New Document dialog.
}

void Session::Refused(const std::string& what, const std::string& why) { out_.Line({"refused", what, why}); }

void Session::Failed(const std::string& what, const std::exception& e) {
  // An exception that is itself an Error is reported with its own number and description; for
  // others CurrentError supplies them.
  Error err = CurrentError(e);
  if (const auto* q = dynamic_cast<const Error*>(&e)) err = *q;
  out_.Line({"error", what, std::to_string(err.Number()), err.Description()});
}

}  // namespace qn::script
