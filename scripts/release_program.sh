# Sourced by the run scripts: builds a program of the Release build (configuring that build once)
# and replaces the shell with it. Usage: run_release_program NAME TARGET PATH-IN-BUILD ARGS...
run_release_program() {
  local name=$1 target=$2 program=$3
  shift 3
  local root build log
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  build=${KLEVRA_RUN_BUILD:-$root/build-run}
  # Configure once; afterwards the build itself re-runs CMake when a CMake file changed.
  if [ ! -f "$build/build.ninja" ]; then
    echo "$name: configuring the Release build in $build" >&2
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > "$build.configure.log" 2>&1 ||
      { cat "$build.configure.log" >&2; exit 1; }
    rm -f "$build.configure.log"
    echo "$name: building $target (the first build takes a few minutes)" >&2
  fi
  log="$build/$target.build.log"
  if ! cmake --build "$build" --target "$target" > "$log" 2>&1; then
    cat "$log" >&2
    exit 1
  fi
  exec "$build/$program" "$@"
}
