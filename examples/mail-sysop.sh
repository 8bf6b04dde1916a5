#!/bin/sh
# Mails each form to the sysop: quelm --on-form /path/to/mail-sysop.sh
#
# quelm starts it with the full path of a copy of the form file, made for the
# call and left for the program to remove, and "complete" or "partial",
# and with QUELM_FORM (application or order), QUELM_NODE and QUELM_ALIAS set.
# Set SYSOP below to the address the forms go to, or QUELM_SYSOP in the
# door's environment; a local user such as "sysop" needs only the board
# machine's own mail system.
set -eu

SYSOP=${QUELM_SYSOP:-sysop}

file=$1
ending=$2
# The alias is the caller's own text: only printable characters go into the
# subject line.
alias=$(printf '%s' "${QUELM_ALIAS:-}" | tr -cd '[:print:]')

mail -s "quelm: $ending $QUELM_FORM from ${alias:-a caller} on node $QUELM_NODE" "$SYSOP" <"$file"
