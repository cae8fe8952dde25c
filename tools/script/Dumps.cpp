// Dumps: the window's state as the user would see it, read without acting.
#include "browser/frmDocManager.h"
#include "dialogs/frmPopUpMenus.h"
#include "tools/script/Lookup.h"
#include "tools/script/Session.h"

namespace qn::script {

using namespace controls;

namespace {

// Looked up by name in the window for the "commands" dump; the order here is the order of the
// fields printed.
constexpr const char* kCommandButtons[] = {"cmdOpen", "cmdPrint"};

std::string Bit(bool b) { return b ? "1" : "0"; }

// A view value outside the four known ones is printed as its number, so the dump still shows what
// the list holds.
std::string ViewName(int view) {
  switch (view) {
    case kViewIcon:
      return "icon";
    case kViewSmallIcon:
      return "small-icon";
    case kViewList:
      return "list";
    case kViewReport:
      return "report";
  }
  return std::to_string(view);
}

}  // namespace

// Needs at least one argument in cmd, since args[0] is read unchecked. A dump name that matches no
// branch prints nothing. Output goes out line by line, so when a control throws partway, the lines
// already written stay and the failure is reported after them.
void Session::RunDump(const Command& cmd) {
  const std::string& what = cmd.args[0];
  // The local shared_ptr keeps the window alive until the dump has finished.
  std::shared_ptr<frmDocManager> window = manager_->Window();
  if (!window) {
    out_.Line({what, "no window"});
    return;
  }
  try {
    if (what == "list") {
      // FindControl gives null both for a missing name and for a control of another type, and it
      // does not load the form. In either case this dump writes no line at all.
      auto* list = FindControl<ListView>(*window, "lstElements");
      if (!list) return;
      out_.Line({"list", ViewName(list->View()), std::to_string(list->SortKey()),
                 list->SortOrder() == kSortDescending ? "desc" : "asc"});
      for (const auto& row : list->Items()) {
        std::vector<std::string> f{"row", std::string(row->Key()), std::string(row->Text())};
        // Five sub-item fields are written whatever the number of columns, so a row line has ten
        // fields. ColumnCount includes the first column, whose text is row->Text(): with 4
        // columns, sub-items 1 to 3 are read and 4 and 5 stay empty.
        for (int i = 1; i <= 5; ++i) {
          std::string sub;
          if (i < list->ColumnCount()) sub = row->SubItems(i);
          f.push_back(sub);
        }
        f.push_back(Bit(row->Selected()));
        // Compares the row object itself, not its key. Focus and selection are separate: a row can
        // have the focus without being selected.
        f.push_back(Bit(list->FocusedItem() == row));
        out_.Line(f);
      }
    } else if (what == "commands") {
      // The fields are gathered first and written as one line at the end, so an exception on the
      // way leaves no partial "commands" line.
      std::vector<std::string> f{"commands"};
      for (const char* name : kCommandButtons) {
        auto* b = FindControl(*window, name);
        // "-" marks a button that does not exist, as distinct from "0" for one that is there but
        // disabled.
        f.push_back(std::string(name) + "=" + (b ? Bit(b->Enabled()) : "-"));
      }
      const auto& menus = window->PopUpMenus();
      for (MenuCommand command : kMenuCommands) {
        // The menu holder exists once the window has loaded.
        const std::string name(MenuCommandName(command));
        f.push_back(name + "=" + (menus ? Bit(menus->Entry(command).Enabled()) : "-"));
      }
      // Toolbar items are numbered from 1, so the loop runs up to and including Count().
      if (auto* tools = FindControl<Toolbar>(*window, "Toolbar1"))
        for (int i = 1; i <= tools->Count(); ++i)
          f.push_back("tool:" + tools->Item(i).Key() + "=" + Bit(tools->Item(i).Enabled()));
      if (auto* list = FindControl<ListView>(*window, "lstElements"))
        f.push_back(std::string("labeledit=") +
                    (list->LabelEdit() == kLabelEditAutomatic ? "automatic" : "manual"));
      out_.Line(f);
    } else if (what == "look-in") {
      auto* box = FindControl<ImageCombo>(*window, "cbHierarchy");
      if (!box) return;
      // With nothing selected the key field is empty, which reads the same as the selected entry
      // of an unnamed workgroup, whose key is also "".
      out_.Line({"look-in", box->SelectedItem() ? box->SelectedItem()->Key() : std::string()});
      for (int i = 1; i <= box->Count(); ++i) {
        const ComboItem& item = box->Item(i);
        out_.Line({"entry", item.Key(), item.Text(), std::to_string(item.Indentation())});
      }
    } else if (what == "filter") {
      auto* name = FindControl<TextBox>(*window, "txtDocName");
      auto* status = FindControl<ComboBox>(*window, "cbDocStatus");
      auto* diagram = FindControl<ComboBox>(*window, "cbDiagramClass");
      // All three filter controls are needed; if one is missing, nothing is printed instead of a
      // line with gaps.
      if (!name || !status || !diagram) return;
      out_.Line({"filter", name->Text(), status->Text(), diagram->Text()});
      // Entries of these drop-down lists are numbered from 0, unlike the combo and toolbar items
      // above, which start at 1.
      for (int i = 0; i < status->ListCount(); ++i) out_.Line({"status-entry", status->List(i)});
      for (int i = 0; i < diagram->ListCount(); ++i) out_.Line({"diagram-entry", diagram->List(i)});
    } else if (what == "focus") {
      Control* active = window->ActiveControl();
      // A dynamic_cast of a null pointer gives null, so without an active control both bar and
      // list are null and the last branch below prints "none". That branch also takes a toolbar
      // with no highlighted tool and a list that is not being edited: they print just their name.
      auto* bar = dynamic_cast<Toolbar*>(active);
      auto* list = dynamic_cast<ListView*>(active);
      if (bar && bar->Highlighted())
        out_.Line({"focus", active->Name(), "tool:" + bar->Highlighted()->Key()});
      else if (list && list->IsEditing())
        out_.Line({"focus", active->Name(), "editor:" + list->EditorText()});
      else
        out_.Line({"focus", active ? active->Name() : std::string("none")});
    } else if (what == "layout") {
      out_.Line({"layout", NumberText(window->Width()), NumberText(window->Height())});
      for (Control* c : window->Controls()) {
        if (c->GetKind() == Kind::ImageList || c->GetKind() == Kind::Menu) continue;  // nothing placed
        out_.Line({"place", c->Name(), NumberText(c->Left()), NumberText(c->Top()), NumberText(c->Width()),
                   NumberText(c->Height())});
      }
    }
  } catch (const std::exception& e) {
    // Reports the whole command text with the exception and returns normally, so the exception
    // does not leave this function.
    Failed(cmd.text, e);
  }
}

}  // namespace qn::script
