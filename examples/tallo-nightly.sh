#!/bin/sh
# Kept for one release for schedules that still call it: the nightly tally
# is now tallo's own, `tallo -C DIR --set-aside BULLETIN`. Runs that in the
# current directory, with the arguments given.
PATH=${PATH:-/usr/bin:/bin}:/usr/local/bin
# A schedule that entered the board with cd followed any link on the way;
# the shell keeps the path as given in PWD. Handed to -C, that path is
# walked again by tallo's own rules, so a link a user planted in it is
# refused rather than followed into a directory of root's.
case ${PWD:-} in
/*) exec tallo -C "$PWD" --set-aside "$@" ;;
esac
exec tallo --set-aside "$@"
