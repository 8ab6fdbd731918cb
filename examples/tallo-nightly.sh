#!/bin/sh
# Kept for one release for schedules that still call it: the nightly tally
# is now tallo's own, `tallo -C DIR --set-aside BULLETIN`. Runs that in the
# current directory, with the arguments given.
PATH=${PATH:-/usr/bin:/bin}:/usr/local/bin
exec tallo --set-aside "$@"
