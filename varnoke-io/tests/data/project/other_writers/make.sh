#!/usr/bin/env bash
# Makes the project archives of other zip writers that the reader must open:
# Info-ZIP zip plain, with forced Zip64 and streamed, and Python's zipfile
# stored, deflated, bzip2, with forced Zip64, streamed (data descriptors) and
# with comments. Each holds the same two-floor project. Run from this folder;
# the archives are kept, so the tests need none of these tools.
set -euo pipefail
out=$(pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work" <<'PY'
import json, os, sys
work = sys.argv[1]
floor = {"info": {"name": "", "height_m": 3.0, "slab_loss_db": 15.0, "offset_m": {"x": 0.0, "y": 0.0}},
         "plan": {"width_px": 800, "height_px": 600, "calibration": None},
         "walls": [], "aps": [], "surveys": []}
doc = json.load(open("../new_project.json"))
doc["project"]["floors"] = [floor, dict(floor, info=dict(floor["info"], name="Upper"))]
os.makedirs(os.path.join(work, "floors/1"))
files = {
    "project.json": json.dumps(doc, indent=2).encode(),
    "floorplan.png": bytes(range(256)) * 4,
    "floorplan-source.pdf": b"%PDF-1.4 " + b"0 0 10 10 re f\n" * 40,
    "floors/1/floorplan.png": bytes(255 - (i % 256) for i in range(700)),
    "floors/1/floorplan-source.json": b'{"page":1,"same_as":0}',
}
for name, data in files.items():
    with open(os.path.join(work, name), "wb") as f:
        f.write(data)
PY
names=(project.json floorplan.png floorplan-source.pdf floors/1/floorplan.png floors/1/floorplan-source.json)
(cd "$work" && rm -f "$out"/infozip*.vnk &&
  zip -q -X -D "$out/infozip.vnk" "${names[@]}" &&
  zip -q -X -D -fz "$out/infozip_zip64.vnk" "${names[@]}" &&
  zip -q -X -D - "${names[@]}" | cat >"$out/infozip_streamed.vnk")
python3 - "$work" "$out" "${names[@]}" <<'PY'
import io, sys, zipfile
work, out, names = sys.argv[1], sys.argv[2], sys.argv[3:]
def data(name):
    return open(f"{work}/{name}", "rb").read()
def write(path, compression, force_zip64=False, comments=False, stream=False):
    class Unseekable(io.RawIOBase):
        def __init__(self, f): self.f = f
        def writable(self): return True
        def write(self, b): return self.f.write(b)
    with open(path, "wb") as f:
        with zipfile.ZipFile(Unseekable(f) if stream else f, "w", compression) as z:
            for name in names:
                info = zipfile.ZipInfo(name, (1980, 1, 1, 0, 0, 0))
                info.compress_type = compression
                if comments:
                    info.comment = b"entry " + name.encode()
                with z.open(info, "w", force_zip64=force_zip64) as e:
                    e.write(data(name))
            if comments:
                z.comment = b"made for the reader's tests"
write(f"{out}/python_stored.vnk", zipfile.ZIP_STORED)
write(f"{out}/python_deflated.vnk", zipfile.ZIP_DEFLATED)
write(f"{out}/python_bzip2.vnk", zipfile.ZIP_BZIP2)
write(f"{out}/python_zip64.vnk", zipfile.ZIP_DEFLATED, force_zip64=True)
write(f"{out}/python_streamed.vnk", zipfile.ZIP_DEFLATED, stream=True)
write(f"{out}/python_comments.vnk", zipfile.ZIP_DEFLATED, comments=True)
PY
