"""Runs Orca, Debian's screen reader, on the test's desktop with its debug
output going to a file line by line (what it speaks is in the lines
"SPEECH OUTPUT: '...'"), and without a speech server, braille or sound.

  orca_run.py PREFS_DIR DEBUG_FILE

Orca's own launcher refuses to start while any other Orca of the same user
runs (on any desktop) and names its process "orca"; this one runs the same
screen reader on this session's accessibility bus only, so test runs side by
side do not stop each other.
"""

import json
import os
import sys

prefs, log = sys.argv[1], sys.argv[2]
os.makedirs(prefs, exist_ok=True)
general = {
    "enableSpeech": True,
    # No speech server: Orca still logs everything it would say.
    "speechServerFactory": "qn_no_speech_server",
    "speechFactoryModules": [],
    "enableBraille": False,
    "enableBrailleMonitor": False,
    "enableSound": False,
    "enableTutorialMessages": False,
    "enableKeyEcho": False,
    "enableEchoByCharacter": False,
    "enableEchoByWord": False,
    "firstStart": False,
    "startingProfile": ["Default", "default"],
    "activeProfile": ["Default", "default"],
}
with open(os.path.join(prefs, "user-settings.conf"), "w") as f:
    json.dump({"general": general,
               "profiles": {"default": dict(general, profile=["Default", "default"])},
               "pronunciations": {}, "keybindings": {}}, f)

from orca import debug  # noqa: E402

debug.debugLevel = debug.LEVEL_INFO
debug.eventDebugLevel = debug.LEVEL_OFF
debug.debugFile = open(log, "w", buffering=1)

from orca import orca  # noqa: E402

manager = orca.getSettingsManager()
manager.activate(prefs, {})
sys.path.insert(0, manager.getPrefsDir())
sys.exit(orca.main())
