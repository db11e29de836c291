#!/usr/bin/env bash
# Turns the picture files of a run into one PNG picture (gnuplot): the cost
# and the best cost against the iterations, and the temperature (log scale)
# against the iterations. When the MIR solver's result files exist (by
# default in ./pics), a third panel shows ln N against ln dC with the fitted
# line.
#   usage: plot.sh PICTUREDIR [OUTPUT.png] [MIRDIR]
#   PICTUREDIR  the "picturedirectory" of the run (CostFunction,
#               BestCostFunktion, Temperature)
#   OUTPUT.png  the picture to write (default PICTUREDIR/anneal.png)
#   MIRDIR      where PowerLaw and PowerLawFit are (default ./pics)
set -euo pipefail
if [ $# -lt 1 ] || [ $# -gt 3 ] || [ "$1" = "-h" ] || [ "$1" = "--help" ]; then
  # Under the name it was started by (installed, it is quenchel-plot).
  sed -n '2,11p' "$0" | sed "s/^# \{0,1\}//; s/plot\.sh/$(basename "$0")/"
  exit 2
fi
dir=$1
out=${2:-$dir/anneal.png}
mir=${3:-pics}
command -v gnuplot >/dev/null || { echo "plot: gnuplot is not installed" >&2; exit 1; }
cost=$dir/CostFunction
best=$dir/BestCostFunktion
temp=$dir/Temperature
if [ ! -s "$cost" ] && [ ! -s "$temp" ]; then
  echo "plot: no picture files with data in $dir (CostFunction, Temperature)" >&2
  exit 1
fi

panels=0
[ -s "$cost" ] && panels=$((panels + 1))
[ -s "$temp" ] && panels=$((panels + 1))
withmir=0
if [ -s "$mir/PowerLaw" ]; then withmir=1; panels=$((panels + 1)); fi

terminal=png
if gnuplot -e 'set terminal' 2>&1 | grep -q pngcairo; then terminal=pngcairo; fi

# File names go to gnuplot as variables, so no quoting is needed in the
# script text itself.
script=$(mktemp)
trap 'rm -f "$script"' EXIT
{
  echo "set terminal $terminal size 900,$((320 * panels)) noenhanced"
  echo "set output outfile"
  echo "set multiplot layout $panels,1"
  echo "set grid"
  echo "set key top right"
  if [ -s "$cost" ]; then
    echo "set title 'Cost'"
    echo "set xlabel 'iterations (overall_iter)'"
    echo "set ylabel 'cost'"
    if [ -s "$best" ]; then
      echo "plot costfile using 1:2 with lines lw 1 title 'cost', bestfile using 1:2 with steps lw 2 title 'best cost'"
    else
      echo "plot costfile using 1:2 with lines lw 1 title 'cost'"
    fi
  fi
  if [ -s "$temp" ]; then
    echo "set title 'Temperature'"
    echo "set xlabel 'iterations (total_iter)'"
    echo "set ylabel 'temperature'"
    echo "set logscale y"
    echo "plot tempfile using 1:2 with steps lw 2 title 'T'"
    echo "unset logscale y"
  fi
  if [ "$withmir" = 1 ]; then
    echo "set title 'Multiple independent runs: power law'"
    echo "set xlabel 'ln N (run length)'"
    echo "set ylabel 'ln dC (cost gap)'"
    if [ -s "$mir/PowerLawFit" ]; then
      echo "plot mirfile using 1:2 with points pt 7 title 'runs', mirfitfile using 1:2 with lines lw 2 title 'fit'"
    else
      echo "plot mirfile using 1:2 with points pt 7 title 'runs'"
    fi
  fi
  echo "unset multiplot"
} >"$script"

gnuplot -e "outfile='$out'; costfile='$cost'; bestfile='$best'; tempfile='$temp'; mirfile='$mir/PowerLaw'; mirfitfile='$mir/PowerLawFit'" "$script"
echo "plot: wrote $out"
