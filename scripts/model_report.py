#!/usr/bin/python3
"""Compares models with a reference over every residue and checks their chemistry.

usage: model_report.py reference.pdb model.pdb ...

One line per model: the RMSD over the heavy atoms that the reference and the model share by
name in each residue (a modified nucleotide counts by the atoms it shares with the model's
base), the residues compared, the O3'-P links outside 1.3-1.9 A and the pairs of heavy atoms of
different residues closer than 2.2 A (a linked O3'-P apart). Exit status 1 when a model fails
the chemistry check.
"""
import sys

import gemmi
import numpy as np

NAMES = {"O1P": "OP1", "O2P": "OP2"}


def residues(path):
    st = gemmi.read_structure(path)
    st.remove_hydrogens()
    out = []
    for chain in st[0]:
        for r in chain:
            atoms = {}
            for a in r:
                name = a.name.replace("*", "'")
                atoms[NAMES.get(name, name)] = np.array(a.pos.tolist())
            out.append(((chain.name, r.seqid.num, r.seqid.icode), atoms))
    return out


def chemistry(res):
    links = clashes = 0
    for i in range(len(res)):
        (ci, ni, _), a = res[i]
        for j in range(i + 1, len(res)):
            (cj, nj, _), b = res[j]
            linked = ci == cj and nj == ni + 1
            if linked and "O3'" in a and "P" in b:
                d = np.linalg.norm(a["O3'"] - b["P"])
                if not 1.3 <= d <= 1.9:
                    links += 1
            for na, pa in a.items():
                for nb, pb in b.items():
                    if linked and na == "O3'" and nb == "P":
                        continue
                    if np.linalg.norm(pa - pb) < 2.2:
                        clashes += 1
    return links, clashes


def rmsd(ref, model):
    by_id = dict(model)
    p, q, compared = [], [], 0
    for key, atoms in ref:
        other = by_id.get(key)
        common = [n for n in atoms if other is not None and n in other]
        if common:
            compared += 1
        p += [atoms[n] for n in common]
        q += [other[n] for n in common]
    p = np.array(p) - np.mean(p, axis=0)
    q = np.array(q) - np.mean(q, axis=0)
    u, s, vt = np.linalg.svd(p.T @ q)
    if np.linalg.det(u @ vt) < 0:
        s[-1] = -s[-1]
    e = (p ** 2).sum() + (q ** 2).sum() - 2 * s.sum()
    return np.sqrt(max(e, 0.0) / len(p)), compared


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    ref = residues(argv[1])
    failed = False
    for path in argv[2:]:
        model = residues(path)
        links, clashes = chemistry(model)
        value, compared = rmsd(ref, model)
        failed |= links > 0 or clashes > 0
        print(f"{path}: {value:.2f} A over {compared} of {len(ref)} residues; "
              f"links out of range {links}, clashing pairs {clashes}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
