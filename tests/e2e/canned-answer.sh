#!/bin/sh
# Test CGI program that stands in for a server of the contract in the client's end-to-end
# tests: whatever the request, it answers with the prepared file $NORVO_ANSWER, announcing
# its whole length.
#   NORVO_STATUS    the status (default "200 OK")
#   NORVO_LOCATION  a Location header
#   NORVO_CUT       send only this many bytes, then end: an answer cut short
#   NORVO_UNTOLD    announce no length (the web server then ends the answer properly)
#   NORVO_HOLD      with NORVO_GATE (a fifo): send this many bytes, wait until something is
#                   written to the fifo, then send the rest
cat >/dev/null
size=$(wc -c <"$NORVO_ANSWER")
printf 'Status: %s\r\nContent-Type: text/xml\r\n' "${NORVO_STATUS:-200 OK}"
[ -n "$NORVO_UNTOLD" ] || printf 'Content-Length: %s\r\n' "$size"
[ -n "$NORVO_LOCATION" ] && printf 'Location: %s\r\n' "$NORVO_LOCATION"
printf '\r\n'
if [ -n "$NORVO_CUT" ]; then
  head -c "$NORVO_CUT" "$NORVO_ANSWER"
elif [ -n "$NORVO_HOLD" ]; then
  head -c "$NORVO_HOLD" "$NORVO_ANSWER"
  cat "$NORVO_GATE" >/dev/null
  tail -c +"$((NORVO_HOLD + 1))" "$NORVO_ANSWER"
else
  cat "$NORVO_ANSWER"
fi
