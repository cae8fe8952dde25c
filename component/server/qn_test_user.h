/* The test user of the in-process server QN380DocumentManager: an object a
 * host creates in its own tests to play the user of the component's window
 * through the binary interface alone (a C host, or any language over it).
 * It is the C++ API's qn::TestUser (component/TestUser.h, installed as
 * <docmanager/TestUser.h>) behind a dispatch face: a C++ host
 * linking libdocmanager uses that one directly.
 *
 * Create it by its ProgID QN_PROGID_QNTESTUSER (qn_activation_create) or its
 * class QN_CLSID_QNTESTUSER (DllGetClassObject). While a test user is alive,
 * every Display of a QNDocManager runs on the test user's headless platform,
 * whatever QNSetWindowPlatform says, so it shows no real window; so does
 * everything a QNDocManager created while it lives shows before that (the
 * message boxes of LoadWorkgroup, say). Once no test user is alive, a
 * QNDocManager's next Display runs where QNSetWindowPlatform chose when the
 * manager was created, a manager created while a test user lived included.
 * The latest test user alive is the one used.
 * While it lives it is also the module's message-box service.
 *
 * The user acts only while a form is shown modally. Each modal show (the
 * window, the New Document dialog opened from it, ...) raises the event
 * Shown(form name) on the sinks of the event interface __QNTestUser
 * (QN_IID___QNTESTUSER), with the form's name by reference; inside that
 * event the host acts and reads. When the event returns and the form is
 * still shown, the form is closed as by the system close command, so every
 * modal run ends. Without a sink the window closes at once.
 *
 * Its type information is the library QN380DocManagerTesting 1.0
 * (QN_LIBID_QNTESTUSER), reached through get_type_info.
 *
 * An action a real user could not do (a disabled button, a row that is not
 * there, no form shown) fails with QN_E_EXCEPTION, error 5 and the reason as
 * the description; an action that did happen returns QN_OK, whatever the
 * window did about it. Actions act on the form shown last (the top one);
 * the reads Row... and Level read the document window, Commands, Enabled,
 * Value and Entries the top form.
 *
 * The New Document dialog (frmDocNew, shown by the NewDocument tool or by
 * Display(True)) is filled as a user fills it: Type("txtName", name),
 * Choose("cbHierarchy", set key), Choose("cbCase", case),
 * Choose("cbDiagram", diagram class), Key("tab"), then Click("cmdOK"),
 * Click("cmdCancel") or Key("alt+f4"); Value reads each field and Commands
 * which of them are enabled (cbDiagram is disabled in a set whose diagram
 * class is fixed).
 *
 * Members of _QNTestUser (QN_IID__QNTESTUSER), all but the reads methods:
 *   FormName        get -> text: the top form's name ("" when none is shown)
 *   LookIn(key)     chooses the Look-in entry of that key: "#" + a set's
 *                   ServerReference ("#S1", not "S1"), or the workgroup's
 *                   name (its Name)
 *   ClickRow(key [, modifiers = 0 [, button = 1]])  clicks the list's row
 *                   of that key ("#" + ServerReference + "#" + Status for a
 *                   document, "#D10#1"; "#" + ServerReference for a set);
 *                   modifiers QN_SHIFT | QN_CTRL, button
 *                   QN_LEFT_BUTTON or QN_RIGHT_BUTTON (a right click pops up
 *                   the context menu: choose its entry with NextMenuChoice
 *                   first)
 *   DoubleClickRow(key)
 *   ClickEmpty([button = 1])  clicks the list where there is no row
 *   Click(name)     presses the button of that name (cmdOpen, cmdOK, ...)
 *   Tool(key)       presses the toolbar button of that key (UpOneLevel,
 *                   NewDocument, Commands, ...)
 *   NextMenuChoice(entry)  the entry (mnuDocOpen, ...) the next pop-up menu
 *                   is answered with; "" dismisses it. Queued, in order.
 *   NextAnswer(answer)  the button (1 OK, 2 Cancel, 6 Yes, 7 No, ...) the
 *                   next message box is answered with. Queued, in order; a
 *                   box with nothing queued takes its first button.
 *   StartRename(key)  clicks the label of the row of that key, which starts
 *                   renaming a selected row
 *   EndRename(text) types text in the label editor and presses Enter
 *   CancelRename()  presses Escape in the label editor
 *   Type(name, text)  sets the text of the text box of that name, or types
 *                   text ahead in the list of that name
 *   Choose(name, entry)  chooses the entry shown as entry in the drop-down
 *                   list of that name; in an image combo (the set,
 *                   cbHierarchy, in the New Document dialog) entry is the
 *                   key of the entry (a set's ServerReference with "#"
 *                   before it, the workgroup's key) or its text
 *   Key(name)       presses a key on the top form: "enter", "escape",
 *                   "tab", "shift+tab" or "alt+f4"
 *   RowCount        get -> 32-bit integer: the list's rows
 *   RowKey(i), RowText(i)  get -> text; RowSelected(i) get -> Boolean: the
 *                   row at position i (from 1) in the order shown
 *   Level           get -> text: the key of the Look-in entry chosen
 *   Value(name)     get -> text: what the field of that name on the top form
 *                   shows: a text box its text, a drop-down list its chosen
 *                   entry, an image combo the key of its chosen entry
 *   Entries(name)   get -> text: the entries of that drop-down list, one
 *                   line each in order ("KEY<tab>TEXT" for an image combo)
 *   Commands        get -> text: one line "NAME=1" (enabled) or "NAME=0"
 *                   per command of the top form: on the document window the
 *                   buttons cmdOpen and cmdPrint, every menu entry
 *                   (mnuDocOpen, ...) and "tool:KEY" for every toolbar
 *                   button; on another form (the New Document dialog) its
 *                   text boxes, drop-down lists and buttons
 *   Enabled(name)   get -> Boolean: one of those
 *   RecordCount     get -> 32-bit integer; Record(i) get -> text: what the
 *                   platform showed, in order (message boxes with their
 *                   answers, pop-up menus, pointer changes, modal shows and
 *                   closes), one tab-separated line each, from 1 */
#ifndef QN_TEST_USER_H
#define QN_TEST_USER_H

#define QN_PROGID_QNTESTUSER "QN380DocManager.QNTestUser"

#define QN_LIBID_QNTESTUSER \
  {0x5E0F7C20u, 0x8B3D, 0x4F6A, {0x9C, 0x12, 0x6D, 0x4B, 0x2A, 0x90, 0xE1, 0x37}}
#define QN_CLSID_QNTESTUSER \
  {0x5E0F7C21u, 0x8B3D, 0x4F6A, {0x9C, 0x12, 0x6D, 0x4B, 0x2A, 0x90, 0xE1, 0x37}}
#define QN_IID__QNTESTUSER \
  {0x5E0F7C22u, 0x8B3D, 0x4F6A, {0x9C, 0x12, 0x6D, 0x4B, 0x2A, 0x90, 0xE1, 0x37}}
#define QN_IID___QNTESTUSER \
  {0x5E0F7C23u, 0x8B3D, 0x4F6A, {0x9C, 0x12, 0x6D, 0x4B, 0x2A, 0x90, 0xE1, 0x37}}

#define QN_DISPID_TU_FORMNAME 1
#define QN_DISPID_TU_LOOKIN 2
#define QN_DISPID_TU_CLICKROW 3
#define QN_DISPID_TU_DOUBLECLICKROW 4
#define QN_DISPID_TU_CLICKEMPTY 5
#define QN_DISPID_TU_CLICK 6
#define QN_DISPID_TU_TOOL 7
#define QN_DISPID_TU_NEXTMENUCHOICE 8
#define QN_DISPID_TU_NEXTANSWER 9
#define QN_DISPID_TU_STARTRENAME 10
#define QN_DISPID_TU_ENDRENAME 11
#define QN_DISPID_TU_CANCELRENAME 12
#define QN_DISPID_TU_TYPE 13
#define QN_DISPID_TU_CHOOSE 14
#define QN_DISPID_TU_KEY 15
#define QN_DISPID_TU_ROWCOUNT 16
#define QN_DISPID_TU_ROWKEY 17
#define QN_DISPID_TU_ROWTEXT 18
#define QN_DISPID_TU_ROWSELECTED 19
#define QN_DISPID_TU_LEVEL 20
#define QN_DISPID_TU_COMMANDS 21
#define QN_DISPID_TU_ENABLED 22
#define QN_DISPID_TU_RECORDCOUNT 23
#define QN_DISPID_TU_RECORD 24
#define QN_DISPID_TU_VALUE 25
#define QN_DISPID_TU_ENTRIES 26
/* __QNTestUser */
#define QN_DISPID_TU_EVENT_SHOWN 1

#define QN_SHIFT 1
#define QN_CTRL 2
#define QN_LEFT_BUTTON 1
#define QN_RIGHT_BUTTON 2

#endif
