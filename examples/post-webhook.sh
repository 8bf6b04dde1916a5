#!/bin/sh
# Posts each form to a web hook: quelm --on-form /path/to/post-webhook.sh
#
# quelm starts it with the full path of a copy of the form file, made for the
# call and left for the program to remove, and "complete" or "partial",
# and with QUELM_FORM (application or order), QUELM_NODE and QUELM_ALIAS set.
# The form goes as a multipart/form-data POST: a one-line "content" and the
# form file as "file", which chat systems' incoming web hooks (Discord's, for
# one) and most web hook receivers take. Set WEBHOOK_URL below to yours, or
# QUELM_WEBHOOK_URL in the door's environment.
set -eu

WEBHOOK_URL=${QUELM_WEBHOOK_URL:-https://example.invalid/hook}

file=$1
ending=$2
alias=$(printf '%s' "${QUELM_ALIAS:-}" | tr -cd '[:print:]')

# --form-string, not -F, for the caller's text: curl reads a -F value that
# starts with @ or < as a file name to upload.
curl --silent --show-error --fail --max-time 30 \
  --form-string "content=quelm: $ending $QUELM_FORM from ${alias:-a caller} on node $QUELM_NODE" \
  --form-string "form=$QUELM_FORM" \
  --form-string "ending=$ending" \
  --form-string "node=$QUELM_NODE" \
  --form-string "alias=${QUELM_ALIAS:-}" \
  -F "file=@$file;type=text/plain" \
  "$WEBHOOK_URL" >/dev/null
