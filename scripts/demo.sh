#!/usr/bin/env bash
# Installs what is missing, builds the optimised flavour and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build=${BUILD_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSEL_TESTS=OFF
cmake --build "$build" -j "$(nproc)"

echo "Built (programs in $build/bin/):"
ls "$build/bin" | sed 's/^/  /'

# The LEaP round trip on a real RNA: the first NMR model of an ATP-binding aptamer (wwPDB 1RAW,
# with hydrogens), exported to the LEaP naming with restraints for its closing stem, then given
# its identifiers back.
ffexport=$PWD/$build/bin/ffexport
ffimport=$PWD/$build/bin/ffimport
input=$PWD/tests/data/pdb/1RAW.pdb
# The demo's files stay in a folder of the build tree (ignored by git), made afresh each run.
work=$PWD/$build/demo
rm -rf "$work"
mkdir -p "$work"
cd "$work"
cat > pairs <<'PAIRS'
A1 A36
A2 A35
A3 A34
A4 A33
A5 A32
A6 A31
A9 A13
PAIRS

echo
echo "== ffexport $input leap.pdb pairs leap.rst"
"$ffexport" "$input" leap.pdb pairs leap.rst
echo
echo "== leap.pdb (first lines)"
head -n 5 leap.pdb
echo "== corresp.leap (first lines)"
head -n 3 corresp.leap
echo "== leap.rst (first pair)"
sed -n '1,14p' leap.rst
echo
echo "== ffimport leap.pdb back.pdb"
"$ffimport" leap.pdb back.pdb
echo "== back.pdb (first lines)"
head -n 3 back.pdb

# cladon on the ten NMR models of 1RAW, one file each: the RMSD of each model against the first.
awk '/^MODEL/ {n++} n && /^(ATOM|HETATM)/ {print > sprintf("model%02d.pdb", n)}' "$input"
echo
echo "== cladon -c model01.pdb 'model*.pdb'"
"$OLDPWD/$build/bin/cladon" -c model01.pdb 'model*.pdb'

# The modelling program tessel on the bundled example: a script that builds the fragment
# database from a real tRNA (wwPDB 1EHZ) with the add_pdb statement and prints its notes;
# then a fresh interactive run that loads the database again.
tessel=$OLDPWD/$build/bin/tessel
export TESSEL_DB=$work/fragments.db.gz TESSEL_CACHE_DIR=$work/cache
export TESSEL_PDB_DIR=$(dirname "$input")
mkdir -p "$TESSEL_CACHE_DIR"
echo
echo "== tessel examples/trna.tsl   (TESSEL_DB=$TESSEL_DB)"
"$tessel" "$OLDPWD/examples/trna.tsl"
echo
echo "== echo notes | tessel"
echo notes | "$tessel"
echo
echo "== tessel_addpdb -n   (the database's counts)"
"$OLDPWD/$build/bin/tessel_addpdb" -n

# The hairpin example: its own database (the two templates, then real entries), then the
# search's generator tree over the anticodon stem-loop of tRNA-Phe, with the labels each
# generator keeps of those the database answered.
export TESSEL_DB=$work/hairpin.db.gz TESSEL_CACHE_DIR=$work/hairpin-cache
export TESSEL_PDB_DIR=$OLDPWD/examples:$(dirname "$input")
mkdir -p "$TESSEL_CACHE_DIR"
echo
echo "== tessel examples/hairpin-db.tsl   (TESSEL_DB=$TESSEL_DB)"
"$tessel" "$OLDPWD/examples/hairpin-db.tsl"
printf 'source ("%s")\ndisplay_fg (hairpin)\n' "$OLDPWD/examples/hairpin.tsl" >tree.tsl
echo
echo "== tessel -v 3 tree.tsl   (examples/hairpin.tsl, then display_fg (hairpin))"
"$tessel" -v 3 tree.tsl 2>messages
grep -E 'Created|Adding|Inserted' messages

# tessel builds 3D models: the anticodon stem-loop of tRNA-Phe (examples/hairpin.tsl, 17
# nucleotides) with clash constraints and the closure of its loop (A38:O3' within 4 A of
# A39:P), searched systematically to the end (ten million loops; an interrupt at 40 s would end
# a slower run in order); every model that differs by 1 A from those before is written to
# demo-output/. cladon -c compares them with the experimental structure
# (examples/hairpin-ref.pdb). It uses the hairpin database built above.
examples=$OLDPWD/examples
output=$OLDPWD/demo-output
rm -rf "$output"
mkdir -p "$output"
cat > "$output/explore.tsl" <<TSL
source ("$examples/hairpin.tsl")
distance ( A38:O3' A39:P 0.0 4.0 )
res_clash (hairpin 3.0)
explore (hairpin rmsd (1.0) file_pdb ("$output/model%d.pdb"))
TSL
echo
echo "== tessel $output/explore.tsl   (systematic search, at most 40 s)"
start=$(date +%s)
timeout -s INT 40 "$tessel" "$output/explore.tsl" >"$output/report.txt" 2>"$output/search.log" || true
seconds=$(( $(date +%s) - start ))
models=$(find "$output" -name 'model*.pdb' | wc -l)
searched="the whole search"
grep -q 'Search complete' "$output/search.log" || searched="the search cut at 40 s"
summary="no model"
if [ "$models" -gt 0 ]; then
  "$OLDPWD/$build/bin/cladon" -c "$examples/hairpin-ref.pdb" "$output"/model*.pdb \
    >"$output/rmsd.txt" 2>/dev/null || true
  summary=$(grep Angstroms "$output/rmsd.txt" | awk '{print $2}' | sort -g |
    awk '{v[NR] = $1} END {if (NR) printf "best %.2f A, median %.2f A", v[1], v[int((NR + 1) / 2)]}')
fi
echo
echo "Summary of the modelling run:"
echo "  tessel built $models models of the 17-nucleotide stem-loop in $seconds s ($searched)."
echo "  RMSD to the experimental structure (cladon -c): $summary."
echo "  Models:          $output/model*.pdb"
echo "  Search messages: $output/search.log; generator report: $output/report.txt"
echo "  RMSD per model:  $output/rmsd.txt"
echo
echo "Done: the programs are in $build/bin; the demo's files are in $work:"
echo "  leap.pdb, corresp.leap, leap.rst, back.pdb   the LEaP round trip of 1RAW"
echo "  model01.pdb ... model10.pdb                 the NMR models of 1RAW that cladon compared"
echo "  fragments.db.gz                             the fragment database built from 1EHZ"
