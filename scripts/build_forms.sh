#!/usr/bin/env bash
# Builds the project in the forms the README gives and says what each build warned about:
#   release    -DCMAKE_BUILD_TYPE=Release (scripts/run.sh and the benchmarks)
#   plain      -DCMAKE_BUILD_TYPE=RelWithDebInfo, no sanitizers
#   sanitize   scripts/test.sh's build: RelWithDebInfo with the sanitizers, warnings as errors
# The first two take the options a user's build has (warnings are not errors there), so a warning
# is looked for in the log.
#
# Usage: scripts/build_forms.sh [--source DIR] [--build-root DIR] [--objects-of SOURCE...] FORM...
#   --source DIR       configure from DIR (default: a fresh clone of this repository's HEAD)
#   --build-root DIR   build folders go to DIR/<form> and are kept (default: a temporary folder)
#   --objects-of ...   compile only the object files of these sources (paths from the source
#                      root), anew each time, instead of building everything
# Exit status 0 when every form built without a warning, 1 otherwise. KLEVRA_BUILD_JOBS sets the
# parallel jobs (default 4).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${KLEVRA_BUILD_JOBS:-4}
source_dir=
build_root=
objects=()
forms=()
while [ $# -gt 0 ]; do
  case $1 in
    --source) source_dir=$2; shift 2 ;;
    --build-root) build_root=$2; shift 2 ;;
    --objects-of)
      shift
      while [ $# -gt 0 ] && [ "${1#--}" = "$1" ] && [ "$1" != release ] && [ "$1" != plain ] &&
            [ "$1" != sanitize ]; do
        objects+=("$1"); shift
      done ;;
    release|plain|sanitize) forms+=("$1"); shift ;;
    *) echo "build_forms: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ ${#forms[@]} -gt 0 ] || { echo "build_forms: name at least one form (release, plain, sanitize)" >&2; exit 2; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if [ -z "$source_dir" ]; then
  source_dir=$scratch/klevra
  git clone --quiet --no-local "$root" "$source_dir"
  echo "build_forms: a fresh clone of $(git -C "$root" rev-parse --short HEAD) in $source_dir"
fi
[ -n "$build_root" ] || build_root=$scratch

failed=0
for form in "${forms[@]}"; do
  case $form in
    release) options=(-DCMAKE_BUILD_TYPE=Release) ;;
    plain) options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
    sanitize) options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKLEVRA_SANITIZE=ON -DKLEVRA_WERROR=ON) ;;
  esac
  build=$build_root/$form
  log=$build_root/$form.log
  mkdir -p "$build_root"
  : > "$log"
  status=0
  cmake -S "$source_dir" -B "$build" -G Ninja "${options[@]}" >> "$log" 2>&1 || status=$?
  if [ $status -eq 0 ] && [ ${#objects[@]} -gt 0 ]; then
    # Each source's object file in this build: <folder>/CMakeFiles/<target>.dir/<rest of the path>.o
    targets=()
    for source in "${objects[@]}"; do
      found=$(ninja -C "$build" -t targets all | awk -F': ' -v want="$source" '
        $1 ~ /\.o$/ && index($1, "/CMakeFiles/") {
          split($1, half, "/CMakeFiles/"); rest = half[2]; sub(/^[^\/]*\.dir\//, "", rest); sub(/\.o$/, "", rest)
          if (half[1] "/" rest == want) print $1 }')
      if [ -z "$found" ]; then
        echo "build_forms: $form: no object file of $source" | tee -a "$log"
        status=1
      fi
      targets+=($found)
    done
    if [ $status -eq 0 ]; then
      ninja -C "$build" -t clean "${targets[@]}" > /dev/null
      ninja -C "$build" -j "$jobs" "${targets[@]}" >> "$log" 2>&1 || status=$?
    fi
  elif [ $status -eq 0 ]; then
    cmake --build "$build" -j "$jobs" >> "$log" 2>&1 || status=$?
  fi
  warnings=$(grep -c "warning:" "$log" || true)
  if [ $status -ne 0 ] || [ "$warnings" -ne 0 ]; then
    echo "build_forms: $form: FAILED (status $status, $warnings warnings); the log follows"
    grep -E "warning:|error:|FAILED" "$log" | head -40
    failed=1
  else
    what=${objects[*]:-everything}
    echo "build_forms: $form: built ${what} with no warning"
  fi
done
exit $failed
