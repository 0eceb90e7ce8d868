# Sourced by the import benchmarks: within_limits WHAT SECONDS SECONDS_LIMIT
# MIB MIB_LIMIT prints one "ok:" or "FAIL:" line for the time and one for
# the peak resident memory of WHAT, and sets status=1 when one is over.
within_limits() {
  what=$1 seconds=$2 seconds_limit=$3 mib=$4 mib_limit=$5
  if awk -v s="$seconds" -v l="$seconds_limit" 'BEGIN { exit !(s > l) }'; then
    echo "FAIL: $what took $seconds s, more than $seconds_limit s"
    status=1
  else
    echo "ok: $what took $seconds s (limit $seconds_limit s)"
  fi
  if awk -v m="$mib" -v l="$mib_limit" 'BEGIN { exit !(m > l) }'; then
    echo "FAIL: $what peaked at $mib MiB resident, more than $mib_limit MiB"
    status=1
  else
    echo "ok: $what peaked at $mib MiB resident (limit $mib_limit MiB)"
  fi
}
