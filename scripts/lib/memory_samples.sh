# Shared by the scripts that watch a process's resident memory through a long run (soak, stress): sampling it
# and reading the samples after the warm-up. Source it.

# sample the memory of process $1 into the file $2 every $3 s until the process ends: one line a sample, the
# progress (the lines "t <seconds> ..." in the server's status file $4 so far, times $5), then the kB of the
# fields of /proc/<pid>/status that the pattern $6 names (VmRSS first)
sample_memory() { # pid samples interval status per_status_line fields
  local rss
  : > "$2"
  while kill -0 "$1" 2> /dev/null; do
    rss=$(awk "/^($6):/ { printf \"%s \", \$2 }" "/proc/$1/status" 2> /dev/null || true)
    [[ -n "$rss" ]] && echo "$(($(grep -c '^t ' "$4" || true) * $5)) ${rss% }" >> "$2"
    sleep "$3"
  done
}

# the samples of the file $1 from the end of the warm-up (the first sample at a tenth of the run's progress $2 or
# later) on: prints "<samples> <first VmRSS> <progress at that sample> <its VmRSS> <highest VmRSS from it on>
# <last VmRSS>"; status 1 when no sample is that late
memory_after_warm_up() { # samples progress_of_the_run
  awk -v total="$2" '
    { n++; progress[n] = $1; rss[n] = $2 }
    END {
      warm = 0
      for (i = 1; i <= n; i++) if (progress[i] >= total / 10) { warm = i; break }
      if (warm == 0) exit 1
      high = rss[warm]
      for (i = warm; i <= n; i++) if (rss[i] > high) high = rss[i]
      print n, rss[1], progress[warm], rss[warm], high, rss[n]
    }' "$1"
}

# seconds from the time $1 to the time $2 (both as `date +%s.%N` gives them), to one decimal
elapsed() { # start end
  awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - a }'
}

# status 0 when the growth from $1 kB to $2 kB is more than $3 kB
grew_more_than() { # from to allowed
  awk -v from="$1" -v to="$2" -v allowed="$3" 'BEGIN { exit (to - from > allowed) ? 0 : 1 }'
}

# the memory of a run from the samples in $1 (the run's progress $2 in all, in `unit` $3: "cycle" or "t"), checked
# against the growth $4 kB allowed after the warm-up; `who` $5 names the process ("VmRSS" or "server VmRSS").
# Prints the lines "<who> first ... kB, after warm-up ... kB, ..." and "growth after warm-up ..."; status 1, with
# a FAILED line on standard error, when there are too few samples or it grew more
check_memory() { # samples progress unit allowed_kb who
  local memory count first warm_at warm high last
  if ! memory=$(memory_after_warm_up "$1" "$2"); then
    echo "$script: too few samples"
    echo "$script: FAILED: the $5 grew after warm-up" >&2
    return 1
  fi
  read -r count first warm_at warm high last <<< "$memory"
  echo "$script: $count samples; $5 first $first kB, after warm-up ($3 $warm_at) $warm kB, highest after $high kB," \
       "last $last kB"
  echo "$script: growth after warm-up $((high - warm)) kB (allowed $4 kB)"
  if grew_more_than "$warm" "$high" "$4"; then
    echo "$script: FAILED: the $5 grew after warm-up" >&2
    return 1
  fi
}
