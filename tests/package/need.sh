# need TOOL...: on a developer's machine a missing tool skips the test (status 77)
# with its reason; in CI (CI=true) it fails it.
need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 && continue
    if [ "${CI:-}" = true ] || [ "${CI:-}" = 1 ]; then
      echo "FAIL: $tool is not installed (needed in CI; make deps installs it)" >&2
      exit 1
    fi
    echo "SKIP: $tool is not installed (make deps installs it)"
    exit 77
  done
}
