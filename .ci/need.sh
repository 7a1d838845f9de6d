# Sourced by the CI scripts: `need PACKAGE TEST...` notes a Debian package to
# install when the command TEST fails; `install_needed` installs those noted.
needed=()
need() {
  local package=$1
  shift
  "$@" >/dev/null 2>&1 || needed+=("$package")
}
install_needed() {
  [ ${#needed[@]} -gt 0 ] || return 0
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${needed[@]}"
  needed=()
}
has_file() { compgen -G "$1" >/dev/null; }
