#!/usr/bin/python3
# Sugar pucker and glycosyl torsion of every ATOM nucleotide of a PDB file, computed apart from
# the library (plain Python, textbook formulas), as the expected listing of a conformation test.
# Usage: conformation_listing.py file.pdb > listing.txt
import math
import sys

PUCKERS = ["C3'_endo", "C4'_exo", "O4'_endo", "C1'_exo", "C2'_endo",
           "C3'_exo", "C4'_endo", "O4'_exo", "C1'_endo", "C2'_exo"]


def sub(a, b):
    return [a[i] - b[i] for i in range(3)]


def dot(a, b):
    return sum(a[i] * b[i] for i in range(3))


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def dihedral(p0, p1, p2, p3):
    """Signed torsion p0-p1-p2-p3 about p1-p2, in degrees (IUPAC sign)."""
    b0, b1, b2 = sub(p0, p1), sub(p2, p1), sub(p3, p2)
    n = math.sqrt(dot(b1, b1))
    b1 = [x / n for x in b1]
    v = sub(b0, [dot(b0, b1) * x for x in b1])
    w = sub(b2, [dot(b2, b1) * x for x in b1])
    return math.degrees(math.atan2(dot(cross(b1, v), w), dot(v, w)))


def main(path):
    residues = {}
    order = []
    for line in open(path):
        if not line.startswith("ATOM"):
            continue
        key = (line[21], int(line[22:26]), line[17:20].strip())
        if key not in residues:
            residues[key] = {}
            order.append(key)
        residues[key][line[12:16].strip()] = [float(line[30:38]), float(line[38:46]),
                                              float(line[46:54])]
    print("# chain\tnumber\tresidue\tphase\tpucker\tchi\tglycosyl")
    for key in order:
        a = residues[key]
        nu = [dihedral(a["C4'"], a["O4'"], a["C1'"], a["C2'"]),
              dihedral(a["O4'"], a["C1'"], a["C2'"], a["C3'"]),
              dihedral(a["C1'"], a["C2'"], a["C3'"], a["C4'"]),
              dihedral(a["C2'"], a["C3'"], a["C4'"], a["O4'"]),
              dihedral(a["C3'"], a["C4'"], a["O4'"], a["C1'"])]
        scale = 2 * (math.sin(math.radians(36)) + math.sin(math.radians(72)))
        phase = math.degrees(math.atan2(nu[4] + nu[1] - nu[3] - nu[0], scale * nu[2])) % 360
        purine = key[2] in ("A", "G")
        chi = dihedral(a["O4'"], a["C1'"], a["N9" if purine else "N1"], a["C4" if purine else "C2"])
        glycosyl = "anti" if chi <= -90 or chi > 90 else "syn"
        print("%s\t%d\t%s\t%.1f\t%s\t%.1f\t%s" % (key[0], key[1], key[2], phase,
                                                  PUCKERS[int(phase // 36) % 10], chi, glycosyl))


main(sys.argv[1])
