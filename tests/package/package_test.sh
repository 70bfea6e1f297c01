#!/usr/bin/env bash
# package_test.sh <build folder> <close_main_window driver>
set -euo pipefail
build=$1 driver=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# What the tools and the program leave in temporary and runtime folders stays in $work.
export TMPDIR="$work" XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >/dev/null
package=$(ls "$work"/out/zelmora-setup_*.deb)

# Exactly these files (folders aside).
files=$(dpkg-deb -c "$package" | awk '$1 !~ /^d/ {print $6}' | sort)
expected=$(printf '%s\n' ./etc/cron.daily/zelmora-setup ./etc/zelmora-setup/napi-masolat.ini \
    ./lib/systemd/system/zelmora-setup-napi.service ./lib/systemd/system/zelmora-setup-napi.timer \
    ./usr/bin/zelmora-setup ./usr/libexec/zelmora-setup/zelmora-setup \
    ./usr/libexec/zelmora-setup/zelmora-setup-console \
    ./usr/share/applications/zelmora-setup.desktop \
    ./usr/share/icons/hicolor/scalable/apps/zelmora-setup.svg \
    ./usr/share/polkit-1/actions/example.pelda-muhely.zelmora-setup.policy \
    ./usr/share/metainfo/example.pelda_muhely.zelmora_setup.metainfo.xml \
    ./usr/share/man/man1/zelmora-setup.1.gz \
    ./usr/share/doc/zelmora-setup/copyright ./usr/share/doc/zelmora-setup/changelog.gz | sort)
[ "$files" = "$expected" ] || fail "package files differ:"$'\n'"$files"

depends=$(dpkg-deb -f "$package" Depends)
for needed in libmariadb3 fonts-liberation libqt6widgets6 qt6-translations-l10n pkexec; do
    grep -q "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
[ "$(dpkg-deb -f "$package" Package)" = zelmora-setup ] || fail "package name"
[ "$(dpkg-deb -f "$package" Recommends)" = "default-mysql-server | virtual-mysql-server, x11-xserver-utils" ] \
    || fail "Recommends: $(dpkg-deb -f "$package" Recommends)"

# Debian's checker: no error and no warning (info and pedantic tags are listed, not fatal).
lintian_output=$(lintian -EvIL +pedantic --tag-display-limit 0 "$package" 2>&1) || true
echo "$lintian_output"
if grep -E '^[EW]: ' <<<"$lintian_output"; then fail "lintian reports errors or warnings"; fi

dpkg-deb -x "$package" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/zelmora-setup.desktop"
grep -q '^Exec=zelmora-setup$' "$work/root/usr/share/applications/zelmora-setup.desktop" \
    || fail "desktop entry's Exec"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/example.pelda_muhely.zelmora_setup.metainfo.xml"
grep -q '<annotate key="org.freedesktop.policykit.exec.path">/usr/libexec/zelmora-setup/zelmora-setup</annotate>' \
    "$work/root/usr/share/polkit-1/actions/example.pelda-muhely.zelmora-setup.policy" || fail "polkit exec.path"
# Hardening that the checker does not see in a stripped binary.
program="$work/root/usr/libexec/zelmora-setup/zelmora-setup"
readelf -d "$program" | grep -q 'BIND_NOW' || fail "not linked with -z now"
readelf -lW "$program" | grep -q 'GNU_RELRO' || fail "no RELRO"
readelf -hW "$program" | grep -q 'DYN (Position-Independent' || fail "not PIE"

# The console program that runs the commands loads no window system.
console_program="$work/root/usr/libexec/zelmora-setup/zelmora-setup-console"
needed=$(readelf -d "$console_program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
grep -q '^libQt6Core' <<<"$needed" || fail "the console program does not load Qt Core: $needed"
! grep -Eq '^libQt6(Widgets|Gui)' <<<"$needed" || fail "the console program loads Qt Widgets or Qt Gui: $needed"
readelf -d "$console_program" | grep -q 'BIND_NOW' || fail "the console program is not linked with -z now"

# With a command it needs no display: the version and the usage from a text console.
version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --version) \
    || fail "--version without a display: exit code $?"
[ "$version" = "zelmora-setup 2.0" ] || fail "--version printed: $version"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --help | grep -q -- '--account-only' \
    || fail "--help without a display"

# The daily copy: the timer and its service, enabled by the maintainer scripts; cron's script
# only where systemd does not run; the settings a conffile.
dpkg-deb -e "$package" "$work/control"
[ "$(cat "$work/control/conffiles")" = "$(printf '%s\n' /etc/cron.daily/zelmora-setup /etc/zelmora-setup/napi-masolat.ini)" ] \
    || fail "conffiles: $(cat "$work/control/conffiles")"
for script in postinst prerm postrm; do
    [ -x "$work/control/$script" ] || fail "no $script"
    sh -n "$work/control/$script" || fail "$script does not parse"
    grep -q 'zelmora-setup-napi.timer' "$work/control/$script" || fail "$script leaves the timer alone"
done
grep -q 'deb-systemd-helper enable "$timer"' "$work/control/postinst" || fail "postinst does not enable the timer"
units="$work/root/lib/systemd/system"
service="$units/zelmora-setup-napi.service" timer="$units/zelmora-setup-napi.timer"
for line in 'Type=oneshot' 'ExecStart=/usr/bin/zelmora-setup --copy --daily' 'Nice=19' 'IOSchedulingClass=idle'; do
    grep -qx "$line" "$service" || fail "the service lacks $line"
done
grep -q '^TimeoutStartSec=' "$service" || fail "the service's start has no bound"
for line in 'OnCalendar=daily' 'Persistent=true' 'WantedBy=timers.target'; do
    grep -qx "$line" "$timer" || fail "the timer lacks $line"
done
grep -q '^RandomizedDelaySec=' "$timer" || fail "the timer has no randomized delay"
if command -v systemd-analyze >/dev/null 2>&1; then
    # The command as the installed package has it, at the unpacked path (verify checks it is there).
    mkdir "$work/units"
    sed "s|/usr/bin/zelmora-setup|$work/root/usr/bin/zelmora-setup|" "$service" >"$work/units/zelmora-setup-napi.service"
    cp "$timer" "$work/units/"
    systemd-analyze verify --man=no "$work/units/zelmora-setup-napi.timer" "$work/units/zelmora-setup-napi.service" \
        || fail "systemd-analyze verify"
fi
cron="$work/root/etc/cron.daily/zelmora-setup"
[ -x "$cron" ] || fail "cron's script is not executable"
sh -n "$cron" || fail "cron's script does not parse"
grep -qx '\[ -d /run/systemd/system \] && exit 0' "$cron" || fail "cron's script also runs under systemd"
grep -q -- '/usr/bin/zelmora-setup --copy --daily' "$cron" || fail "cron's script runs another command"

# The service's command by hand (the unpacked console program, which /usr/bin/zelmora-setup runs
# for root), with the shipped settings in a folder of its own and the daily folder in $work.
daily_home="$work/napi beállítások" daily_folder="$work/napi mentések ő"
mkdir "$daily_home" "$daily_folder"
sed "s|^mappa=.*|mappa=$daily_folder|; s|^megtart=.*|megtart=1|" "$work/root/etc/zelmora-setup/napi-masolat.ini" \
    >"$daily_home/napi-masolat.ini"
daily_command=$(sed -n 's|^ExecStart=/usr/bin/zelmora-setup ||p' "$service")
for run in 1 2; do
    # shellcheck disable=SC2086 # the service's arguments, split as systemd splits them
    daily_output=$(ZELMORA_DAILY_COPY_HOME="$daily_home" "$console_program" $daily_command 2>&1) \
        || fail "the daily copy, run $run: exit code $?: $daily_output"
done
status_file="$daily_home/napi-masolat-allapot.ini"
[ -f "$status_file" ] || fail "the daily copy left no status: $daily_output"
if [ -n "$(mariadb -N -e "SHOW DATABASES LIKE 'zelmora'")" ]; then
    grep -qx 'eredmeny=ok' "$status_file" || fail "status: $(cat "$status_file")"
    copies=$(find "$daily_folder" -name 'zelmora-napi-*.sql' | wc -l)
    [ "$copies" -eq 1 ] || fail "$copies daily copies kept with megtart=1: $(ls "$daily_folder")"
else
    grep -qx 'eredmeny=nothing' "$status_file" || fail "status without a registry: $(cat "$status_file")"
    [ -z "$(ls -A "$daily_folder")" ] || fail "a daily copy without a registry: $(ls "$daily_folder")"
fi

# The unpacked program starts, shows its main window after the splash, and ends when the
# window is closed.
output=$(ZELMORA_APP_PASSWORD= QT_QPA_PLATFORM=offscreen LD_PRELOAD="$driver" \
         timeout 60 "$program" 2>&1) || fail "exit code $?: $output"
grep -q '^main window shown: ' <<<"$output" || fail "main window not shown: $output"
echo "package ok: $(basename "$package")"
