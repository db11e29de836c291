#!/usr/bin/env bash
# Turns the picture files of a run into one PNG picture (gnuplot); see usage.
set -euo pipefail
# The help names the program as it was started (installed: quenchel-plot).
usage() {
  local me
  me=$(basename "$0")
  cat <<EOF
Usage: $me [options] PICTUREDIR [OUTPUT.png]

Turns the picture files of a run into one PNG picture: the cost with the
best cost, on a scale that shows the end of the run (the last quarter of the
proposals), the final and the best value marked; below it the temperature
(log scale); both against the proposals made so far, on the same x axis.
With --mir, a third panel shows the MIR solver's result files: ln N
against ln dC with the fit.

  PICTUREDIR       the "picturedirectory" of the run (CostFunction,
                   BestCostFunktion, Temperature)
  OUTPUT.png       the picture to write (default PICTUREDIR/anneal.png)
  --log FILE       the run's log file: its last line's F= (instance) and
                   Seed= name the run in the title
  --config FILE    the run's configuration: its outputfilename is the log
                   (unless --log names one); its datafilename and
                   randomseed name the run when the log does not
  --instance NAME  the instance named in the title (before the log's)
  --seed N         the seed named in the title (before the log's)
  --title TEXT     the whole title instead
  --mir DIR        add the panel of the MIR result files in DIR
                   (PowerLaw, PowerLawFit)
  --script FILE    keep the gnuplot script in FILE
  -h, --help       this text
EOF
}

config="" log="" instance="" seed="" title="" mir="" keep=""
args=()
while [ $# -gt 0 ]; do
  case $1 in
    -h|--help) usage; exit 0 ;;
    --config|--log|--instance|--seed|--title|--mir|--script)
      [ $# -ge 2 ] || { echo "plot: $1 needs a value" >&2; exit 2; }
      case $1 in
        --config) config=$2 ;; --log) log=$2 ;; --instance) instance=$2 ;; --seed) seed=$2 ;;
        --title) title=$2 ;; --mir) mir=$2 ;; --script) keep=$2 ;;
      esac
      shift 2 ;;
    --) shift; args+=("$@"); break ;;
    -*) echo "plot: unknown option $1" >&2; usage >&2; exit 2 ;;
    *) args+=("$1"); shift ;;
  esac
done
if [ ${#args[@]} -lt 1 ] || [ ${#args[@]} -gt 2 ]; then usage >&2; exit 2; fi
dir=${args[0]}
out=${args[1]:-$dir/anneal.png}
command -v gnuplot >/dev/null || { echo "plot: gnuplot is not installed" >&2; exit 1; }
cost=$dir/CostFunction
best=$dir/BestCostFunktion
temp=$dir/Temperature
if [ ! -s "$cost" ] && [ ! -s "$temp" ]; then
  echo "plot: no picture files with data in $dir (CostFunction, Temperature)" >&2
  exit 1
fi
if [ -n "$mir" ] && [ ! -s "$mir/PowerLaw" ]; then
  echo "plot: no MIR result file with data: $mir/PowerLaw" >&2
  exit 1
fi
# The value after the first keyword of that name in the configuration.
value_of() { tr -s ' \t\r\n' '\n\n\n\n' <"$config" | awk -v k="$1" 'f { print; exit } $0 == k { f = 1 }'; }
if [ -n "$config" ]; then
  [ -r "$config" ] || { echo "plot: cannot read the configuration $config" >&2; exit 1; }
  if [ -z "$log" ]; then
    # The run wrote its log beside its configuration.
    named=$(value_of outputfilename)
    if [ -n "$named" ]; then
      case $named in /*) log=$named ;; *) log=$(dirname "$config")/$named ;; esac
      [ -r "$log" ] || log=""
    fi
  fi
fi
if [ -n "$log" ]; then
  [ -r "$log" ] || { echo "plot: cannot read the log $log" >&2; exit 1; }
  # A field of the log's last line: its value after "KEY=".
  log_field() { tail -n 1 "$log" | tr ' ' '\n' | awk -v k="$1=" 'index($0, k) == 1 { print substr($0, length(k) + 1); exit }'; }
  [ -n "$instance" ] || instance=$(log_field F)
  [ -n "$seed" ] || seed=$(log_field Seed)
fi
if [ -n "$config" ]; then
  [ -n "$instance" ] || instance=$(value_of datafilename)
  [ -n "$seed" ] || seed=$(value_of randomseed)
fi
if [ -z "$title" ]; then
  title="Annealing of ${instance:-an unnamed instance}, seed ${seed:-not given}"
fi

# gnuplot sees only files of its own scratch directory, so that no name of
# the user's (blanks, quotes, any character) has to survive its syntax;
# the picture is moved to its place afterwards.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# All panels count proposals on x. CostFunction has one line per proposal,
# so its line number is the count; its first number (overall_iter, which
# counts accepted proposals twice) identifies the proposal for the best
# costs; the temperature lines carry the count itself (total_iter).
panels=0
if [ -s "$cost" ]; then
  panels=$((panels + 1))
  awk '{ print NR, $2 }' "$cost" >"$work/cost"
  if [ -s "$best" ]; then
    awk 'NR == FNR { at[$1] = FNR; next } ($1 in at) { print at[$1], $2 }' "$cost" "$best" >"$work/best"
  fi
fi
# The cost panel's scale: the range of the costs of the last quarter of the
# run and the best, with a margin, so that the end of the run is not
# squeezed under the costs of its hot start; the final and the best value
# are marked. Read as text, so the labels show the values as written.
if [ -s "$work/cost" ]; then
  from=$(( $(wc -l <"$work/cost") * 3 / 4 ))
  final=$(tail -n 1 "$work/cost" | awk '{ print $2 }')
  final_at=$(tail -n 1 "$work/cost" | awk '{ print $1 }')
  best_value=""
  [ -s "$work/best" ] && best_value=$(tail -n 1 "$work/best" | awk '{ print $2 }')
  yrange=$(awk -v from="$from" -v b="$best_value" '
    NR > from { v = $2 + 0; if (!seen || v < lo) lo = v; if (!seen || v > hi) hi = v; seen = 1 }
    END {
      if (b != "") { if (b + 0 < lo) lo = b + 0; if (b + 0 > hi) hi = b + 0 }
      pad = (hi - lo) * 0.05
      if (pad <= 0) { pad = (hi < 0 ? -hi : hi) * 0.01; if (pad <= 0) pad = 1 }
      printf "%.10g:%.10g", lo - pad, hi + pad
    }' "$work/cost")
fi
[ -s "$temp" ] && { panels=$((panels + 1)); awk '{ print $1, $2 }' "$temp" >"$work/temp"; }
[ -n "$mir" ] && panels=$((panels + 1))
xmax=$(cat "$work/cost" "$work/temp" 2>/dev/null | awk '$1 > m { m = $1 } END { print m + 0 }')
[ "$xmax" -gt 0 ] 2>/dev/null || xmax=1

# A text as a gnuplot string: in single quotes a quote is doubled; line
# breaks become blanks.
gp_quote() { printf "'%s'" "$(printf '%s' "$1" | tr '\r\n' '  ' | sed "s/'/''/g")"; }

terminal=png
if gnuplot -e 'set terminal' 2>&1 | grep -q pngcairo; then terminal=pngcairo; fi
script=$work/plot.gp
{
  echo "set terminal $terminal size 900,$((320 * panels)) noenhanced"
  echo "set output 'picture.png'"
  echo "set multiplot layout $panels,1 title $(gp_quote "$title")"
  echo "set grid"
  echo "set key top right"
  # The same margins and x range in both panels, so that a proposal stands
  # at the same place in each.
  echo "set lmargin 12"
  echo "set rmargin 4"
  if [ -s "$work/cost" ]; then
    echo "set title 'Cost (scaled to the last quarter of the run)'"
    echo "set xlabel 'proposals'"
    echo "set ylabel 'cost'"
    echo "set xrange [0:$xmax]"
    echo "set yrange [$yrange]"
    echo "set label 2 $(gp_quote "final $final") at first $final_at, first $final right offset -1,1.5 front"
    final_point="'-' using 1:2 with points pt 7 ps 1.2 title 'final'"
    if [ -s "$work/best" ]; then
      echo "set arrow 1 from graph 0, first $best_value to graph 1, first $best_value nohead dt 2 lw 1 front"
      echo "set label 1 $(gp_quote "best $best_value") at graph 0.01, first $best_value offset 0,0.7 left front"
      echo "plot 'cost' using 1:2 with lines lw 1 title 'cost', 'best' using 1:2 with steps lw 2 title 'best cost', $final_point"
    else
      echo "plot 'cost' using 1:2 with lines lw 1 title 'cost', $final_point"
    fi
    echo "$final_at $final"
    echo "e"
    echo "unset arrow 1"
    echo "unset label 1"
    echo "unset label 2"
    echo "set autoscale y"
  fi
  if [ -s "$work/temp" ]; then
    echo "set title 'Temperature'"
    echo "set xlabel 'proposals'"
    echo "set ylabel 'temperature'"
    echo "set xrange [0:$xmax]"
    echo "set logscale y"
    echo "plot 'temp' using 1:2 with steps lw 2 title 'temperature'"
    echo "unset logscale y"
  fi
  if [ -n "$mir" ]; then
    cp "$mir/PowerLaw" "$work/powerlaw"
    echo "set title 'Multiple independent runs: power law'"
    echo "set xlabel 'ln N (run length)'"
    echo "set ylabel 'ln dC (cost gap)'"
    echo "set autoscale x"
    if [ -s "$mir/PowerLawFit" ]; then
      cp "$mir/PowerLawFit" "$work/powerlawfit"
      echo "plot 'powerlaw' using 1:2 with points pt 7 title 'runs', 'powerlawfit' using 1:2 with lines lw 2 title 'fit'"
    else
      echo "plot 'powerlaw' using 1:2 with points pt 7 title 'runs'"
    fi
  fi
  echo "unset multiplot"
} >"$script"
[ -z "$keep" ] || cp "$script" "$keep"

(cd "$work" && gnuplot plot.gp)
mv -f "$work/picture.png" "$out"
echo "plot: wrote $out"
