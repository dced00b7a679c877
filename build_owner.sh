# Sourced by setup.sh and test.sh. Run as root in a checkout that another user owns (as
# `sudo ./test.sh` in one's own clone), they hand build/ back to that user when they end,
# so that the owner's own later runs can write there again. In a checkout of root's own
# (as on CI) nothing changes.
hand_build_back_on_exit() {
  local top="$1"
  [ "$(id -u)" -eq 0 ] || return 0
  # setup.sh run by test.sh leaves it to test.sh, which hands build/ back once, at its end.
  [ -z "${BUILD_HANDED_BACK_AT_EXIT:-}" ] || return 0
  export BUILD_HANDED_BACK_AT_EXIT=1
  local owner
  owner="$(stat -c %u:%g "$top")"
  [ "${owner%%:*}" -ne 0 ] || return 0
  # -h and the default -P: links are changed themselves, never followed.
  local build
  build="$(printf %q "$top/build")"
  trap "[ ! -d $build ] || chown -hR $owner $build" EXIT
}
