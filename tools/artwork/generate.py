#!/usr/bin/python3
"""Draw the Quilven editor artwork.

Writes nine PNGs into resources/: the faceplate with the unit switched off and
on, the knob cap and the knob base strip, the lit seven-segment glyphs (digit
strip, minus, decimal point), the glow of the gain-reduction lamp and the glass
overlay of the display row. Each is written twice: at its size in editor pixels
(Name.png) and at twice that size for high-density screens (Name@2x.png).

There is no 1.5x set. At 150 % the framework's bilinear reduction of the 2x
pictures looks as sharp as a 1.5x drawing, and a 1.5x set could not keep the
layout: digit cells would be 106.5 pixels tall, the lamp 70.5, and the knobs
and displays sit on half pixels there anyway.

Run from anywhere with Debian's Python:

    /usr/bin/python3 tools/artwork/generate.py

Only python3-pil, python3-numpy and the DejaVu fonts are needed. Every bit of
noise comes from a fixed seed, so re-running reproduces the files exactly.

Shapes are described as signed distances (in 1x pixels, negative inside) and
drawn at S times the final size, then brought down with LANCZOS: that is where
the anti-aliasing comes from. Every length (shapes, text, blurs, the brushing
of the plate) is in 1x pixels, so the 2x pictures are the same drawings on a
finer grid, never enlarged bitmaps. Light falls from the top left everywhere except
on the knob cap, which the editor rotates and so must be lit symmetrically.
"""

import math
from pathlib import Path

import numpy as np
from PIL import Image, ImageDraw, ImageFont

OUT_DIR = Path(__file__).resolve().parents[2] / "resources"
FONT_DIR = Path("/usr/share/fonts/truetype/dejavu")

S = 4  # supersampling factor, per output pixel
DENSITIES = {1: "", 2: "@2x"}  # output pixels per 1x pixel, and the file name suffix

# The density of the pictures being drawn; main() sets it before drawing each set.
DENSITY = 1


def samples():
    """Supersamples per 1x pixel at the current density."""
    return S * DENSITY

# ---------------------------------------------------------------------------
# Editor geometry. These numbers are fixed by the C++ layout code.
# ---------------------------------------------------------------------------
W, H = 700, 240
KNOB_SIZE = 64
KNOBS = [  # top-left corner, caption, unit
    ((39, 154), "TRIM", "dB"),
    ((156, 154), "AMOUNT", "%"),
    ((274, 154), "WIDE", "%"),
    ((392, 154), "BASS", "%"),
    ((509, 154), "OUT", "dB"),
]
DISPLAY_Y = 75
DISPLAY_XS = [17, 134, 252, 370, 489]  # Trim, Amount, Wide, Bass, Out
DIGIT_OFFSETS = (0, 34, 68)
OUT_DIGIT_OFFSETS = (0, 34, 72)  # the last digit makes room for the point
OUT_POINT_OFFSET = 62
MINUS_OFFSET = 3
OVERLAY_POS, OVERLAY_SIZE = (11, 74), (603, 73)
LAMP_POS, LAMP_SIZE = (632, 68), (48, 47)
LAMP_CENTRE = (LAMP_POS[0] + LAMP_SIZE[0] / 2, LAMP_POS[1] + LAMP_SIZE[1] / 2)
LAMP_LENS_R = 9.0
POWER_CENTRE, POWER_R = (40.0, 35.0), 17.0  # the 34 x 34 click area at (23, 18)

# ---------------------------------------------------------------------------
# Seven-segment geometry, in pixels inside one 46 x 71 digit cell. The lit
# glyphs and the unlit "8"s printed on the faceplate both come from
# segment_polygons(), so they coincide exactly.
# ---------------------------------------------------------------------------
CELL_W, CELL_H = 46, 71
POINT_W, MINUS_W = 21, 33
SEG_LEFT, SEG_RIGHT = 6.0, 33.0  # upright outline of the digit
SEG_TOP, SEG_BOTTOM = 8.0, 63.0
SEG_T = 5.5  # stroke thickness
SEG_GAP = 0.9  # dark gap between neighbouring segments
SEG_SLANT = 0.06  # italic lean: x shift per pixel above the middle line
POINT_R = 2.9
DIGIT_SEGMENTS = ["abcdef", "bc", "abdeg", "abcdg", "bcfg",
                  "acdfg", "acdefg", "abc", "abcdefg", "abcdfg"]

LIT_EDGE = (255, 122, 22)
LIT_CORE = (255, 206, 120)
LIT_GLOW = (255, 104, 12)

LIGHT = np.array([-1.0, -1.0]) / math.sqrt(2.0)  # towards the light, in image axes
LIGHT3 = np.array([-0.45, -0.55, 0.70])
LIGHT3 = LIGHT3 / np.linalg.norm(LIGHT3)


# ---------------------------------------------------------------------------
# Small maths helpers
# ---------------------------------------------------------------------------
def smoothstep(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0.0, 1.0)
    return t * t * (3.0 - 2.0 * t)


def fill(d):
    """Coverage of a shape from its signed distance; one supersample wide."""
    return np.clip(0.5 - d * samples(), 0.0, 1.0)


def sd_circle(X, Y, cx, cy, r):
    return np.hypot(X - cx, Y - cy) - r


def sd_round_rect(X, Y, x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    qx = np.abs(X - cx) - ((x1 - x0) / 2 - r)
    qy = np.abs(Y - cy) - ((y1 - y0) / 2 - r)
    outside = np.hypot(np.maximum(qx, 0), np.maximum(qy, 0))
    return outside + np.minimum(np.maximum(qx, qy), 0) - r


def sd_capsule(X, Y, ax, ay, bx, by, r):
    px, py, vx, vy = X - ax, Y - ay, bx - ax, by - ay
    h = np.clip((px * vx + py * vy) / (vx * vx + vy * vy), 0.0, 1.0)
    return np.hypot(px - vx * h, py - vy * h) - r


def normals(d):
    """Unit outward normal of a distance field, estimated numerically."""
    gy, gx = np.gradient(d)
    n = np.hypot(gx, gy) + 1e-9
    return gx / n, gy / n


def facing(d, raised=True):
    """How much a sloped edge turns towards the light: -1 (away) .. 1."""
    nx, ny = normals(d)
    f = nx * LIGHT[0] + ny * LIGHT[1]
    return f if raised else -f


def polar(cx, cy, r, angle_deg):
    """Point at angle measured clockwise from 12 o'clock."""
    a = math.radians(angle_deg)
    return cx + r * math.sin(a), cy - r * math.cos(a)


def gaussian_blur(a, sigma):
    """Separable blur with zero padding, so light fades out past the edge."""
    r = int(math.ceil(3 * sigma))
    k = np.exp(-0.5 * (np.arange(-r, r + 1) / sigma) ** 2)
    k /= k.sum()
    p = np.pad(a, r)
    tmp = sum(k[i] * p[:, i:i + a.shape[1]] for i in range(2 * r + 1))
    return sum(k[i] * tmp[i:i + a.shape[0], :] for i in range(2 * r + 1))


def box_blur_x(a, length):
    c = np.cumsum(np.pad(a, ((0, 0), (1, 0))), axis=1)
    return (c[:, length:] - c[:, :-length]) / length


def edge_fade(h, w, margin):
    """1 inside, easing to 0 at the border, so glows never end in a hard cut."""
    y = np.arange(h)[:, None] + 0.5
    x = np.arange(w)[None, :] + 0.5
    fx = smoothstep(0, margin, np.minimum(x, w - x))
    fy = smoothstep(0, margin, np.minimum(y, h - y))
    return fx * fy


def downsample(a, w, h):
    img = Image.fromarray(np.ascontiguousarray(a, dtype=np.float32), mode="F")
    return np.asarray(img.resize((w, h), Image.LANCZOS), dtype=np.float32)


def font(name, size_px):
    return ImageFont.truetype(str(FONT_DIR / name), int(round(size_px * samples())))


# ---------------------------------------------------------------------------
# Supersampled drawing surface
# ---------------------------------------------------------------------------
class Canvas:
    """Premultiplied RGBA (0..255 colour, 0..1 alpha) at S x the final size;
    w and h in 1x pixels."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        n = samples()
        self.rgb = np.zeros((h * n, w * n, 3), np.float32)
        self.a = np.zeros((h * n, w * n), np.float32)

    def region(self, x0, y0, x1, y1):
        """Slice of a box (1x units) plus its pixel-centre coordinates."""
        x0 = max(int(math.floor(x0)), 0)
        y0 = max(int(math.floor(y0)), 0)
        x1 = min(int(math.ceil(x1)), self.w)
        y1 = min(int(math.ceil(y1)), self.h)
        n = samples()
        xs = (np.arange(x0 * n, x1 * n) + 0.5) / n
        ys = (np.arange(y0 * n, y1 * n) + 0.5) / n
        X, Y = np.meshgrid(xs, ys)
        return (slice(y0 * n, y1 * n), slice(x0 * n, x1 * n)), X, Y

    def around(self, cx, cy, r):
        return self.region(cx - r, cy - r, cx + r, cy + r)

    def over(self, sl, colour, alpha):
        colour = np.asarray(colour, np.float32)
        alpha = np.clip(np.asarray(alpha, np.float32), 0.0, 1.0)
        if colour.ndim == 1:
            colour = colour[None, None, :]
        self.rgb[sl] = colour * alpha[..., None] + self.rgb[sl] * (1 - alpha[..., None])
        self.a[sl] = alpha + self.a[sl] * (1 - alpha)

    def shade(self, sl, amount):
        """Positive amount lightens, negative darkens (both as alpha)."""
        self.over(sl, (255, 255, 255), np.maximum(amount, 0))
        self.over(sl, (0, 0, 0), np.maximum(-amount, 0))

    def resolve(self):
        """Premultiplied colour and alpha at final size."""
        w, h = self.w * DENSITY, self.h * DENSITY
        rgb = np.stack([downsample(self.rgb[..., c], w, h) for c in range(3)], -1)
        a = np.clip(downsample(self.a, w, h), 0.0, 1.0)
        return np.clip(rgb, 0.0, 255.0), a


def to_rgba_image(rgb_premul, a):
    colour = rgb_premul / np.maximum(a, 1e-6)[..., None]
    colour = np.where(a[..., None] > 0, colour, 0)
    out = np.dstack([np.clip(colour, 0, 255), np.clip(a, 0, 1) * 255])
    return Image.fromarray(np.round(out).astype(np.uint8), "RGBA")


def to_rgb_image(rgb):
    return Image.fromarray(np.round(np.clip(rgb, 0, 255)).astype(np.uint8), "RGB")


# ---------------------------------------------------------------------------
# Lettering
# ---------------------------------------------------------------------------
def text_width(text, fnt, tracking):
    return sum(fnt.getlength(ch) for ch in text) / samples() + tracking * (len(text) - 1)


def draw_text(draw, x, baseline, text, fnt, tracking=0.0, align="left"):
    """Letter-spaced text; x and baseline in 1x units."""
    n = samples()
    if tracking == 0.0:
        anchor = {"left": "ls", "centre": "ms", "right": "rs"}[align]
        draw.text((x * n, baseline * n), text, font=fnt, fill=255, anchor=anchor)
        return
    width = text_width(text, fnt, tracking)
    x -= {"left": 0, "centre": width / 2, "right": width}[align]
    for ch in text:
        draw.text((x * n, baseline * n), ch, font=fnt, fill=255, anchor="ls")
        x += fnt.getlength(ch) / n + tracking


def engrave(cv, mask, dark=(36, 37, 40), light=(246, 246, 244), highlight=0.55):
    """Paint-filled engraving: dark letters whose lower lip catches the light."""
    below = np.zeros_like(mask)
    below[samples():] = mask[:-samples()]
    full = (slice(None), slice(None))
    cv.over(full, light, below * highlight)
    cv.over(full, dark, mask)


def new_mask(cv):
    img = Image.new("L", (cv.w * samples(), cv.h * samples()), 0)
    return img, ImageDraw.Draw(img)


def mask_array(img):
    return np.asarray(img, np.float32) / 255.0


# ---------------------------------------------------------------------------
# Seven-segment cells
# ---------------------------------------------------------------------------
def skew(points):
    """Lean upright points forward, pivoting on the middle line of the digit."""
    mid = (SEG_TOP + SEG_BOTTOM) / 2
    return [(x + SEG_SLANT * (mid - y), y) for x, y in points]


def _hseg(y, xa, xb):
    g, h = SEG_GAP / math.sqrt(2), SEG_T / 2
    return [(xa + g, y), (xa + g + h, y - h), (xb - g - h, y - h),
            (xb - g, y), (xb - g - h, y + h), (xa + g + h, y + h)]


def _vseg(x, ya, yb):
    g, h = SEG_GAP / math.sqrt(2), SEG_T / 2
    return [(x, ya + g), (x + h, ya + g + h), (x + h, yb - g - h),
            (x, yb - g), (x - h, yb - g - h), (x - h, ya + g + h)]


def segment_polygons(segments):
    """Polygons of the named segments (a..g), in digit-cell pixels."""
    h = SEG_T / 2
    xl, xr = SEG_LEFT + h, SEG_RIGHT - h
    yt, yb = SEG_TOP + h, SEG_BOTTOM - h
    ym = (SEG_TOP + SEG_BOTTOM) / 2
    shapes = {
        "a": _hseg(yt, xl, xr), "b": _vseg(xr, yt, ym), "c": _vseg(xr, ym, yb),
        "d": _hseg(yb, xl, xr), "e": _vseg(xl, ym, yb), "f": _vseg(xl, yt, ym),
        "g": _hseg(ym, xl, xr),
    }
    return [skew(shapes[s]) for s in segments]


def point_polygon():
    """Decimal point, in point-cell pixels: centred in the gap between the
    Out display's second and third digits, sitting on the bottom stroke."""
    gap_left = OUT_DIGIT_OFFSETS[1] + SEG_RIGHT
    gap_right = OUT_DIGIT_OFFSETS[2] + SEG_LEFT
    cx = (gap_left + gap_right) / 2 - OUT_POINT_OFFSET
    cy = SEG_BOTTOM - SEG_T / 2
    pts = [(cx + POINT_R * math.cos(t), cy + POINT_R * math.sin(t))
           for t in np.linspace(0, 2 * math.pi, 48, endpoint=False)]
    return [skew(pts)]


def segment_coverage(polygons, w, h, dx=0.0):
    """Anti-aliased coverage (w x h 1x pixels, 0..1) of polygons shifted left by dx."""
    n = samples()
    img = Image.new("L", (w * n, h * n), 0)
    draw = ImageDraw.Draw(img)
    for poly in polygons:
        draw.polygon([((x - dx) * n - 0.5, y * n - 0.5) for x, y in poly], fill=255)
    big = np.asarray(img, np.float32) / 255.0
    return np.clip(downsample(big, w * DENSITY, h * DENSITY), 0.0, 1.0)


def lit_glyph(cov):
    """A lit LED glyph: hot core, amber edge, soft glow kept inside the cell."""
    h, w = cov.shape
    inner = gaussian_blur(cov, 1.0 * DENSITY)
    core = smoothstep(0.62, 0.95, inner)[..., None]
    seg = np.array(LIT_EDGE, np.float32) * (1 - core) + np.array(LIT_CORE, np.float32) * core
    glow = 0.55 * gaussian_blur(cov, 1.3 * DENSITY) + 0.45 * gaussian_blur(cov, 3.0 * DENSITY)
    glow = np.clip(glow, 0, 1) * edge_fade(h, w, 3.0 * DENSITY)
    a = cov + (1 - cov) * glow
    rgb = seg * cov[..., None] + np.array(LIT_GLOW, np.float32) * ((1 - cov) * glow)[..., None]
    return rgb, a


def digit_cell_coverage(digit):
    return segment_coverage(segment_polygons(DIGIT_SEGMENTS[digit]), CELL_W, CELL_H)


def display_cells(x):
    """(kind, absolute x) of every cell of the display whose origin is x."""
    if x == DISPLAY_XS[-1]:
        cells = [("digit", x + o) for o in OUT_DIGIT_OFFSETS]
        return cells + [("point", x + OUT_POINT_OFFSET)]
    return [("digit", x + o) for o in DIGIT_OFFSETS]


def display_window(x):
    """Inner edges of the dark window that holds a display's cells."""
    last = OUT_DIGIT_OFFSETS[-1] if x == DISPLAY_XS[-1] else DIGIT_OFFSETS[-1]
    return (x + 0.5, DISPLAY_Y + 2.5, x + last + 38.5, DISPLAY_Y + 68.5)


# ---------------------------------------------------------------------------
# Faceplate parts
# ---------------------------------------------------------------------------
def brushed_plate(seed):
    """Satin brushed aluminium, brighter towards the top left. The brushing is
    drawn at the output density: finer screens show finer grain."""
    h, w = H * DENSITY, W * DENSITY
    streak_length, fine_length = 91 * DENSITY, 8 * DENSITY
    rng = np.random.default_rng(seed)
    streak = box_blur_x(rng.normal(size=(h, w + streak_length - 1)), streak_length)
    streak = streak / streak.std() + 0.3 * rng.normal(size=(h, 1))
    fine = box_blur_x(rng.normal(size=(h, w + fine_length - 1)), fine_length)
    fine /= fine.std()
    y, x = np.mgrid[0:h, 0:w].astype(np.float32) / DENSITY
    light = 1.0 + 0.05 * (0.5 - (0.3 * x / W + 0.7 * y / H))
    sheen = 7.0 * np.exp(-(((x - 0.28 * W) - 0.6 * y) / (0.22 * W)) ** 2)
    v = 166.0 * light + sheen + 2.2 * streak + 1.3 * fine
    tint = np.array([0.995, 1.0, 1.018], np.float32)
    return v[..., None] * tint


def draw_plate_edge(cv):
    sl, X, Y = cv.region(0, 0, W, H)
    d = sd_round_rect(X, Y, 0, 0, W, H, 3.0)
    band = smoothstep(-3.0, -0.5, d)
    cv.shade(sl, 0.45 * band * facing(d))
    cv.over(sl, (20, 20, 22), 0.6 * smoothstep(-1.0, 0.0, d))


def draw_screw(cv, cx, cy, angle):
    sl, X, Y = cv.around(cx, cy, 9)
    # countersunk hole: a dark ring lit on its far side
    hole = sd_circle(X, Y, cx, cy, 5.6)
    rim = smoothstep(-1.5, 0.0, hole) * fill(hole)
    cv.over(sl, (40, 40, 42), 0.55 * fill(hole))
    cv.shade(sl, 0.40 * rim * facing(hole, raised=False))
    # domed head
    r = 4.6
    dx, dy = (X - cx) / r, (Y - cy) / r
    nz = np.sqrt(np.clip(1 - dx * dx - dy * dy, 0, 1))
    lam = np.clip(dx * LIGHT3[0] + dy * LIGHT3[1] + nz * LIGHT3[2], 0, 1)
    glint = lam ** 24
    col = (92 + 120 * lam + 60 * glint)[..., None] * np.array([1.0, 1.0, 1.02])
    cv.over(sl, col, fill(sd_circle(X, Y, cx, cy, r)))
    # Phillips cross: dark recess, its lower-right wall catching light
    ca, sa = math.cos(angle), math.sin(angle)
    cross = np.minimum(sd_capsule(X, Y, cx - 2.9 * ca, cy - 2.9 * sa, cx + 2.9 * ca, cy + 2.9 * sa, 0.6),
                       sd_capsule(X, Y, cx + 2.9 * sa, cy - 2.9 * ca, cx - 2.9 * sa, cy + 2.9 * ca, 0.6))
    lit = np.minimum(sd_capsule(X - 0.4, Y - 0.4, cx - 2.9 * ca, cy - 2.9 * sa, cx + 2.9 * ca, cy + 2.9 * sa, 0.6),
                     sd_capsule(X - 0.4, Y - 0.4, cx + 2.9 * sa, cy - 2.9 * ca, cx - 2.9 * sa, cy + 2.9 * ca, 0.6))
    cv.over(sl, (235, 235, 235), 0.5 * fill(lit))
    cv.over(sl, (28, 28, 30), 0.9 * fill(cross))


def sd_power_symbol(X, Y, cx, cy):
    """Broken ring with a bar through the break."""
    r = np.hypot(X - cx, Y - cy)
    in_break = np.abs(np.degrees(np.arctan2(X - cx, cy - Y))) < 38
    ring = np.where(in_break, 9.0, np.abs(r - 5.0) - 0.75)
    return np.minimum(ring, sd_capsule(X, Y, cx, cy - 6.6, cx, cy - 2.0, 0.75))


def draw_power_button(cv, powered):
    cx, cy = POWER_CENTRE
    sl, X, Y = cv.around(cx, cy, POWER_R + 6)
    r = np.hypot(X - cx, Y - cy)
    # pocket milled into the plate
    pocket = r - (POWER_R + 0.8)
    cv.over(sl, (0, 0, 0), 0.30 * fill(sd_circle(X, Y, cx - 0.8, cy - 0.8, POWER_R + 0.8)) * smoothstep(-2.5, 0, pocket))
    cv.over(sl, (255, 255, 255), 0.40 * np.maximum(facing(pocket, False), 0) * smoothstep(-1.5, 0, pocket) * fill(pocket))
    # black anodised bezel with a chamfer lit from the top left
    bezel = r - POWER_R
    grad = 40 + 14 * ((cy - Y) + (cx - X)) / (2 * POWER_R)
    cv.over(sl, np.dstack([grad, grad, grad + 3]), fill(bezel))
    cv.shade(sl, 0.45 * facing(bezel) * smoothstep(-1.6, -0.2, bezel) * fill(bezel))
    # light-pipe ring
    ring = np.abs(r - 14.7) - 1.0
    if powered:
        t = np.clip(1 - np.abs(r - 14.7) / 1.0, 0, 1)
        col = np.array(LIT_EDGE, np.float32) * (1 - t[..., None]) + np.array(LIT_CORE, np.float32) * t[..., None]
        cv.over(sl, col, fill(ring))
    else:
        cv.over(sl, (58, 52, 47), fill(ring))
        cv.shade(sl, 0.22 * facing(r - 14.7, False) * fill(ring))
    # spun aluminium cap, slightly domed
    capr = 13.2
    rng = np.random.default_rng(7)
    rings = np.interp(r, np.linspace(0, capr + 1, 400), rng.normal(size=400))
    dx, dy = (X - cx) / (capr * 2.2), (Y - cy) / (capr * 2.2)
    nz = np.sqrt(np.clip(1 - dx * dx - dy * dy, 0, 1))
    lam = dx * LIGHT3[0] + dy * LIGHT3[1] + nz * LIGHT3[2]
    ang = np.arctan2(Y - cy, X - cx)
    aniso = 12 * np.cos(2 * (ang - math.radians(-135)))  # spun metal shines along one diameter
    base = 118 + 80 * lam + aniso + 3.0 * rings
    cv.over(sl, np.dstack([base, base, base * 1.015]), fill(r - capr))
    capedge = r - capr
    cv.shade(sl, 0.55 * facing(capedge) * smoothstep(-1.4, -0.1, capedge) * fill(capedge))
    # engraved power symbol, its lower lip catching the light
    sym = sd_power_symbol(X, Y, cx, cy)
    cv.over(sl, (250, 250, 250), 0.6 * fill(sd_power_symbol(X, Y - 0.4, cx, cy)))
    cv.over(sl, (255, 170, 80) if powered else (44, 44, 47), fill(sym))
    if powered:
        halo = 0.55 * np.exp(-((np.abs(r - 14.7) - 1.0).clip(0) / 1.8) ** 2) * (1 - fill(ring))
        halo += 0.35 * np.exp(-(np.maximum(sym, 0) / 0.9) ** 2) * (1 - fill(sym))
        cv.over(sl, LIT_GLOW, np.clip(halo, 0, 1))


def draw_display_window(cv, x, powered):
    x0, y0, x1, y1 = display_window(x)
    sl, X, Y = cv.region(x0 - 5, y0 - 5, x1 + 5, y1 + 5)
    # bevelled cut in the plate, its walls lit on the lower right
    outer = sd_round_rect(X, Y, x0 - 2.5, y0 - 2.5, x1 + 2.5, y1 + 2.5, 4.0)
    cv.over(sl, (0, 0, 0), 0.28 * fill(sd_round_rect(X, Y, x0 - 3.5, y0 - 3.5, x1 + 2.5, y1 + 2.5, 4.5)) * (1 - fill(outer)))
    wall = np.clip(facing(outer, raised=False), -1, 1)
    wall_col = 120 + 95 * wall
    cv.over(sl, np.dstack([wall_col, wall_col, wall_col * 1.01]), fill(outer))
    # smoked glass
    inner = sd_round_rect(X, Y, x0, y0, x1, y1, 2.0)
    t = (Y - y0) / (y1 - y0)
    g = 8 + 5 * t + (3 if powered else 0) * np.exp(-((t - 0.5) / 0.5) ** 2)
    tint = np.array([1.0, 0.93, 0.88]) if powered else np.array([1.0, 1.0, 1.0])
    cv.over(sl, g[..., None] * tint, fill(inner))
    # inner shadow under the top and left lips
    lip = smoothstep(-3.0, 0.0, inner) * fill(inner)
    cv.over(sl, (0, 0, 0), 0.65 * lip * np.clip(0.5 + facing(inner), 0, 1))


def draw_knob_well(cv, kx, ky):
    cx, cy = kx + KNOB_SIZE / 2, ky + KNOB_SIZE / 2
    sl, X, Y = cv.around(cx, cy, 40)
    well = sd_circle(X, Y, cx, cy, 34.0)
    cv.over(sl, (0, 0, 0), 0.20 * fill(well))
    cv.shade(sl, 0.45 * facing(well, raised=False) * smoothstep(-1.6, 0.0, well) * fill(well))
    # the knob throws a soft shadow down and to the right
    shadow = sd_circle(X, Y, cx + 1.6, cy + 2.2, 31.5)
    cv.over(sl, (0, 0, 0), 0.45 * (1 - smoothstep(-2.0, 2.5, shadow)) * fill(well))


def draw_lamp_socket(cv):
    cx, cy = LAMP_CENTRE
    sl, X, Y = cv.around(cx, cy, 20)
    r = np.hypot(X - cx, Y - cy)
    cv.over(sl, (0, 0, 0), 0.35 * (1 - smoothstep(-1.5, 2.5, sd_circle(X, Y, cx + 1.0, cy + 1.4, 13.0))))
    # chrome bezel: bright where it faces the light, with a sharp inner chamfer
    bezel = r - 13.0
    f = facing(r - 11.0)
    chrome = np.where(r > 11.0, 150 + 95 * f, 150 - 80 * f)
    cv.over(sl, np.dstack([chrome, chrome, chrome * 1.02]), fill(bezel))
    cv.over(sl, (20, 20, 22), 0.7 * fill(np.abs(r - 13.0) - 0.35))
    # unlit ruby lens: dark in the rim, deeper red where it bulges
    lens = r - LAMP_LENS_R
    t = np.clip(r / LAMP_LENS_R, 0, 1)
    lens_col = np.dstack([72 - 44 * t, 10 - 6 * t, 10 - 6 * t])
    cv.over(sl, lens_col, fill(lens))
    draw_lens_highlight(cv, sl, X, Y, cx, cy)


def draw_lens_highlight(cv, sl, X, Y, cx, cy):
    """Window reflection on the domed lens; shared by the lit and unlit lamp."""
    hl = sd_circle((X - (cx - 2.8)) / 1.5, Y, 0, cy - 3.6, 2.0)
    cv.over(sl, (255, 255, 255), 0.55 * (1 - smoothstep(-1.2, 0.6, hl)) * fill(np.hypot(X - cx, Y - cy) - LAMP_LENS_R))
    rim = np.abs(np.hypot(X - cx, Y - cy) - (LAMP_LENS_R - 1.2)) - 0.5
    lower = np.clip(((X - cx) + (Y - cy)) / LAMP_LENS_R, 0, 1)
    cv.over(sl, (255, 120, 110), 0.35 * fill(rim) * lower)


def draw_logo(cv):
    img, draw = new_mask(cv)
    left = 486
    draw_text(draw, left + 1, 22.5, "HARVELL", font("DejaVuSans-Bold.ttf", 8), tracking=3.4)
    draw_text(draw, left - 2, 53, "Quilven", font("DejaVuSerif-BoldItalic.ttf", 34), tracking=0.4)
    draw_text(draw, left + 1, 65.5, "GLUE BUS COMPRESSOR", font("DejaVuSans-Bold.ttf", 7.2), tracking=2.2)
    engrave(cv, mask_array(img))


def draw_labels(cv):
    img, draw = new_mask(cv)
    cap_font = font("DejaVuSans-Bold.ttf", 9.5)
    unit_font = font("DejaVuSans.ttf", 8.5)
    for (kx, ky), caption, unit in KNOBS:
        cx = kx + KNOB_SIZE / 2
        gap = 4.0
        wc = text_width(caption, cap_font, 1.2)
        wu = text_width(unit, unit_font, 0.3)
        start = cx - (wc + gap + wu) / 2
        draw_text(draw, start, 232, caption, cap_font, tracking=1.2)
        draw_text(draw, start + wc + gap, 232, unit, unit_font, tracking=0.3)
    draw_text(draw, 64, 38.5, "POWER", font("DejaVuSans-Bold.ttf", 8), tracking=1.6)
    draw_text(draw, LAMP_CENTRE[0] + 0.5, 124.5, "GR", font("DejaVuSans-Bold.ttf", 9.5), tracking=1.2, align="centre")
    engrave(cv, mask_array(img))


def unlit_segment_layer(powered):
    """Coverage and colour of the dim segments of every display."""
    d = DENSITY
    cov = np.zeros((H * d, W * d), np.float32)
    eight = digit_cell_coverage(8)
    point = segment_coverage(point_polygon(), POINT_W, CELL_H)
    for x in DISPLAY_XS:
        for kind, cx in display_cells(x):
            c = eight if kind == "digit" else point
            patch = cov[DISPLAY_Y * d:DISPLAY_Y * d + c.shape[0], cx * d:cx * d + c.shape[1]]
            patch[:] = np.maximum(patch, c)
    colour = (46, 22, 10) if powered else (30, 29, 29)
    return cov, np.array(colour, np.float32)


def make_background(powered):
    plate = brushed_plate(seed=11)
    cv = Canvas(W, H)
    draw_plate_edge(cv)
    rng = np.random.default_rng(5)
    for sx, sy in [(11, 11), (W - 11, 11), (11, H - 11), (W - 11, H - 11)]:
        draw_screw(cv, sx, sy, rng.uniform(0, math.pi / 2))
    draw_power_button(cv, powered)
    for x in DISPLAY_XS:
        draw_display_window(cv, x, powered)
    for (kx, ky), _, _ in KNOBS:
        draw_knob_well(cv, kx, ky)
    draw_lamp_socket(cv)
    draw_logo(cv)
    draw_labels(cv)
    rgb, a = cv.resolve()
    out = rgb + plate * (1 - a[..., None])
    cov, colour = unlit_segment_layer(powered)
    out = out * (1 - cov[..., None]) + colour * cov[..., None]
    # a whisper of grain keeps smooth gradients from banding
    out += np.random.default_rng(3 if powered else 4).normal(0, 0.6, size=out.shape)
    return to_rgb_image(out)


# ---------------------------------------------------------------------------
# Knob
# ---------------------------------------------------------------------------
# The cap turns one full revolution clockwise from 12 o'clock, so the scale runs
# evenly round the whole circle; its start (and end) is the longer mark at 12.
SCALE_STEPS = 20  # one tick every 18 degrees, 5 % of the range
CAP_R = 20.5
BASE_R = 31.5


def scale_ticks(X, Y, cx, cy):
    """Distances to the start mark at 12 o'clock, the other quarter marks and the
    minor ticks, so each can take its own weight of paint."""
    start = quarter = minor = np.full(X.shape, 9.0)
    for i in range(SCALE_STEPS):
        a = i * 360.0 / SCALE_STEPS
        if i == 0:
            x0_, y0_ = polar(cx, cy, 24.4, a)
            x1_, y1_ = polar(cx, cy, 30.6, a)
            start = sd_capsule(X, Y, x0_, y0_, x1_, y1_, 1.1)
        elif i % (SCALE_STEPS // 4) == 0:
            x0_, y0_ = polar(cx, cy, 25.2, a)
            x1_, y1_ = polar(cx, cy, 29.3, a)
            quarter = np.minimum(quarter, sd_capsule(X, Y, x0_, y0_, x1_, y1_, 0.7))
        else:
            x0_, y0_ = polar(cx, cy, 25.2, a)
            x1_, y1_ = polar(cx, cy, 28.0, a)
            minor = np.minimum(minor, sd_capsule(X, Y, x0_, y0_, x1_, y1_, 0.55))
    return start, quarter, minor


def make_knob_base(at_max):
    cv = Canvas(KNOB_SIZE, KNOB_SIZE)
    cx = cy = KNOB_SIZE / 2
    sl, X, Y = cv.region(0, 0, KNOB_SIZE, KNOB_SIZE)
    r = np.hypot(X - cx, Y - cy)
    body = r - BASE_R
    tone = 34 + 10 * ((cy - Y) + (cx - X)) / (2 * BASE_R)
    cv.over(sl, np.dstack([tone, tone, tone + 3]), fill(body))
    # rounded outer rim
    cv.shade(sl, 0.40 * facing(body) * smoothstep(-2.4, -0.3, body) * fill(body))
    # shallow groove the cap sits in, shadowed towards the lower right
    cv.over(sl, (0, 0, 0), 0.55 * (1 - smoothstep(-1.0, 2.6, sd_circle(X, Y, cx + 0.9, cy + 1.3, CAP_R))))
    # scale: a closed ring track plus ticks
    arc = (np.abs(r - 23.4) - 0.85)
    start, quarter, minor = scale_ticks(X, Y, cx, cy)
    ticks = np.minimum(start, np.minimum(quarter, minor))
    if at_max:
        # the whole ring lights once the cap has come full circle
        glow = np.exp(-(np.maximum(np.minimum(arc, ticks), 0) / 1.3) ** 2) * (body < 0)
        cv.over(sl, LIT_GLOW, 0.55 * glow)
        cv.over(sl, LIT_EDGE, fill(arc))
        cv.over(sl, LIT_CORE, fill(arc + 0.45))
        cv.over(sl, (255, 190, 110), fill(ticks))
    else:
        cv.over(sl, (14, 14, 16), 0.85 * fill(arc))
        cv.over(sl, (150, 151, 154), fill(minor))
        cv.over(sl, (205, 206, 209), fill(quarter))
        cv.over(sl, (252, 252, 250), fill(start))
    return cv.resolve()


def make_knob_base_strip():
    # frames are drawn apart so the filter cannot bleed one into the next;
    # the third is never shown and simply repeats the first
    frames = [make_knob_base(False), make_knob_base(True), make_knob_base(False)]
    rgb = np.concatenate([f[0] for f in frames], axis=0)
    a = np.concatenate([f[1] for f in frames], axis=0)
    return to_rgba_image(rgb, a)


def make_knob_top():
    """Cap lit only by rotation-free effects, since the editor spins it."""
    cv = Canvas(KNOB_SIZE, KNOB_SIZE)
    c = KNOB_SIZE / 2
    sl, X, Y = cv.region(0, 0, KNOB_SIZE, KNOB_SIZE)
    r = np.hypot(X - c, Y - c)
    phi = np.arctan2(Y - c, X - c)
    # fluted skirt; the flutes turn with the cap, which is what real ones do
    flutes = np.cos(24 * phi) * smoothstep(16.2, 17.0, r)
    skirt = 31 + 9 * flutes
    cv.over(sl, np.dstack([skirt, skirt, skirt + 2]), fill(r - CAP_R))
    cv.over(sl, (120, 122, 126), 0.55 * fill(np.abs(r - (CAP_R - 0.5)) - 0.4))
    # dished top face with fine lathe rings
    rng = np.random.default_rng(21)
    rings = np.interp(r, np.linspace(0, 17, 300), rng.normal(size=300))
    face = 50 - 12 * smoothstep(2, 15.5, r) + 2.2 * rings
    cv.over(sl, np.dstack([face, face, face + 2]), fill(r - 15.8))
    cv.over(sl, (0, 0, 0), 0.55 * fill(np.abs(r - 15.3) - 0.45))
    cv.over(sl, (150, 152, 156), 0.8 * fill(np.abs(r - 16.1) - 0.4))
    # pointer: an inlaid white line to the rim at 12 o'clock
    pointer = sd_capsule(X, Y, c, c - 5.0, c, c - 19.2, 1.25)
    cv.over(sl, (0, 0, 0), 0.45 * fill(pointer - 0.6) * fill(r - CAP_R))
    cv.over(sl, (244, 242, 234), fill(pointer))
    return to_rgba_image(*cv.resolve())


# ---------------------------------------------------------------------------
# Lit glyphs, lamp and glass
# ---------------------------------------------------------------------------
def make_digit_strip():
    h, w = CELL_H * DENSITY, CELL_W * DENSITY
    rgb = np.zeros((h * 10, w, 3), np.float32)
    a = np.zeros((h * 10, w), np.float32)
    for digit in range(10):
        crgb, ca = lit_glyph(digit_cell_coverage(digit))
        rgb[digit * h:(digit + 1) * h] = crgb
        a[digit * h:(digit + 1) * h] = ca
    return to_rgba_image(rgb, a)


def make_glyph_minus():
    # drawn at MINUS_OFFSET inside the first cell, so shift the g segment back
    cov = segment_coverage(segment_polygons("g"), MINUS_W, CELL_H, dx=MINUS_OFFSET)
    return to_rgba_image(*lit_glyph(cov))


def make_glyph_point():
    return to_rgba_image(*lit_glyph(segment_coverage(point_polygon(), POINT_W, CELL_H)))


def make_glue_lamp():
    w, h = LAMP_SIZE
    cv = Canvas(w, h)
    cx, cy = w / 2, h / 2
    sl, X, Y = cv.region(0, 0, w, h)
    r = np.hypot(X - cx, Y - cy)
    beyond = np.maximum(r - LAMP_LENS_R, 0)
    glow = 0.62 * np.exp(-(beyond / 4.5) ** 2) + 0.22 * np.exp(-(beyond / 9.0) ** 2)
    fade = smoothstep(0, 6, np.minimum(X, w - X)) * smoothstep(0, 6, np.minimum(Y, h - Y))
    cv.over(sl, (255, 34, 18), glow * fade)
    t = np.clip(r / LAMP_LENS_R, 0, 1)[..., None]
    hot = np.array([255, 214, 190], np.float32)
    red = np.array([255, 40, 26], np.float32)
    deep = np.array([200, 16, 10], np.float32)
    lens = np.where(t < 0.55, hot + (red - hot) * (t / 0.55), red + (deep - red) * ((t - 0.55) / 0.45))
    cv.over(sl, lens, fill(r - LAMP_LENS_R))
    draw_lens_highlight(cv, sl, X, Y, cx, cy)
    return to_rgba_image(*cv.resolve())


def make_display_overlay():
    """Glass over each window: darker rim, a sheen on top, one soft streak."""
    w, h = OVERLAY_SIZE
    ox, oy = OVERLAY_POS
    cv = Canvas(w, h)
    for x in DISPLAY_XS:
        x0, y0, x1, y1 = display_window(x)
        x0, x1, y0, y1 = x0 - ox, x1 - ox, y0 - oy, y1 - oy
        sl, X, Y = cv.region(x0 - 1, y0 - 1, x1 + 1, y1 + 1)
        d = sd_round_rect(X, Y, x0, y0, x1, y1, 2.0)
        inside = fill(d)
        cv.over(sl, (0, 0, 0), 0.38 * (1 - smoothstep(0.0, 7.0, -d)) * inside)
        t = (Y - y0) / (y1 - y0)
        cv.over(sl, (255, 255, 255), 0.075 * (1 - smoothstep(0.0, 0.42, t)) * inside)
        u = (X - x0) - 0.55 * (Y - y0)
        streak = np.exp(-((u - 0.62 * (x1 - x0)) / 7.0) ** 2) + 0.6 * np.exp(-((u - 0.62 * (x1 - x0) - 15) / 3.0) ** 2)
        cv.over(sl, (255, 255, 255), 0.045 * streak * inside)
        cv.over(sl, (255, 255, 255), 0.16 * fill(np.abs(d + 0.6) - 0.4) * smoothstep(0.6, 1.0, t))
    return to_rgba_image(*cv.resolve())


PICTURES = {
    "BackgroundOff": lambda: make_background(powered=False),
    "BackgroundOn": lambda: make_background(powered=True),
    "KnobTop": make_knob_top,
    "KnobBaseStrip": make_knob_base_strip,
    "GlyphPoint": make_glyph_point,
    "GlueLamp": make_glue_lamp,
    "GlyphMinus": make_glyph_minus,
    "DigitStrip": make_digit_strip,
    "DisplayOverlay": make_display_overlay,
}


def main():
    global DENSITY
    OUT_DIR.mkdir(exist_ok=True)
    for density, suffix in DENSITIES.items():
        DENSITY = density
        for name, make in PICTURES.items():
            img = make()
            path = OUT_DIR / f"{name}{suffix}.png"
            img.save(path, optimize=True)
            print(f"wrote {path} ({img.width} x {img.height} {img.mode})")


if __name__ == "__main__":
    main()
