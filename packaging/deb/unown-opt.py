#!/usr/bin/python3
"""Takes the entry of /opt itself out of a Debian package's data, where CPack puts it as the parent
of /opt/q5. Every Debian system has /opt (base-files makes it) and no package owns it; as its only
owner, q5 would remove it on purge, or warn that it is not empty. Usage: unown-opt.py PACKAGE.deb"""
import gzip
import io
import subprocess
import sys
import tarfile
import tempfile
from pathlib import Path


def without_opt(data):
    """The gzipped tar `data` less its ./opt/ entry, every other member as it was."""
    out = io.BytesIO()
    with tarfile.open(fileobj=io.BytesIO(gzip.decompress(data))) as source, \
            gzip.GzipFile(fileobj=out, mode="wb", compresslevel=9, mtime=0) as packed, \
            tarfile.open(fileobj=packed, mode="w", format=tarfile.GNU_FORMAT) as target:
        for member in source:
            if member.name.rstrip("/") in ("./opt", "opt"):
                continue
            target.addfile(member, source.extractfile(member) if member.isfile() else None)
    return out.getvalue()


def main(deb):
    members = subprocess.run(["ar", "t", deb], check=True, capture_output=True, text=True).stdout.split()
    if "data.tar.gz" not in members:
        sys.exit(f"{deb}: no data.tar.gz among {members}")
    with tempfile.TemporaryDirectory() as work:
        subprocess.run(["ar", "x", deb], check=True, cwd=work)
        data = Path(work, "data.tar.gz")
        data.write_bytes(without_opt(data.read_bytes()))
        # The members in their order (debian-binary first), time stamps and owners zero.
        rebuilt = Path(work, "rebuilt.deb")
        subprocess.run(["ar", "rcD", rebuilt.name, *members], check=True, cwd=work)
        rebuilt.replace(deb)


if __name__ == "__main__":
    main(sys.argv[1])
