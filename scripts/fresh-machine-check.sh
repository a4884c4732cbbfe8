#!/usr/bin/env bash
# Proves that the README's commands for a fresh Debian 12 machine work from nothing: makes a
# minimal Debian 12 root with debootstrap, clones this checkout's current commit into a fresh copy
# of it and runs each command there through chroot, as root with a clean environment, printing its
# exit status and wall time. Needs root; uncommitted changes are not part of the check.
#
#   scripts/fresh-machine-check.sh                            every command, in the README's order
#   scripts/fresh-machine-check.sh scripts/render-demo.sh     just the ones named
#
# The untouched root is kept in /var/cache/ceilora-fresh-machine/pristine, so that later runs start
# in seconds (delete that folder to make it anew); each run replaces the copy in .../root, which
# stays for a look afterwards, with each command's output in .../logs.
set -euo pipefail
checkout=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache=/var/cache/ceilora-fresh-machine
pristine="$cache/pristine"
root="$cache/root"
logs="$cache/logs"
clone_in_root=/root/ceilora
commit=$(git -C "$checkout" rev-parse HEAD)

# The commands a new user is given: the scripts in the README's section for a fresh machine.
mapfile -t readme_commands < <(git -C "$checkout" show "$commit:README.md" \
    | awk '/^## / { inSection = ($0 == "## On a fresh Debian 12 machine") }
           inSection && /^    scripts\// { sub(/^    /, ""); print }')
if [ ${#readme_commands[@]} -eq 0 ]; then
    echo "error: README.md's section \"On a fresh Debian 12 machine\" names no scripts/ command." >&2
    exit 1
fi

if [ "${1:-}" = --help ] || [ "${1:-}" = -h ]; then
    sed -n '2,/^set -euo/{ /^set -euo/d; s/^# \{0,1\}//; p }' "${BASH_SOURCE[0]}"
    echo "The README's commands: ${readme_commands[*]}"
    exit 0
fi
commands=("${readme_commands[@]}")
if [ $# -gt 0 ]; then
    commands=()
    for wanted in "$@"; do
        printf '%s\n' "${readme_commands[@]}" | grep -qxF -- "$wanted" \
            || { echo "error: '$wanted' is none of the README's commands: ${readme_commands[*]}" >&2; exit 1; }
        commands+=("$wanted")
    done
fi

if [ "$(id -u)" != 0 ]; then
    echo "error: run this as root: it mounts file systems and uses chroot." >&2
    exit 1
fi

mkdir -p "$cache"
# Held until this script ends; the commands in the root do not inherit it.
exec 9> "$cache/lock"
flock -n 9 || { echo "error: another fresh-machine check is using $cache." >&2; exit 1; }

# Every mount under the cache folder, latest first, so that nested ones go before their parents.
mounts_under_cache() { awk -v folder="$cache/" 'index($5, folder) == 1 { print $5 }' /proc/self/mountinfo | tac; }

unmount_all() {
    local point
    for point in $(mounts_under_cache); do
        umount "$point" 2>/dev/null || umount -l "$point"
    done
}

# A folder is deleted only with nothing mounted in it, and without leaving its file system.
remove_folder() {
    unmount_all
    if mounts_under_cache | grep -q .; then
        echo "error: could not unmount everything under $cache; not deleting $1." >&2
        exit 1
    fi
    rm -rf --one-file-system "$1"
}

trap unmount_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

seconds_as_text() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }

if ! command -v debootstrap >/dev/null; then
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q debootstrap
fi

if [ ! -d "$pristine" ]; then
    archive=$(bash "$checkout/scripts/debian-archive.sh") \
        || { echo "error: no Debian archive found in this machine's apt sources." >&2; exit 1; }
    echo "== Making a minimal Debian 12 root from $archive (once; kept in $pristine)"
    started=$SECONDS
    remove_folder "$pristine.partial"
    debootstrap --variant=minbase --include=git,ca-certificates,sudo bookworm "$pristine.partial" "$archive"
    unmount_all
    # The new root uses the same package sources as this machine, and only those.
    rm -f "$pristine.partial/etc/apt/sources.list"
    for sources in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
        if [ -f "$sources" ]; then cp "$sources" "$pristine.partial$sources"; fi
    done
    mv "$pristine.partial" "$pristine"
    echo "== Made the root in $(seconds_as_text $((SECONDS - started)))"
fi

if [ -e "$root" ]; then
    echo "== Removing the last run's root"
    remove_folder "$root"
fi
started=$SECONDS
cp -a "$pristine" "$root"
# Names resolve as on this machine, whatever it used when the pristine root was made.
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
echo "== Copied the pristine root to $root in $(seconds_as_text $((SECONDS - started)))"

if [ -n "$(git -C "$checkout" status --porcelain --untracked-files=no)" ]; then
    echo "== Note: $checkout has uncommitted changes; checking the commit alone."
fi
git clone --quiet --no-checkout "$checkout" "$root$clone_in_root"
git -C "$root$clone_in_root" fetch --quiet "$checkout" "$commit"
git -C "$root$clone_in_root" checkout --quiet --detach "$commit"
echo "== Cloned $commit into $clone_in_root"

mount -t proc proc "$root/proc"
# Private bind mounts: what is mounted under them must not reach this machine's own /dev or /sys.
for folder in /sys /dev /dev/pts; do
    mount --bind "$folder" "$root$folder"
    mount --make-private "$root$folder"
done
mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"

mkdir -p "$logs"
declare -A statuses times
for command in "${commands[@]}"; do
    log="$logs/$(basename "$command" .sh).log"
    echo "== Running '$command' in $clone_in_root (output also in $log)"
    started=$SECONDS
    set +e
    chroot "$root" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" LANG=C.UTF-8 \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        /bin/bash -c "cd $clone_in_root && $command" < /dev/null 9>&- 2>&1 | tee "$log"
    statuses[$command]=${PIPESTATUS[0]}
    set -e
    times[$command]=$(seconds_as_text $((SECONDS - started)))
done
unmount_all

echo "== Fresh Debian 12 machine, commit $commit:"
failed=0
for command in "${commands[@]}"; do
    echo "   $command: exit status ${statuses[$command]}, wall time ${times[$command]}"
    [ "${statuses[$command]}" = 0 ] || failed=1
done
exit $failed
