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

# The hairpin example: a prediction. Its database is built from other structures than the one
# it models (four other tRNAs, a pseudoknot and an aptamer; not 1EHZ), then the search's
# generator tree over the anticodon stem-loop of tRNA-Phe shows the labels each generator keeps
# of those the database answered. The modelling part (database, search, clustering, report)
# is timed as a whole.
source=$OLDPWD
modelling_start=$(date +%s)
export TESSEL_DB=$work/hairpin.db.gz TESSEL_CACHE_DIR=$work/hairpin-cache
export TESSEL_PDB_DIR=$source/examples:$(dirname "$input")
mkdir -p "$TESSEL_CACHE_DIR"
echo
echo "== tessel examples/hairpin-db.tsl   (TESSEL_DB=$TESSEL_DB)"
"$tessel" "$source/examples/hairpin-db.tsl"
printf 'source ("%s")\ndisplay_fg (hairpin)\n' "$source/examples/hairpin.tsl" >tree.tsl
echo
echo "== tessel -v 3 tree.tsl   (examples/hairpin.tsl, then display_fg (hairpin))"
"$tessel" -v 3 tree.tsl 2>messages
grep -E 'Created|Adding|Inserted' messages

# tessel builds 3D models of the 17-nucleotide stem-loop (examples/hairpin.tsl): every link
# closed (O3'-P within 1.3-1.9 A, its bonds in place) and no two heavy atoms of different
# residues closer than 2.3 A (examples/hairpin-valid.tsl), searched systematically to the end
# (an interrupt at 100 s would end a slower run in order); every model that differs by 1 A
# from those before is written to demo-output/. Then each model is checked, the models are
# clustered and compared with the experimental structure (examples/hairpin-ref.pdb), which
# the search never saw.
examples=$source/examples
output=$source/demo-output
cladon=$source/$build/bin/cladon
rm -rf "$output"
mkdir -p "$output"
cat > "$output/explore.tsl" <<TSL
source ("$examples/hairpin.tsl")
source ("$examples/hairpin-valid.tsl")
explore (hairpin rmsd (1.0) file_pdb ("$output/model%d.pdb"))
TSL
echo
echo "== tessel $output/explore.tsl   (systematic search, at most 100 s)"
start=$(date +%s)
timeout -s INT 100 "$tessel" "$output/explore.tsl" >"$output/report.txt" 2>"$output/search.log" || true
seconds=$(( $(date +%s) - start ))
models=$(find "$output" -name 'model*.pdb' | wc -l)
searched="the whole search"
grep -q 'Search complete' "$output/search.log" || searched="the search cut at 100 s"

# The chemistry of every model, its RMSD to the experimental structure over all 17 residues
# (the heavy atoms each residue shares with it) and the residues compared.
check="no model"
best="" picked="" median=""
if [ "$models" -gt 0 ]; then
  status=0
  /usr/bin/python3 "$source/scripts/model_report.py" "$examples/hairpin-ref.pdb" "$output"/model*.pdb \
    >"$output/check.txt" || status=$?
  failing=$(grep -cv 'links out of range 0, clashing pairs 0$' "$output/check.txt" || true)
  check="$failing of $models models fail (status $status)"
  # The models clustered by RMSD (cladon -R: the root of the tree, the widest spread); the
  # pick is the centre of the largest cluster: the model with the most others within 2 A
  # (ties: the smallest sum of RMSDs), which a user without the native would take.
  "$cladon" -R "$output"/model*.pdb >"$output/clusters.txt" 2>/dev/null || true
  for m in "$output"/model*.pdb; do
    "$cladon" -c "$m" "$output"/model*.pdb 2>/dev/null |
      awk -v m="$m" '/ Angstroms$/ {n += ($2 <= 2.0); s += $2} END {print m, n, s}'
  done | sort -k2,2nr -k3,3g >"$output/neighbours.txt"
  pick=$(head -n 1 "$output/neighbours.txt" | cut -d' ' -f1)
  line() { grep -F "$1:" "$output/check.txt" | sed "s|^$output/||"; }
  best=$(sort -t' ' -k2,2g "$output/check.txt" | head -n 1 | sed "s|^$output/||")
  picked=$(line "$pick")
  median=$(sort -t' ' -k2,2g "$output/check.txt" | sed -n "$(( (models + 1) / 2 ))p" | sed "s|^$output/||")
fi
modelling=$(( $(date +%s) - modelling_start ))
echo
echo "Summary of the modelling run (a prediction: 1EHZ is not in the database):"
echo "  tessel built $models models of the 17-nucleotide stem-loop in $seconds s ($searched)."
echo "  Chemistry check (links out of range, clashing pairs): $check."
if [ "$models" -gt 0 ]; then
  echo "  RMSD to the experimental structure, over the residues compared:"
  echo "    best model:    $best"
  echo "    picked model:  $picked   (centre of the largest cluster)"
  echo "    median model:  $median"
  spread=$(awk '/ - [0-9.]+ A$/ || /RMSD = / {v = $(NF - 1)} END {print v}' "$output/clusters.txt")
  echo "  Spread of the models (cladon -R, the root of the clustering tree): ${spread:-none} A"
fi
echo "  Modelling part (database, search, clustering, report): $modelling s."
echo "  Models:          $output/model*.pdb"
echo "  Search messages: $output/search.log; generator report: $output/report.txt"
echo "  Per model:       $output/check.txt (RMSD, residues compared, chemistry)"
echo
echo "Done: the programs are in $build/bin; the demo's files are in $work:"
echo "  leap.pdb, corresp.leap, leap.rst, back.pdb   the LEaP round trip of 1RAW"
echo "  model01.pdb ... model10.pdb                 the NMR models of 1RAW that cladon compared"
echo "  fragments.db.gz                             the fragment database built from 1EHZ"
echo "  hairpin.db.gz                               the hairpin's database, without 1EHZ"
