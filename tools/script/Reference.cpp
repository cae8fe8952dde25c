/*
 * Holds the manual of the scenario language as one constant string and runs no code of its own.
 * The text goes from the exit status and the file's syntax to the host commands, the user
 * commands, the queued answers, the dumps and the output lines. It is written by hand and nothing
 * ties it to the code that carries the commands out, so a change there has to be repeated here.
 * Session::RunDump, for example, decides the names and the order of the fields that the DUMPS
 * section promises.
 */
#include "tools/script/Reference.h"

namespace qn::script {

// A raw string: every blank and line break is part of the text, and a backslash is an ordinary
// character, so \t here shows as a backslash and a t, as a scenario writes it. The text starts
// right after the opening parenthesis, without an empty first line, and ends with a line feed. The
// first closing parenthesis directly followed by a double quote ends the string, so new text must
// not contain that pair unless the literal is given a delimiter. A const at namespace scope is
// private to its file unless declared extern before, so the header has to be included above it.
const char* const kReference = R"(docmanager-script SCENARIO
  Plays a session with the document manager on the headless platform: the
  host's calls and reactions, and the user's actions in the "Open Document"
  window. Writes, line by line, what the host would see to standard output.

  Exit status: 0 when the scenario ran to its end; 2 when SCENARIO cannot be
  read, or when one of its lines cannot (then "bad-line", the line number and
  the reason are printed; the whole file is read before anything runs, so
  nothing else is printed).

THE SCENARIO FILE
  One command a line. A line starting with # is a comment; blank lines are
  skipped. Words are separated by blanks. Double quotes make a word that may
  hold blanks, with the escapes \" \\ \t \n. A word @PATH stands for the whole
  text of the file PATH, taken relative to the scenario's folder. In the
  lines of `on` and `newdoc` an unquoted ; separates the parts.

HOST COMMANDS (at the top level and in reactions)
  name TEXT                    the Name put
  allow-all-statii true|false  the AllowAllDocumentStatii put
  allow-create true|false      the AllowCreate put
  allow-create?                prints "allow-create" and the get (True/False)
  templates TEXT               DrawingTemplates with TEXT parsed into a document
  workspace [ID=NAME ...]      WorkSpace with a workspace whose case catalog
                               lists these cases in this order (none: no cases)
  load TEXT                    LoadWorkgroup with a text value
  load-dom TEXT                LoadWorkgroup with TEXT parsed into a document
  load-number N                LoadWorkgroup with a number
  refresh TEXT                 Refresh with TEXT parsed into a document
  put-selection TEXT           CurrentSelectionXML put with a text value
  put-selection-element TEXT   ... with the root element of TEXT parsed
  put-selection-number N       ... with a number
  get-selection                prints "selection" and the answer serialised,
                               or "none"
  filters                      prints "filters", CurrentFilter, DocNameFilter
                               and DocStatusFilter
  unload                       UnloadForm
  on EVENT: COMMAND; ...       from now on, when EVENT reaches the host, print
                               it and run these host commands in the handler;
                               a later `on` for the same event replaces it
  display | display new        Display (bNewDoc true with `new`). The user
                               commands that follow, up to the line `end`, run
                               inside the modal run; when they are used up and
                               the window is still shown it is closed with the
                               system close command. Prints "display-returned"
                               when Display returns. In a reaction, display
                               has no user commands.
  Text given to templates, load-dom, refresh and put-selection-element must be
  well-formed XML (an empty text is an empty document, except for the last).
  A host call that fails prints "error", the command, the error's number and
  its description.

USER COMMANDS (between display and end)
  A user action the user could not do (a disabled or hidden control, a key or
  entry that is not there) prints "refused", the command and why, and does
  nothing.
  click NAME              press the button NAME
  key enter|escape|tab|shift+tab|alt+f4
  key LIST up|down|page-up|page-down|home|end
                          press the key in the list LIST (lstElements), which
                          must have the focus; shift+ before the key holds
                          Shift (shift+down), ctrl+ Ctrl (ctrl+down moves
                          only the focus), ctrl+shift+ both; a page is 10 rows
  key LIST f2             press F2 in the list (renames the selected row
                          where its Rename entry is enabled)
  key LIST delete|backspace|alt+up
                          press Delete (deletes the selection where its
                          Delete entry is enabled), Backspace or Alt+Up (up
                          one level where that tool is enabled)
  key LIST ctrl+space|ctrl+a
                          toggle the focused row's selection; select every
                          row
  key TOOLBAR left|right|home|end|space|down
                          press the key in the toolbar, which must have the
                          focus: move the highlight among the tools that can
                          be pressed, press the highlighted one (down only
                          a tool that opens a menu)
  tool KEY                click the toolbar tool KEY
  look-in KEY             choose the Look-in entry with the key KEY ("" is
                          the entry of an unnamed workgroup)
  choose NAME TEXT        choose the entry TEXT in the drop-down list NAME
  type NAME TEXT          give NAME the focus and replace its text; in a
                          list, type TEXT there (type-ahead: the next row
                          whose name starts with TEXT), after a pause, so
                          each type is a new search
  focus NAME              give NAME the focus
  row KEY                 click the list row KEY
  row+ KEY                ... with Ctrl held
  right KEY               right-click the row KEY
  dblclick KEY            double-click the row KEY
  label KEY               click the label of the row KEY; on the row that is
                          already the only one selected, the edit starts
                          once the double-click interval (500 ms) passes
                          with no other click or key in the list
  empty | right-empty     click (right-click) empty space in the list
  header N                click column header N (1 is "Name")
  edit TEXT               type TEXT into the open label editor, press Enter
  edit-type TEXT          replace the text of the open label editor (no Enter)
  edit-escape             abandon the open label editor
  resize W H              set the window's outer size, in twips
  wait MS                 let MS milliseconds pass (the only way time passes)

QUEUED ANSWERS (anywhere; taken in order by what is shown next)
  answer yes|no|ok|cancel the next message box's button (also abort, retry,
                          ignore); with none queued a box takes its first
                          button
  menu ENTRY              the next pop-up menu's entry, by control name
                          (mnuDocDelete...); a disabled entry is refused and
                          the menu dismissed
  menu-dismiss            the next pop-up is dismissed (also the default)
  newdoc STEP; STEP; ...  the next New Document dialog: name TEXT, set KEY,
                          case TEXT, diagram TEXT, tab, and last ok, cancel or
                          close; with none queued the dialog is cancelled

DUMPS (anywhere)
  dump list      "list", view (report/list), sort key, asc/desc; then per row
                 in display order "row", key, text, sub-items 1-5, selected
                 (0/1), focused (0/1)
  dump commands  "commands", NAME=0|1 for cmdOpen, cmdPrint, the thirteen
                 menu entries and the six tools (tool:KEY), and
                 labeledit=automatic|manual ("-" for what does not exist yet)
  dump look-in   "look-in" and the selected key; "entry", key, text,
                 indentation per entry
  dump filter    "filter", name, status and diagram texts; then the
                 "status-entry" and "diagram-entry" lines
  dump focus     "focus" and the active control's name, or "none"; for a
                 toolbar also "tool:KEY", its highlighted tool; for a
                 list with its label editor open "editor:TEXT", its text
  dump layout    "layout", outer width and height; "place", name, left, top,
                 width, height per control
  Without a window (after unload) a dump prints its name and "no window".

OUTPUT (one line each, as it happens; fields separated by a tab; a tab, line
feed, carriage return or backslash inside a field is written \t \n \r \\)
  event NAME PAYLOAD       an event reached the host (Cancel has no payload)
  log V1 ... V9            an ErrorService.Log report: source, description,
                           help file, help context, number, procedure, style,
                           value, flag
  trace TEXT               an ErrorService.Trace line
  debug LINE               a line of debug output
  msgbox TITLE PROMPT BUTTONS ANSWER
  popup MENU X,Y ALIGN ENABLED,ENTRIES CHOICE|dismissed
  dialog NAME SET-KEY CASE DIAGRAM DIAGRAM-ENABLED
                           the New Document dialog was shown
  dialog-closed ok|cancel
  pointer hourglass|default
)";

}  // namespace qn::script
