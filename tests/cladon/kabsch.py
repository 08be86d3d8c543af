#!/usr/bin/python3
"""Least-squares RMSD of two PDB structures, computed independently of the C++ library.

Usage: kabsch.py FIRST.pdb SECOND.pdb [FIRST_RESIDUE LAST_RESIDUE]

Pairs the heavy atoms of the ATOM records of the first model of each file by chain, residue
number, insertion code and atom name, superposes them optimally (Horn's quaternion method,
eigenvalue by Jacobi rotations; no numpy) and prints the RMSD with six decimals and the number of atom pairs. With a residue range, only
residues numbered in it take part.
"""
import math
import sys


def heavy_atoms(path, numbers):
    atoms = {}
    with open(path) as f:
        for line in f:
            if line.startswith("ENDMDL"):
                break
            if not line.startswith("ATOM  "):
                continue
            name = line[12:16].strip().replace("*", "'")
            element = line[76:78].strip() if len(line) > 77 else ""
            if element == "H" or name.lstrip("0123456789").startswith("H"):
                continue
            key = (line[21], int(line[22:26]), line[26], name)
            if numbers and not numbers[0] <= key[1] <= numbers[1]:
                continue
            if key not in atoms:
                atoms[key] = (float(line[30:38]), float(line[38:46]), float(line[46:54]))
    return atoms


def jacobi_largest_eigenvalue(a):
    n = len(a)
    a = [row[:] for row in a]
    for _ in range(100):
        off = sum(a[i][j] ** 2 for i in range(n) for j in range(n) if i != j)
        if off < 1e-22:
            break
        for p in range(n):
            for q in range(p + 1, n):
                if abs(a[p][q]) < 1e-300:
                    continue
                theta = (a[q][q] - a[p][p]) / (2 * a[p][q])
                t = (1 if theta >= 0 else -1) / (abs(theta) + math.sqrt(theta * theta + 1))
                c = 1 / math.sqrt(t * t + 1)
                s = t * c
                for k in range(n):
                    akp, akq = a[k][p], a[k][q]
                    a[k][p], a[k][q] = c * akp - s * akq, s * akp + c * akq
                for k in range(n):
                    apk, aqk = a[p][k], a[q][k]
                    a[p][k], a[q][k] = c * apk - s * aqk, s * apk + c * aqk
    return max(a[i][i] for i in range(n))


def rmsd(first, second):
    keys = sorted(set(first) & set(second))
    n = len(keys)
    if n < 3:
        raise SystemExit("fewer than three common atoms")
    ca = [sum(first[k][i] for k in keys) / n for i in range(3)]
    cb = [sum(second[k][i] for k in keys) / n for i in range(3)]
    x = [[first[k][i] - ca[i] for i in range(3)] for k in keys]
    y = [[second[k][i] - cb[i] for i in range(3)] for k in keys]
    s = [[sum(x[m][i] * y[m][j] for m in range(n)) for j in range(3)] for i in range(3)]
    (sxx, sxy, sxz), (syx, syy, syz), (szx, szy, szz) = s
    horn = [
        [sxx + syy + szz, syz - szy, szx - sxz, sxy - syx],
        [syz - szy, sxx - syy - szz, sxy + syx, szx + sxz],
        [szx - sxz, sxy + syx, -sxx + syy - szz, syz + szy],
        [sxy - syx, szx + sxz, syz + szy, -sxx - syy + szz],
    ]
    g = sum(v * v for p in x for v in p) + sum(v * v for p in y for v in p)
    e = jacobi_largest_eigenvalue(horn)
    return math.sqrt(max(0.0, (g - 2 * e) / n)), n


if __name__ == "__main__":
    numbers = tuple(int(v) for v in sys.argv[3:5]) if len(sys.argv) >= 5 else None
    value, count = rmsd(heavy_atoms(sys.argv[1], numbers), heavy_atoms(sys.argv[2], numbers))
    print("%.6f %d" % (value, count))
