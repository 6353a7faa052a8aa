#!/usr/bin/env bash
# The main job: builds klevra-play (Release) when it is missing or out of date and runs it with the
# arguments given, e.g.
#   scripts/run.sh sound.wav -o card_output.wav
# Paths are taken from where the command is typed. With no input file it plays a built-in test
# signal; --help lists the options.
set -euo pipefail
source "$(dirname "$0")/release_program.sh"
run_release_program run klevra-play tools/klevra-play "$@"
