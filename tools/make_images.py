#!/usr/bin/python3
"""Draws the program's pictures into resources/img/.

    /usr/bin/python3 tools/make_images.py [output folder]

Needs Pillow (Debian: python3-pil) and the DejaVu fonts (fonts-dejavu-core).
The build does not run this: the PNG files it writes are kept with the
sources. Every picture is drawn at several times its size and scaled down, or
shaded pixel by pixel from a few samples per pixel, so that the edges are
smooth; all backgrounds are transparent (alpha).

    mark0..mark4.png   25 x 25   black ball, ring, cross, green ball, red ball
    capo.png           25 x 155  the capo bar
    leftright.png      88 x 22   four 22 x 22 glyphs: right arrow, -, -, left arrow
    topdown.png        88 x 22   four 22 x 22 glyphs: up arrow, -, -, down arrow
    acc_*.png          19 x 19   double sharp, sharp, natural, flat, double flat
    help.png           25 x 25   orange question mark
"""

import math
import os
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont

SS = 8  # drawing scale of the pictures made from shapes
FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"


# ---------------------------------------------------------------- helpers

def clamp01(v):
    return 0.0 if v < 0.0 else 1.0 if v > 1.0 else v


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def normalize(v):
    n = math.sqrt(sum(c * c for c in v))
    return tuple(c / n for c in v)


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def shade_image(w, h, shade, n=6):
    """Renders shade(x, y) -> (r, g, b, coverage) in 0..1, or None where the
    picture is empty, with n x n samples a pixel (colours averaged by
    coverage, so edges stay clean on any background)."""
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    px = img.load()
    k = n * n
    for j in range(h):
        for i in range(w):
            sr = sg = sb = sa = 0.0
            for sj in range(n):
                y = j + (sj + 0.5) / n
                for si in range(n):
                    c = shade(i + (si + 0.5) / n, y)
                    if c is None:
                        continue
                    r, g, b, a = c
                    sr += r * a
                    sg += g * a
                    sb += b * a
                    sa += a
            if sa > 0.0:
                px[i, j] = (round(clamp01(sr / sa) * 255), round(clamp01(sg / sa) * 255),
                            round(clamp01(sb / sa) * 255), round(clamp01(sa / k) * 255))
    return img


def scale_down(big, w, h):
    """Scales a picture drawn at SS times its size down to w x h, averaging
    premultiplied colours."""
    return big.convert("RGBa").resize((w, h), Image.BOX).convert("RGBA")


def mask_to_image(mask, rgb):
    img = Image.new("RGBA", mask.size, rgb + (0,))
    img.putalpha(mask)
    return img


def scaled(points, dx=0.0, dy=0.0):
    return [((x + dx) * SS, (y + dy) * SS) for x, y in points]


def bezier(p0, p1, p2, p3, steps=40):
    pts = []
    for i in range(steps + 1):
        t = i / steps
        u = 1 - t
        pts.append((u * u * u * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t * t * t * p3[0],
                    u * u * u * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t * t * t * p3[1]))
    return pts


# Light comes from the upper left, in front of the picture.
LIGHT = normalize((-0.45, -0.6, 0.66))
HALF = normalize((LIGHT[0], LIGHT[1], LIGHT[2] + 1.0))


# ---------------------------------------------------------------- marks

def ball(base, highlight, dark_body=False):
    """A shaded sphere 19 pixels across, centred in 25 x 25."""
    cx = cy = 12.5
    r = 9.5

    def shade(x, y):
        dx = (x - cx) / r
        dy = (y - cy) / r
        d2 = dx * dx + dy * dy
        if d2 > 1.0:
            return None
        n = (dx, dy, math.sqrt(1.0 - d2))
        diff = max(0.0, dot(n, LIGHT))
        spec_soft = max(0.0, dot(n, HALF)) ** 6
        spec_hard = max(0.0, dot(n, HALF)) ** 40
        if dark_body:
            c = mix((0.02, 0.02, 0.03), base, diff)
            c = mix(c, highlight, 0.45 * spec_soft)
            c = mix(c, (1.0, 1.0, 1.0), 0.85 * spec_hard)
        else:
            # Light wraps round the ball, so most of it shows its own colour
            # and only the lower right edge falls into shade.
            lit = clamp01((dot(n, LIGHT) + 0.5) / 1.2)
            c = mix(tuple(v * 0.35 for v in base), base, lit)
            c = mix(c, highlight, 0.55 * spec_soft)
            c = mix(c, (1.0, 1.0, 1.0), 0.8 * spec_hard)
        # A darker rim keeps the ball apart from a light board.
        d = math.sqrt(d2)
        if d > 0.86:
            c = mix(c, (0.0, 0.0, 0.0), 0.55 * (d - 0.86) / 0.14)
        return c + (1.0,)

    return shade_image(25, 25, shade)


def ring():
    """A hollow ring about 21 pixels across, see-through inside."""
    cx = cy = 12.5
    rc = 9.0   # centre line of the rim
    a = 1.85   # half the rim's width

    def shade(x, y):
        dx = x - cx
        dy = y - cy
        d = math.hypot(dx, dy)
        t = (d - rc) / a
        if abs(t) > 1.0 or d == 0.0:
            return None
        ux, uy = dx / d, dy / d
        nz = math.sqrt(1.0 - t * t)
        n = (ux * t, uy * t, nz)
        diff = max(0.0, dot(n, LIGHT))
        spec = max(0.0, dot(n, HALF)) ** 24
        c = mix((0.18, 0.18, 0.2), (0.86, 0.86, 0.88), min(1.0, diff * 1.1))
        c = mix(c, (1.0, 1.0, 1.0), 0.8 * spec)
        if abs(t) > 0.8:
            c = mix(c, (0.05, 0.05, 0.05), 0.7 * (abs(t) - 0.8) / 0.2)
        return c + (1.0,)

    return shade_image(25, 25, shade)


def cross():
    """An X of two bars from corner to corner, grey with a black outline and a
    white spot where they cross."""
    half = 3.1      # half the width of a bar, outline included
    outline = 1.0
    rt2 = math.sqrt(2.0)

    def shade(x, y):
        d1 = abs(x - y) / rt2
        d2 = abs(x + y - 25.0) / rt2
        d = min(d1, d2)
        if d > half:
            return None
        if min(d1, d2) > half - outline:
            return (0.0, 0.0, 0.0, 1.0)
        # Rounded across the bar: lighter along its middle.
        t = d / (half - outline)
        c = mix((0.78, 0.78, 0.8), (0.42, 0.42, 0.45), t * t)
        spot = math.hypot(x - 12.5, y - 12.5)
        if spot < 2.6:
            c = mix(c, (1.0, 1.0, 1.0), clamp01((2.6 - spot) / 1.4))
        return c + (1.0,)

    return shade_image(25, 25, shade)


# ---------------------------------------------------------------- capo

def capo():
    """The capo: a bar 19 pixels wide (x 3..21) from y 2 to y 152, rounded at
    both ends, black along its long edges and cream down its middle."""
    left, right, top, bottom = 3.0, 22.0, 2.0, 153.0
    radius = 7.0
    half_width = (right - left) / 2.0
    cream = (237 / 255, 223 / 255, 215 / 255)

    cx, cy = (left + right) / 2.0, (top + bottom) / 2.0
    hx, hy = (right - left) / 2.0 - radius, (bottom - top) / 2.0 - radius

    def inside_distance(x, y):
        # Distance from (x, y) to the edge of the rounded bar, negative outside.
        qx = abs(x - cx) - hx
        qy = abs(y - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - radius
        return -outside

    def shade(x, y):
        d = inside_distance(x, y)
        if d < 0.0:
            return None
        t = clamp01(d / half_width)           # 0 at the edge, 1 in the middle
        # Round profile: dark edges, greys, a broad cream stripe.
        f = clamp01(math.sin(t * math.pi / 2.0) ** 1.6 * 1.25)
        c = mix((0.0, 0.0, 0.0), cream, f)
        return c + (1.0,)

    return shade_image(25, 155, shade, n=5)


# ---------------------------------------------------------------- arrows

# Shaft x 3..11, head x 11..19; a little above and left of the middle, which
# leaves room for the shadow.
ARROW_RIGHT = [(3.0, 8.0), (11.0, 8.0), (11.0, 3.5), (19.0, 10.5),
               (11.0, 17.5), (11.0, 13.0), (3.0, 13.0)]
GLYPH = 22
ARROW_BODY = (170, 215, 205)
ARROW_LIGHT = (228, 246, 241)
ARROW_EDGE = (52, 98, 88)


def turn_up(points):
    return [(y, GLYPH - x) for x, y in points]


def flip_x(points):
    return [(GLYPH - x, y) for x, y in points]


def flip_y(points):
    return [(x, GLYPH - y) for x, y in points]


def arrow_glyph(points):
    """A pale sea-green arrow with a dark lower-right edge, a light upper-left
    edge and a soft grey shadow."""
    size = GLYPH * SS
    shadow_mask = Image.new("L", (size, size), 0)
    ImageDraw.Draw(shadow_mask).polygon(scaled(points, 1.6, 1.6), fill=120)
    shadow_mask = shadow_mask.filter(ImageFilter.GaussianBlur(1.1 * SS))
    img = mask_to_image(shadow_mask, (70, 70, 70))

    d = ImageDraw.Draw(img)
    d.polygon(scaled(points, 0.9, 0.9), fill=ARROW_EDGE + (255,))
    d.polygon(scaled(points, -0.6, -0.6), fill=ARROW_LIGHT + (255,))
    d.polygon(scaled(points), fill=ARROW_BODY + (255,))
    return scale_down(img, GLYPH, GLYPH)


def glyph_strip(up_points, down_points):
    strip = Image.new("RGBA", (4 * GLYPH, GLYPH), (0, 0, 0, 0))
    strip.paste(arrow_glyph(up_points), (0, 0))
    strip.paste(arrow_glyph(down_points), (3 * GLYPH, 0))
    return strip


# ---------------------------------------------------------------- accidentals

ACC = 19


def black_sign(draw_shapes):
    """A black sign on a transparent 19 x 19 picture; draw_shapes(draw) paints
    white (sign) and black (holes) into a mask at SS times the size."""
    mask = Image.new("L", (ACC * SS, ACC * SS), 0)
    draw_shapes(ImageDraw.Draw(mask))
    mask = mask.resize((ACC, ACC), Image.BOX)
    return mask_to_image(mask, (0, 0, 0))


def quad(d, pts, fill=255):
    d.polygon(scaled(pts), fill=fill)


def rect(d, x0, y0, x1, y1, fill=255):
    quad(d, [(x0, y0), (x1, y0), (x1, y1), (x0, y1)], fill)


def sharp(d):
    rect(d, 6.4, 3.2, 7.8, 17.6)
    rect(d, 11.2, 1.4, 12.6, 15.8)
    rise = 2.4
    for top in (6.6, 11.9):
        quad(d, [(3.6, top), (15.4, top - rise), (15.4, top - rise + 2.5), (3.6, top + 2.5)])


def natural(d):
    rect(d, 5.8, 1.2, 7.2, 13.9)
    rect(d, 11.8, 5.1, 13.2, 17.8)
    rise = 1.8
    for top in (6.5, 11.5):
        quad(d, [(5.8, top), (13.2, top - rise), (13.2, top - rise + 2.5), (5.8, top + 2.5)])


def flat_at(d, x, width=1.0):
    """A flat whose stem starts at x; width scales the bowl."""
    def px(v):
        return x + v * width

    rect(d, x, 0.8, x + 1.4, 17.8)
    outer = bezier((x + 0.6, 11.0), (px(5.6), 7.4), (px(11.0), 10.6), (x + 0.6, 17.9))
    inner = bezier((x + 1.4, 13.1), (px(3.8), 11.2), (px(6.8), 12.2), (x + 1.4, 15.9))
    quad(d, outer)
    quad(d, inner, 0)
    rect(d, x, 0.8, x + 1.4, 17.8)


def flat(d):
    flat_at(d, 5.2)


def double_flat(d):
    flat_at(d, 1.6, 0.78)
    flat_at(d, 9.4, 0.78)


def double_sharp(d):
    c = 9.5
    arm = 5.2
    w = 0.75
    quad(d, [(c - arm - w, c - arm + w), (c - arm + w, c - arm - w),
             (c + arm + w, c + arm - w), (c + arm - w, c + arm + w)])
    quad(d, [(c + arm - w, c - arm - w), (c + arm + w, c - arm + w),
             (c - arm + w, c + arm + w), (c - arm - w, c + arm - w)])
    b = 3.6  # the square heads at the four ends
    for sx in (-1, 1):
        for sy in (-1, 1):
            ex = c + sx * (arm + 0.4)
            ey = c + sy * (arm + 0.4)
            rect(d, ex - b / 2, ey - b / 2, ex + b / 2, ey + b / 2)


# ---------------------------------------------------------------- help

def help_mark():
    size = 25 * SS
    font = ImageFont.truetype(FONT_BOLD, 28 * SS)
    left, top, right, bottom = font.getbbox("?")
    ox = (size - (right - left)) / 2 - left
    oy = (size - (bottom - top)) / 2 - top
    stroke = round(1.0 * SS)

    outline = Image.new("L", (size, size), 0)
    ImageDraw.Draw(outline).text((ox, oy), "?", font=font, fill=255, stroke_width=stroke, stroke_fill=255)
    body = Image.new("L", (size, size), 0)
    ImageDraw.Draw(body).text((ox, oy), "?", font=font, fill=255)

    img = mask_to_image(outline, (150, 66, 0))
    gradient = Image.new("RGBA", (size, size))
    gp = gradient.load()
    for y in range(size):
        c = mix((255, 196, 70), (232, 104, 0), y / (size - 1))
        c = tuple(round(v) for v in c)
        for x in range(size):
            gp[x, y] = c + (255,)
    gradient.putalpha(body)
    img.alpha_composite(gradient)
    return scale_down(img, 25, 25)


# ---------------------------------------------------------------- main

def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources", "img")
    os.makedirs(out, exist_ok=True)

    pictures = {
        "mark0.png": ball((0.30, 0.30, 0.33), (0.85, 0.85, 0.9), dark_body=True),
        "mark1.png": ring(),
        "mark2.png": cross(),
        "mark3.png": ball((16 / 255, 205 / 255, 16 / 255), (0.8, 1.0, 0.8)),
        "mark4.png": ball((222 / 255, 8 / 255, 8 / 255), (1.0, 0.8, 0.8)),
        "capo.png": capo(),
        "leftright.png": glyph_strip(ARROW_RIGHT, flip_x(ARROW_RIGHT)),
        "topdown.png": glyph_strip(turn_up(ARROW_RIGHT), flip_y(turn_up(ARROW_RIGHT))),
        "acc_dsharp.png": black_sign(double_sharp),
        "acc_sharp.png": black_sign(sharp),
        "acc_natural.png": black_sign(natural),
        "acc_flat.png": black_sign(flat),
        "acc_dflat.png": black_sign(double_flat),
        "help.png": help_mark(),
    }
    for name, img in pictures.items():
        img.save(os.path.join(out, name), optimize=True)
        print(f"{name}: {img.size[0]} x {img.size[1]}")


if __name__ == "__main__":
    main()
