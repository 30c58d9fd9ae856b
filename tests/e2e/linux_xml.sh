#!/bin/bash
# orrelin.xml, the settings-dialog description for XScreenSaver, is well formed and built only
# of what the package's own files use: every element under a parent that has it there, with
# attributes those elements carry, and the options it passes are ones the program takes.
#   linux_xml.sh [ORRELIN.xml] [ORRELIN]
set -u
source "$(dirname "${BASH_SOURCE[0]}")/linux_env.bash"
xml=${1:-$linux_root/saver/x11/orrelin.xml}
orrelin=${2:-$linux_build/saver/x11/orrelin}
installed=/usr/share/xscreensaver/config
linux_setup "" xmllint python3
[ -d "$installed" ] || linux_fail "$installed is missing (the xscreensaver package is in the test command's list)"

xmllint --noout "$xml" || linux_fail "orrelin.xml is not well formed"
/usr/bin/python3 - "$xml" "$installed" >"$linux_work/options" <<'PY' || exit 1
import glob, re, sys
import xml.etree.ElementTree as ET

def shape(root):
    pairs, attributes = set(), set()
    def walk(node, parent):
        pairs.add((parent, node.tag))
        attributes.update((node.tag, a) for a in node.attrib)
        for child in node:
            walk(child, node.tag)
    walk(root, None)
    return pairs, attributes

known_pairs, known_attributes = set(), set()
for path in glob.glob(sys.argv[2] + "/*.xml"):
    # Ours, where the package is installed: no reference for itself.
    if path.endswith("/orrelin.xml"):
        continue
    try:
        p, a = shape(ET.parse(path).getroot())
    except ET.ParseError:
        continue
    known_pairs |= p
    known_attributes |= a
if not known_pairs:
    sys.exit("FAIL: no installed configuration files to compare with")

ours = ET.parse(sys.argv[1]).getroot()
pairs, attributes = shape(ours)
bad = sorted(f"<{c}> under <{p}>" for p, c in pairs - known_pairs) + \
      sorted(f"{e}@{a}" for e, a in attributes - known_attributes)
if ours.tag != "screensaver" or ours.get("name") != "orrelin":
    bad.append("the root is not <screensaver name=\"orrelin\">")
if ours.find("command") is None or ours.find("_description") is None:
    bad.append("no <command> or <_description>")
if bad:
    sys.exit("FAIL: not as the installed files are built: " + ", ".join(bad))
# The command-line options the dialog can pass, one line each, with a sample value.
for node in ours.iter():
    for key in ("arg", "arg-set", "arg-unset"):
        if key in node.attrib:
            print(node.attrib[key].replace("%", node.get("default", "1")))
PY
if [ -x "$orrelin" ]; then
    while IFS= read -r option; do
        # shellcheck disable=SC2086
        "$orrelin" $option --settings >/dev/null 2>&1 ||
            linux_fail "the program refuses the dialog's option '$option'"
    done <"$linux_work/options"
fi
echo "linux_xml: well formed, shaped like the installed files, options accepted"
