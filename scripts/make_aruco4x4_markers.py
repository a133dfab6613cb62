#!/usr/bin/python3
"""Writes the table of the 1000 ArUco 4x4 markers that the certificate
element draws, from the dictionary of OpenCV (Debian's python3-opencv).

Each marker is written as 16 characters, its inner cells row by row from the
top-left cell, "1" for a white cell and "0" for a black one. Run once; the
output is kept in the repository:

    /usr/bin/python3 scripts/make_aruco4x4_markers.py \
        > hxws/pkg/event/certificates/aruco/markers_4x4.inc
"""
import sys

import cv2

dictionary = cv2.aruco.getPredefinedDictionary(cv2.aruco.DICT_4X4_1000)
count = dictionary.bytesList.shape[0]
print("// Made by scripts/make_aruco4x4_markers.py from OpenCV's DICT_4X4_1000; do not edit.")
for marker_id in range(count):
    # A 6x6 picture, one pixel per module: the border ring and the 4x4 cells.
    img = cv2.aruco.generateImageMarker(dictionary, marker_id, 6, borderBits=1) \
        if hasattr(cv2.aruco, "generateImageMarker") else \
        cv2.aruco.drawMarker(dictionary, marker_id, 6, borderBits=1)
    bits = "".join("1" if img[r + 1][c + 1] > 127 else "0" for r in range(4) for c in range(4))
    print('"%s",' % bits)
sys.stdout.flush()
