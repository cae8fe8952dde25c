#!/usr/bin/python3
"""A Python host testing its own event handling with the test user: the
window runs headless, the user browses into a set, opens a document and
creates one through the New Document dialog, and the host's handlers must
have seen OpenDocument and CreateDocument with their messages.

Usage: test_user_host.py [MODULE]   (else QN_DOCMANAGER_MODULE)"""

import sys

import docmanager

WORKGROUP = """<Workgroup>
  <DocumentSet Name="Pumps" ServerReference="S1">
    <Document Name="Pump A" ServerReference="D10" Status="1" Privileges="387" DiagramClass="PFD" Parent="S1"/>
  </DocumentSet>
  <Document Name="Overview" ServerReference="D1" Status="1" Privileges="387"/>
</Workgroup>"""


def main() -> int:
    module = docmanager.Module(sys.argv[1] if len(sys.argv) > 1 else None)
    user = module.test_user()  # first: the manager made next runs headless
    manager = module.doc_manager()
    manager.set_name("Plant")
    manager.drawing_templates('<Templates><Template Name="PFD"/></Templates>')
    manager.load_workgroup(WORKGROUP)

    # The host under test: what it does with each event.
    opened: list[str] = []
    created: list[str] = []
    manager.connect({"OpenDocument": lambda event: opened.append(event.xml or ""),
                     "CreateDocument": lambda event: created.append(event.xml or "")})

    # The user.
    def play(form: str) -> None:
        if form == "frmDocNew":
            print("new document dialog:", user.new_document_fields())
            user.fill_new_document(name="Pump curve", set_key="#S1")
            return
        print("rows at the top:", [row.text for row in user.rows()])
        user.look_in("#S1")
        user.double_click_row("#D10#1")
        user.tool("NewDocument")

    user.on_shown(play)
    manager.display()

    ok = len(opened) == 1 and 'ServerReference="D10"' in opened[0]
    ok = ok and len(created) == 1 and 'Name="Pump curve"' in created[0]
    print("events:", [event.name for event in manager.events])
    manager.close()
    user.close()
    print("test user host (Python):", "every check held" if ok else "FAILED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
