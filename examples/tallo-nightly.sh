#!/bin/sh
# The nightly tally of a board without logrotate: runs tallo, then sets the
# caller log aside under the night's date, so that each download is counted
# exactly once. Run it in the board's directory, at an hour when the board is
# between calls; the arguments are tallo's:
#   cd /srv/bbs && /usr/libexec/tallo/tallo-nightly BLT3.TXT
# Run by root, it first takes the identity of the directory's owner (the
# owner's account and groups), so that what it leaves is the board's.

# Globs sorted in byte order, as tallo picks among spellings of a name.
LC_ALL=C
export LC_ALL
# cron's PATH lacks /usr/local/bin, where a build from source installs tallo.
PATH=${PATH:-/usr/bin:/bin}:/usr/local/bin

# In the journal (systemd's JOURNAL_STREAM names standard error's device and
# inode), a failure is marked of error priority.
mark=
if [ -n "${JOURNAL_STREAM:-}" ] &&
  [ "$JOURNAL_STREAM" = "$(stat -L -c %d:%i /dev/fd/3 3>&2 2>/dev/null)" ]; then
  mark='<3>'
fi

fail() {
  printf '%stallo-nightly: %s\n' "$mark" "$1" >&2
  exit "${2:-1}"
}

# Only -v of tallo's options leaves the tally one of this directory's log:
# a dry run, the list or the help count nothing, and -C counts another
# board's log, so either way the log set aside here would be lost or counted
# again. Refuse them before anything is touched.
for word in "$@"; do
  case $word in
  --) break ;;
  -v | --verb | --verbo | --verbos | --verbose) ;;
  -?*) fail "$word: not for the nightly tally, which counts and sets aside the caller log of the directory it runs in (try a night by hand with tallo -n)" 2 ;;
  *) break ;;
  esac
done

# Root works in a directory that its owner may change under it only as that
# owner. A board directory that root owns stays root's, as tallo allows.
if [ "$(id -u)" -eq 0 ]; then
  owner=$(stat -c %u .) || fail "cannot tell who owns the board's directory"
  if [ "$owner" -ne 0 ]; then
    group=$(id -g "$owner") || fail "the board directory's owner, user $owner, has no account"
    exec /usr/bin/setpriv --reuid="$owner" --regid="$group" --init-groups -- /bin/sh "$0" "$@"
  fi
fi

# The caller log as tallo finds it: the exact name, else the first other
# spelling of it in byte order (a DOS board's CALLERS.LOG), else the name that
# tallo creates.
log=callers.log
if [ ! -e "$log" ]; then
  for spelling in [Cc][Aa][Ll][Ll][Ee][Rr][Ss].[Ll][Oo][Gg]; do
    if [ -e "$spelling" ]; then
      log=$spelling
      break
    fi
  done
fi

# Taken once, so a tally just before midnight is set aside under its own day.
night=$(date +%Y%m%d) || fail "cannot read today's date"
aside=$log-$night

# A dated log of tonight means a tally has set the log aside already today:
# refuse before counting anything, so the log waits for the next night whole.
name_taken() {
  [ -e "$aside" ] || [ -L "$aside" ]
}
if name_taken; then
  fail "$aside already exists (tallied today already?): nothing counted, $log stays for the next night"
fi

tallo "$@"
status=$?
if [ "$status" -ne 0 ]; then
  fail "the tally failed with status $status: $log stays in place, to be counted with the next night's calls" "$status"
fi

# A night without calls leaves its empty log in place: there is nothing to keep.
if [ ! -s "$log" ]; then
  exit 0
fi

# Once counted, the log must not be counted again: any failure from here on
# tells the sysop to set it aside by hand.
set_aside_by_hand="move $log aside by hand before the next tally, or its downloads are counted twice"
if name_taken; then
  fail "$aside appeared during the tally; $set_aside_by_hand"
fi
mv "$log" "$aside" || fail "$log is counted but could not be renamed $aside; $set_aside_by_hand"

# A new empty log at once, under the same spelling, so the next night finds
# the board's log even if nobody calls. Appending never cuts a record the
# board may have written since the move.
: >>"$log" || fail "$log is counted and set aside as $aside, but no new empty $log could be made"
