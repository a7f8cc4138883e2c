#!/usr/bin/python3
"""Joins a folder of one-frame files of one series, all in one encapsulated transfer syntax (the
phantom's jpegll or j2k copy), into one multi-frame file of the same syntax: the frames in
Instance Number order, their compressed bytes taken as they are (one fragment a frame, with a
basic offset table). The open benchmarks read it as the same study stored the other way.

usage: multiframe_series.py <folder of one-frame files> <output file>
"""
import sys
from pathlib import Path

import pydicom
from pydicom.encaps import encapsulate, generate_pixel_data_frame
from pydicom.uid import generate_uid


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    files = [pydicom.dcmread(p) for p in sorted(Path(sys.argv[1]).iterdir()) if p.is_file()]
    files.sort(key=lambda ds: int(ds.InstanceNumber))
    if not files:
        sys.exit("no files")
    syntax = files[0].file_meta.TransferSyntaxUID
    if not syntax.is_encapsulated or any(ds.file_meta.TransferSyntaxUID != syntax for ds in files):
        sys.exit("every file must be in the same encapsulated transfer syntax")
    frames = [next(generate_pixel_data_frame(ds.PixelData, 1)) for ds in files]
    out = files[0]
    out.NumberOfFrames = len(frames)
    out.PixelData = encapsulate(frames, has_bot=True)
    out["PixelData"].is_undefined_length = True
    out.InstanceNumber = 1
    for keyword in ("SliceLocation", "ImagePositionPatient"):
        if keyword in out:
            delattr(out, keyword)
    # The thickness gives a multi-frame file its spacing along the stack.
    first, second = files[0], files[1] if len(files) > 1 else files[0]
    if "ImagePositionPatient" in first and "ImagePositionPatient" in second:
        step = abs(float(second.ImagePositionPatient[2]) - float(first.ImagePositionPatient[2]))
        if step > 0:
            out.SliceThickness = f"{step:.6g}"
    out.SOPInstanceUID = generate_uid(entropy_srcs=[str(Path(sys.argv[1]).resolve()), "multiframe"])
    out.file_meta.MediaStorageSOPInstanceUID = out.SOPInstanceUID
    out.save_as(sys.argv[2], write_like_original=False)


if __name__ == "__main__":
    main()
