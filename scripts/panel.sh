#!/usr/bin/env bash
# The control panel as a person meets it: builds klevra-panel (Release) when it is missing or out of
# date and runs it with the arguments given, e.g.
#   scripts/panel.sh -e "drag Volume to 80%" -e "play" -o shots
#   scripts/panel.sh actions.txt --board D --os xp
# Paths are taken from where the command is typed; --help explains the options and the actions.
set -euo pipefail
source "$(dirname "$0")/release_program.sh"
run_release_program panel klevra-panel tools/klevra-panel "$@"
