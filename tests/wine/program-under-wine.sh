# shellcheck shell=bash
# Sourced by the end-to-end tests (needs scripts/lib/wait-for.sh): the installed Windows program
# run by an ordinary Unix user made for the test, and its windows driven with xdotool on
# $DISPLAY. The caller sets before use:
#   work              the test's folder (the user's home, Wine prefix and temporary folder go in it)
#   user              the Unix user's name (made when missing, removed by remove_wine_user)
#   user_environment  VAR=value words the program gets besides the usual ones (an array)
#   in_netns          a command prefix that runs the program elsewhere, e.g. (ip netns exec NS)
# Every function that waits fails the test with its own message when the state does not come.

fail() { echo "FAIL: $*" >&2; exit 1; }
# A command that stops the test under set -e without a word of its own still names itself.
set -E
trap 'echo "FAIL: ${BASH_SOURCE[0]##*/}:$LINENO: $BASH_COMMAND (status $?)" >&2' ERR

created_user=no
make_wine_user() {
    if ! id "$user" >/dev/null 2>&1; then
        useradd --badname --system --user-group --home-dir "$work/home" --shell /usr/sbin/nologin "$user"
        created_user=yes
    fi
    install -d -o "$user" -g "$(id -gn "$user")" "$work/home" "$work/prefix" "$work/tmp"
}

# Ends the user's Wine processes; removes the user when this test made it.
remove_wine_user() {
    if id "$user" >/dev/null 2>&1; then
        as_user wineserver -k >/dev/null 2>&1 || true
        as_user wineserver -w >/dev/null 2>&1 || true
    fi
    if [ "$created_user" = yes ]; then
        find /tmp /var/tmp /dev/shm -maxdepth 1 -user "$user" -exec rm -rf {} + 2>/dev/null || true
        userdel "$user" >/dev/null 2>&1 || true
    fi
}

# Wine's menu builder stays off: the shortcuts are checked in the prefix, not on the desktop.
as_user() {
    "${in_netns[@]}" setpriv --reuid="$(id -u "$user")" --regid="$(id -g "$user")" --init-groups \
        env -i HOME="$work/home" USER="$user" LOGNAME="$user" PATH=/usr/bin:/bin LANG=C.UTF-8 \
        TMPDIR="$work/tmp" DISPLAY="$DISPLAY" \
        WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d" \
        "${user_environment[@]}" "$@"
}

# install_program <installer.exe>: installs silently into the user's prefix; sets app (the
# program's folder) and shortcut (its Start-menu entry).
install_program() {
    chmod -R a+rX "$work"
    cp "$(dirname "${BASH_SOURCE[0]}")/../../scripts/windows/wine-prefix.sh" "$1" "$work/"
    as_user bash "$work/wine-prefix.sh"
    as_user wine "$work/$(basename "$1")" /S
    as_user wineserver -w
    app="$work/prefix/drive_c/Program Files/Zelmora Setup"
    shortcut='C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Zelmora\Zelmora adatbázis létrehozása.lnk'
    [ -f "$app/zelmora-setup.exe" ] && [ -f "$app/libmariadb.dll" ] || fail "the installer put no program or library in place"
}

window() { xdotool search --onlyvisible --name "$1" | head -n1; }
# Wine gives X the caption in the locale's characters ("Pelda Muhely" in the C locale).
main_window='^ {26}P.+lda M.+hely$'
login_dialog='^Bejelentkez.+s a MySQL szerverre$'

# xdotool types a character with the key that has its keysym at level 1 or 2 (Shift) of the X
# keymap. For one without such a key it binds the keysym to a spare keycode for the moment, which
# Wine never picks up: the letter does not arrive. So the display needs a Hungarian keymap
# (scripts/windows/test.sh loads one), and typing fails here when a letter has no key.
declare -A hungarian_keysyms=(
    [á]=aacute [é]=eacute [í]=iacute [ó]=oacute [ö]=odiaeresis [ő]=odoubleacute [ú]=uacute
    [ü]=udiaeresis [ű]=udoubleacute [Á]=Aacute [É]=Eacute [Í]=Iacute [Ó]=Oacute
    [Ö]=Odiaeresis [Ő]=Odoubleacute [Ú]=Uacute [Ü]=Udiaeresis [Ű]=Udoubleacute
)
# check_keys <text>: fails unless each letter of the text outside ASCII is a Hungarian one that
# a key of the display's keymap has (first group, level 1 or 2).
check_keys() {
    local keymap levels letter rest=$1
    keymap=$(xkbcomp -xkb "$DISPLAY" -) || fail "the keymap of $DISPLAY cannot be read"
    levels=" $(sed -nE 's/^ *(key <[^>]*> *\{|symbols\[Group1\] *=) *\[ *([^], ]+)( *, *([^], ]+))?.*/\2 \4/p' \
                <<<"$keymap" | tr '\n' ' ') "
    for letter in "${!hungarian_keysyms[@]}"; do
        [[ "$1" == *"$letter"* ]] || continue
        [[ "$levels" == *" ${hungarian_keysyms[$letter]} "* ]] || fail "the keymap of $DISPLAY has" \
            "no key for $letter (${hungarian_keysyms[$letter]}): xdotool would bind a spare keycode," \
            "which Wine does not see; load a Hungarian one (setxkbmap -layout hu)"
        rest=${rest//"$letter"/}
    done
    ! LC_ALL=C grep -q '[^ -~]' <<<"$rest" \
        || fail "no keysym known here for the letters $(LC_ALL=C tr -d ' -~' <<<"$rest")"
}

# type_into_login <name> <password>: the dialog opens with the focus on the password, below the
# name; Enter presses OK. Ends when that dialog is gone.
type_into_login() {
    check_keys "$1$2"
    local dialog; dialog=$(window "$login_dialog")
    xdotool windowfocus --sync "$dialog"
    xdotool key shift+Tab ctrl+a
    xdotool type --delay 20 "$1"
    xdotool key Tab
    xdotool type --delay 20 "$2"
    xdotool key Return
    wait_for 30 bash -c "[ \"\$(xdotool search --onlyvisible --name '$login_dialog' | head -n1)\" != '$dialog' ]" \
        || fail "the login dialog stays after OK"
}

# The program's boxes have its title for their caption, and so has the restore's progress
# window. A box tells itself apart by its text: Qt's boxes put their caption, text, note and
# buttons on the clipboard on Ctrl+C, and Wine hands the clipboard on to the display's (read with
# xclip). Only the program writes the clipboard: a second writer races with Wine's clipboard
# manager, which takes the display's clipboard over into Windows' and holds it open meanwhile,
# so that the program's copy can fail. An earlier box's text may thus still be there; the box
# answered last never counts again, and any other window with the program's title must copy
# the text when asked.
clipboard() { xclip -out -selection clipboard 2>/dev/null | tr -d '\r'; }
answered_box=
# copies_text <window> <text>: true when the window, given the focus, copies a text that holds
# this one on Ctrl+C.
copies_text() {
    xdotool windowfocus --sync "$1" key ctrl+c 2>/dev/null \
        && wait_for 5 bash -c 'xclip -out -selection clipboard 2>/dev/null | grep -qF -- "$0"' "$2"
}
# box_saying <text>: true when a window with the program's title, not the box answered last,
# copies a text that holds this one; then box is that window and box_text what it copied. A box
# that comes up takes the focus, and with it a Ctrl+C meant for another window: so the window is
# asked a second time.
box_saying() {
    local candidate
    for candidate in $(xdotool search --onlyvisible --name '^zelmora-setup$'); do
        [ "$candidate" != "$answered_box" ] || continue
        if copies_text "$candidate" "$1" && copies_text "$candidate" "$1"; then
            box=$candidate
            box_text=$(clipboard)
            return 0
        fi
    done
    return 1
}
# answer_box <what> <text> <key>: waits for the box whose text holds the text, presses the key in
# it and waits until it is gone; box_text keeps what it said.
answer_box() {
    wait_for 90 box_saying "$2" || fail "$1: no box saying \"$2\"; the windows with the program's title:" \
        "$(xdotool search --onlyvisible --name '^zelmora-setup$' | tr '\n' ' ')(answered last: ${answered_box:-none});" \
        "the last text copied:"$'\n'"$(clipboard)"
    echo "$1: the box said"$'\n'"$box_text"
    xdotool windowfocus --sync "$box" key "$3"
    wait_for 30 bash -c '! xdotool search --onlyvisible --name "^zelmora-setup\$" | grep -qx "$0"' "$box" \
        || fail "$1: the box stays after $3"
    answered_box=$box
}

# Presses Enter in the program's plain box, captioned with its title.
answer_plain_box() {
    wait_for 60 window '^zelmora-setup$' || fail "no box after $1; the windows shown:" \
        "$(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr '\n' '|')"
    local box; box=$(window '^zelmora-setup$')
    xdotool windowfocus --sync "$box" key Return
    wait_for 10 bash -c "! xdotool search --onlyvisible --name '^zelmora-setup$'" || fail "box stays after $1"
}

# click <window> <x> <y>: a point of the main window's client area (442 x 300, MainWindow::kHeight), inside the
# frame and caption that Wine draws itself when no window manager does. The window is made the
# active one first, and the pointer comes from the screen's corner, so that it enters the window
# even when an earlier click left it on that very point.
click() {
    local WIDTH HEIGHT X Y SCREEN WINDOW
    xdotool windowfocus --sync "$1"
    eval "$(xdotool getwindowgeometry --shell "$1")"
    local border=$(( (WIDTH - 442) / 2 ))
    local top=$(( HEIGHT - 300 - border ))
    xdotool mousemove --sync 0 0 mousemove --window "$1" --sync $((border + $2)) $((top + $3)) click 1
}

# without_console <name> <line> [VAR=value...]: the line run by `wine cmd /c` as the Wine user,
# with the variables given and cmd's standard streams Unix files (Wine then makes no console, and
# the program writes UTF-8). In the line %PROGRAM% is the installed console program, quoted, and
# %OUT% and %ERR% the files C:\kimenet\<name>.out and .err (the caller's $output is C:\kimenet):
# quotes in cmd's own argument would reach it escaped (\"), while quotes in a variable reach it as
# they are. Sets status to cmd's exit code, out and err to the files; what cmd wrote itself goes
# into console, <name>.console.
without_console() {
    local name=$1 line=$2; shift 2
    out="$output/$name.out" err="$output/$name.err" console="$output/$name.console"
    status=0
    as_user env "$@" PROGRAM='"C:\Program Files\Zelmora Setup\zelmora-setup-console.exe"' \
        OUT="C:\\kimenet\\$name.out" ERR="C:\\kimenet\\$name.err" \
        wine cmd /c "$line" </dev/null >"$console" 2>&1 || status=$?
}
