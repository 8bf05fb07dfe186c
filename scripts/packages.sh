# The Debian packages the project needs and their installer; sourced by
# scripts/setup.sh and scripts/fuzz.sh.
#
# g++-multilib builds the broker's 32-bit execution group; qemu-user runs it, since
# this machine's kernel refuses 32-bit programs. mold links faster.
project_packages=(g++ cmake ninja-build python3 pkg-config libicu-dev libxerces-c-dev
                  libgtest-dev libgmock-dev libbenchmark-dev g++-multilib qemu-user mold)

# Installs those of the named packages that are missing.
install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "setup: installing ${missing[*]}"
  local sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
