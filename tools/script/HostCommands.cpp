// The host's side: each host command is one call of the component's API.
#include "browser/frmDocManager.h"
#include "platform/Error.h"
#include "platform/xml.h"
#include "tools/script/Session.h"
#include "tools/script/Workspace.h"

namespace qn::script {

namespace {

// The scenario checked the text already; an empty text is an empty document.
xml::DocumentPtr ParseDocument(const std::string& text) {
  // Create gives an empty document, so LoadXml is skipped for an empty text, and a text that fails
  // to parse throws kInvalidArgument with the parser's reason, which RunHost reports like any
  // failed host call.
  auto doc = xml::Document::Create();
  if (!text.empty() && !doc->LoadXml(text)) throw Error(errors::kInvalidArgument, doc->ParseError());
  return doc;
}

// Keeps the kind of number the scenario wrote: ReadNumber sets integral for 5, which goes out as
// an int32_t, but not for 5.0, 1e3 or 3000000000, which go out as doubles.
Variant NumberVariant(const Command& cmd) {
  return cmd.integral ? Variant(static_cast<int32_t>(cmd.number)) : Variant(cmd.number);
}

std::string TrueFalse(bool b) { return b ? "True" : "False"; }

}  // namespace

// Runs one host command; an exception is reported under the command's own text and ends only that
// command. If spare is given, Load moves the text out of it instead of copying cmd's, so the
// caller must not need that string afterwards.
void Session::RunHost(const Command& cmd, std::string* spare) {
  try {
    switch (cmd.op) {
      case Op::Name: {
        std::string name = cmd.args[0];
        manager_->Name(name);
        break;
      }
      case Op::AllowAllStatii:
        manager_->AllowAllDocumentStatii(cmd.flag);
        break;
      case Op::AllowCreate: {
        bool allow = cmd.flag;
        manager_->AllowCreate(allow);
        break;
      }
      case Op::AllowCreateQuery:
        out_.Line({"allow-create", TrueFalse(manager_->AllowCreate())});
        break;
      case Op::Templates: {
        auto doc = ParseDocument(cmd.args[0]);
        manager_->DrawingTemplates(doc);
        break;
      }
      case Op::Workspace: {
        ObjectPtr workspace = std::make_shared<ScriptWorkspace>(cmd.cases);
        manager_->WorkSpace(workspace);
        break;
      }
      case Op::Load: {
        Variant v(spare ? std::move(*spare) : cmd.args[0]);
        manager_->LoadWorkgroup(v);
        break;
      }
      case Op::LoadDom: {
        Variant v(ParseDocument(cmd.args[0]));
        manager_->LoadWorkgroup(v);
        break;
      }
      case Op::LoadNumber: {
        Variant v = NumberVariant(cmd);
        manager_->LoadWorkgroup(v);
        break;
      }
      case Op::Refresh: {
        auto doc = ParseDocument(cmd.args[0]);
        manager_->Refresh(doc);
        break;
      }
      case Op::PutSelection:
        manager_->CurrentSelectionXML(Variant(cmd.args[0]));
        break;
      case Op::PutSelectionElement: {
        auto doc = ParseDocument(cmd.args[0]);
        manager_->CurrentSelectionXML(xml::ToVariant(doc->DocumentElement()));
        break;
      }
      case Op::PutSelectionNumber:
        manager_->CurrentSelectionXML(NumberVariant(cmd));
        break;
      case Op::GetSelection: {
        Variant answer = manager_->CurrentSelectionXML();
        // A null result here, for an answer that holds no document, is printed as "none".
        auto doc = answer.ObjectAs<xml::Document>();
        out_.Line({"selection", doc ? doc->Xml() : std::string("none")});
        break;
      }
      case Op::Filters: {
        // All three are read before the line is written, so a failing getter leaves only the error
        // line and no half-filled one.
        std::string current = manager_->CurrentFilter();
        std::string name = manager_->DocNameFilter();
        std::string status = manager_->DocStatusFilter();
        out_.Line({"filters", current, name, status});
        break;
      }
      case Op::Unload:
        manager_->UnloadForm();
        break;
      case Op::On:
        // The parser accepted only names from this same table, so an entry matches; the assignment
        // replaces any earlier reaction to that event.
        for (const auto& e : kDocManagerEvents)
          if (e.name == cmd.event) reactions_[e.id] = cmd.reaction;
        break;
      case Op::Display:
        RunDisplay(cmd);
        return;
      default:
        break;
    }
  } catch (const std::exception& e) {
    Failed(cmd.text, e);
  }
}

void Session::RunDisplay(const Command& cmd) {
  // A display from a reaction may come before the outer one reached its
  // modal run; the outer one's commands wait for it.
  const std::vector<Command>* outer = pending_block_;
  // Offers the block to the modal run. The pointer still being equal to &cmd.block after Display
  // is what shows that nobody took it.
  pending_block_ = &cmd.block;
  bool returned = false;
  try {
    if (cmd.new_doc) {
      bool new_doc = true;
      manager_->Display(new_doc);
    } else {
      manager_->Display();
    }
    returned = true;
  } catch (const std::exception& e) {
    Failed(cmd.text, e);
  }
  // When the window was not shown modally the block never ran: its user
  // commands then meet a window that is not shown.
  bool unrun = pending_block_ == &cmd.block;
  // Put back before the leftover block runs, and also after a failed Display, so an outer display
  // finds its own commands pending again.
  pending_block_ = outer;
  if (unrun) RunBlock(cmd.block, manager_->Window());
  if (returned) out_.Line({"display-returned"});
}

}  // namespace qn::script
