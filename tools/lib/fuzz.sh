# Shared by the tools/fuzz_*.sh scripts (sourced, not run).

# fuzz_seconds DEFAULT [ARG]: the seconds per target, or a usage error.
fuzz_seconds() {
  local seconds="${2:-$1}"
  if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
    echo "usage: $0 [seconds > 0]" >&2
    exit 2
  fi
  echo "$seconds"
}

# fuzz_build SOURCE_DIR BUILD_DIR TARGET...: configures SOURCE_DIR with clang (the fuzz
# CMake projects add libFuzzer and the sanitizers themselves) and builds the targets.
fuzz_build() {
  local source="$1" build="$2"
  shift 2
  mkdir -p "$build"
  cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ >"$build/configure.log" 2>&1 || {
    cat "$build/configure.log" >&2
    exit 1
  }
  cmake --build "$build" -j"$(nproc)" --target "$@"
}
