#!/usr/bin/python3
"""Rewrites a face with PostScript (CFF) outlines as one with TrueType outlines.

    cff_to_truetype.py IN OUT

The page's FreeType reads TrueType outlines only, which keeps its CFF driver and PostScript
hinter out of the page's code. Each cubic curve becomes quadratic ones within a thousandth of
the em; the face keeps no hints (FreeType's auto-hinter draws it). A face that already has
TrueType outlines is copied as it is.
"""

import shutil
import sys

from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable

# How far a quadratic curve may stray from the cubic one, in units of the em.
MAX_ERROR = 0.001


def convert(source, target):
    # The face keeps the source's dates: a face made again from the same source is the same
    # bytes, so the package holding it keeps its content-hashed name from build to build.
    face = TTFont(source, recalcTimestamp=False)
    if "CFF " not in face:
        shutil.copyfile(source, target)
        return
    glyph_set = face.getGlyphSet()
    order = face.getGlyphOrder()
    max_error = MAX_ERROR * face["head"].unitsPerEm
    glyf = newTable("glyf")
    glyf.glyphOrder = order
    glyf.glyphs = {}
    for name in order:
        pen = TTGlyphPen(glyph_set)
        glyph_set[name].draw(Cu2QuPen(pen, max_error, reverse_direction=True))
        glyf.glyphs[name] = pen.glyph()
    face["glyf"] = glyf
    face["loca"] = newTable("loca")
    del face["CFF "]
    if "VORG" in face:
        del face["VORG"]
    maxp = face["maxp"]
    maxp.tableVersion = 0x00010000
    for field in ("maxTwilightPoints", "maxStorage", "maxFunctionDefs", "maxInstructionDefs",
                  "maxStackElements", "maxSizeOfInstructions", "maxComponentElements"):
        setattr(maxp, field, 0)
    maxp.maxZones = 1
    face["head"].indexToLocFormat = 0
    face["head"].glyphDataFormat = 0
    # No glyph names: the faces map characters by their cmap alone.
    face["post"].formatType = 3.0
    face.sfntVersion = "\x00\x01\x00\x00"
    face.save(target)  # recalculates maxp's counts, loca and the bounding boxes


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: cff_to_truetype.py IN OUT")
    convert(sys.argv[1], sys.argv[2])
