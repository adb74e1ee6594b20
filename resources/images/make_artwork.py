#!/usr/bin/env python3
"""Draws the uninstaller's artwork: every PNG resource beside this script, each at 100 % and, as
NAME@2x.png, at 200 % (the same drawing at twice the size, for high-DPI screens).

One visual style for a wallpaper product: a night-violet gradient, a soft red glow, layered
landscape waves, and a red accent (the progress bar's CC0000 -> F24A4A) on white line icons.
Standard library only; shapes are signed-distance functions, antialiased by their coverage.

    python3 make_artwork.py [OUTPUT-DIR]      (default: the folder of this script)
"""
import math
import os
import struct
import sys
import zlib

# ---- palette -------------------------------------------------------------------------------------
NIGHT_TOP = (0x2B, 0x24, 0x55)
NIGHT_BOTTOM = (0x14, 0x12, 0x2A)
RED_DARK = (0xCC, 0x1A, 0x1A)
RED_LIGHT = (0xF2, 0x4A, 0x4A)
GLOW = (0xF2, 0x4A, 0x6A)
WAVE_1 = (0x3A, 0x2D, 0x6B)
WAVE_2 = (0x26, 0x20, 0x4C)
WHITE = (0xFF, 0xFF, 0xFF)


def lerp(a, b, t):
    return a + (b - a) * t


def mix(c1, c2, t):
    return tuple(lerp(a, b, t) for a, b in zip(c1, c2))


def clamp01(v):
    return 0.0 if v < 0.0 else 1.0 if v > 1.0 else v


# ---- canvas --------------------------------------------------------------------------------------
# Pixels per logical pixel of the canvases made while it is set: drawings use logical coordinates
# throughout, so the same code draws every resolution.
SCALE = 1


class Canvas:
    """Premultiplied RGBA in floats (0..1 alpha, 0..255 colour * alpha).

    w and h are logical; pw and ph count the pixels (SCALE times as many)."""

    def __init__(self, width, height):
        self.w, self.h = width, height
        self.scale = SCALE
        self.pw, self.ph = round(width * SCALE), round(height * SCALE)
        n = self.pw * self.ph
        self.r, self.g, self.b, self.a = [0.0] * n, [0.0] * n, [0.0] * n, [0.0] * n

    def blend(self, i, color, alpha):
        if alpha <= 0.0:
            return
        k = 1.0 - alpha
        self.r[i] = color[0] * alpha + self.r[i] * k
        self.g[i] = color[1] * alpha + self.g[i] * k
        self.b[i] = color[2] * alpha + self.b[i] * k
        self.a[i] = alpha + self.a[i] * k

    def shape(self, sdf, paint, box=None, opacity=1.0):
        """Fills where sdf(x, y) < 0 (pixel centres), antialiased over one pixel.

        sdf, paint and box take logical coordinates; paint(x, y) answers (r, g, b) or
        (r, g, b, alpha)."""
        s = self.scale
        x0, y0, x1, y1 = box if box else (0, 0, self.w, self.h)
        x0, y0 = max(0, int(x0 * s) - 1), max(0, int(y0 * s) - 1)
        x1, y1 = min(self.pw, int(math.ceil(x1 * s)) + 1), min(self.ph, int(math.ceil(y1 * s)) + 1)
        for y in range(y0, y1):
            py = (y + 0.5) / s
            row = y * self.pw
            for x in range(x0, x1):
                px = (x + 0.5) / s
                cover = 0.5 - sdf(px, py) * s
                if cover <= 0.0:
                    continue
                if cover > 1.0:
                    cover = 1.0
                c = paint(px, py)
                alpha = cover * opacity * (c[3] if len(c) > 3 else 1.0)
                self.blend(row + x, c, alpha)

    def paste(self, other, ox, oy):
        """other (of the same scale) with its top left at logical (ox, oy)."""
        ox, oy = round(ox * self.scale), round(oy * self.scale)
        for y in range(other.ph):
            for x in range(other.pw):
                j = y * other.pw + x
                a = other.a[j]
                if a <= 0.0:
                    continue
                i = (y + oy) * self.pw + (x + ox)
                k = 1.0 - a
                self.r[i] = other.r[j] + self.r[i] * k
                self.g[i] = other.g[j] + self.g[i] * k
                self.b[i] = other.b[j] + self.b[i] * k
                self.a[i] = a + self.a[i] * k

    def straight(self, i, order):
        """Pixel i as four bytes of straight (not premultiplied) colour, in order "rgba" or "bgra"."""
        a = self.a[i]
        if a <= 0.0:
            return b"\x00\x00\x00\x00"
        r, g, b = (min(255, int(v[i] / a + 0.5)) for v in (self.r, self.g, self.b))
        alpha = min(255, int(a * 255 + 0.5))
        return bytes((r, g, b, alpha) if order == "rgba" else (b, g, r, alpha))

    def png(self, filtered=False):
        """The canvas as a PNG file; filtered: each row with the filter that suits it, else none."""
        rows = []
        prev = bytes(self.pw * 4)
        for y in range(self.ph):
            row = bytearray()
            for x in range(self.pw):
                row += self.straight(y * self.pw + x, "rgba")
            row = bytes(row)
            rows.append(filter_row(row, prev) if filtered else b"\x00" + row)
            prev = row

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.pw, self.ph, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def filter_row(row, prev):
    """A PNG row (four bytes a pixel) with its filter byte first: of the five filters, the one with
    the least sum of absolute differences, the usual estimate of what compresses best."""
    left = bytes(4) + row[:-4]
    up_left = bytes(4) + prev[:-4]
    candidates = (
        row,
        bytes((x - a) & 255 for x, a in zip(row, left)),
        bytes((x - b) & 255 for x, b in zip(row, prev)),
        bytes((x - ((a + b) >> 1)) & 255 for x, a, b in zip(row, left, prev)),
        bytes((x - paeth(a, b, c)) & 255 for x, a, b, c in zip(row, left, prev, up_left)),
    )
    cost = [sum(v if v < 128 else 256 - v for v in f) for f in candidates]
    kind = cost.index(min(cost))
    return bytes((kind,)) + candidates[kind]


def strip(frames):
    """Frames side by side, left to right."""
    out = Canvas(sum(f.w for f in frames), frames[0].h)
    x = 0
    for f in frames:
        out.paste(f, x, 0)
        x += f.w
    return out


# ---- signed distances ----------------------------------------------------------------------------
def sd_round_rect(x0, y0, x1, y1, radius):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - radius, (y1 - y0) / 2 - radius

    def f(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - radius
    return f


def sd_circle(cx, cy, radius):
    return lambda x, y: math.hypot(x - cx, y - cy) - radius


def sd_ring(cx, cy, radius, width):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - radius) - width / 2


def sd_segment(ax, ay, bx, by, width):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy or 1e-9

    def f(x, y):
        t = clamp01(((x - ax) * dx + (y - ay) * dy) / length2)
        return math.hypot(x - ax - dx * t, y - ay - dy * t) - width / 2
    return f


def sd_outline(sdf, width):
    return lambda x, y: abs(sdf(x, y)) - width / 2


def sd_intersect(f, g):
    return lambda x, y: max(f(x, y), g(x, y))


def sd_below_curve(curve):
    """Everything below y = curve(x) (a smooth, gently sloped edge)."""
    return lambda x, y: curve(x) - y


def solid(color, alpha=1.0):
    c = tuple(color) + (alpha,)
    return lambda x, y: c


def vertical(top_y, bottom_y, c_top, c_bottom, alpha=1.0):
    return lambda x, y: mix(c_top, c_bottom, clamp01((y - top_y) / (bottom_y - top_y))) + (alpha,)


def diagonal(x0, y0, x1, y1, c0, c1, alpha=1.0):
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy
    return lambda x, y: mix(c0, c1, clamp01(((x - x0) * dx + (y - y0) * dy) / length2)) + (alpha,)


def radial(cx, cy, radius, color, alpha):
    return lambda x, y: tuple(color) + (alpha * (1.0 - clamp01(math.hypot(x - cx, y - cy) / radius)) ** 2,)


# ---- motifs --------------------------------------------------------------------------------------
def night_panel(c, radius, waves=True, glow_at=None, stars=()):
    w, h = c.w, c.h
    body = sd_round_rect(0, 0, w, h, radius)
    c.shape(body, vertical(0, h, NIGHT_TOP, NIGHT_BOTTOM))
    if glow_at:
        gx, gy, gr = glow_at
        c.shape(sd_intersect(body, sd_circle(gx, gy, gr)), radial(gx, gy, gr, GLOW, 0.32),
                (gx - gr, gy - gr, gx + gr, gy + gr))
    for sx, sy, sr, sa in stars:
        c.shape(sd_circle(sx, sy, sr), solid(WHITE, sa), (sx - 3, sy - 3, sx + 3, sy + 3))
    if waves:
        far = lambda x: h * 0.66 + 16 * math.sin(x / w * 5.2 + 0.6) + 9 * math.sin(x / w * 11.0)
        near = lambda x: h * 0.78 + 14 * math.sin(x / w * 4.1 + 2.2) + 6 * math.sin(x / w * 13.0 + 1.0)
        top = int(h * 0.66) - 30
        c.shape(sd_intersect(body, sd_below_curve(far)), vertical(top, h, WAVE_1, NIGHT_BOTTOM, 0.85), (0, top, w, h))
        c.shape(sd_intersect(body, sd_below_curve(near)), vertical(top + 40, h, WAVE_2, NIGHT_BOTTOM, 0.9),
                (0, top + 40, w, h))
    # A hairline rim keeps the rounded edge crisp over light desktops.
    c.shape(sd_outline(sd_round_rect(0.5, 0.5, w - 0.5, h - 0.5, radius - 0.5), 1.0), solid(WHITE, 0.10))


def picture_icon(c, cx, cy, size, progress=1.0, sun_rise=1.0, opacity=1.0):
    """The product's mark: a framed landscape with a red sun. size = frame width."""
    half_w, half_h = size / 2, size * 0.40
    x0, y0, x1, y1 = cx - half_w, cy - half_h, cx + half_w, cy + half_h
    stroke = max(2.0, size / 18)
    box = (x0 - 4, y0 - 4, x1 + 4, y1 + 4)
    inner = sd_round_rect(x0 + stroke, y0 + stroke, x1 - stroke, y1 - stroke, size / 14)
    c.shape(inner, solid(WHITE, 0.08 * progress), box, opacity)
    sun_r = size * 0.11
    sun_y = lerp(y1 + sun_r, y0 + size * 0.27, sun_rise)
    sun_x = x0 + size * 0.68
    c.shape(sd_intersect(inner, sd_circle(sun_x, sun_y, sun_r)),
            diagonal(sun_x - sun_r, sun_y - sun_r, sun_x + sun_r, sun_y + sun_r, RED_LIGHT, RED_DARK), box, opacity)
    hill1 = lambda x: y1 - size * 0.12 - size * 0.26 * max(0.0, 1 - abs(x - (x0 + size * 0.33)) / (size * 0.36))
    hill2 = lambda x: y1 - size * 0.10 - size * 0.16 * max(0.0, 1 - abs(x - (x0 + size * 0.72)) / (size * 0.34))
    c.shape(sd_intersect(inner, sd_below_curve(hill2)), solid(WHITE, 0.55 * progress), box, opacity)
    c.shape(sd_intersect(inner, sd_below_curve(hill1)), solid(WHITE, 0.85 * progress), box, opacity)
    c.shape(sd_outline(sd_round_rect(x0 + stroke / 2, y0 + stroke / 2, x1 - stroke / 2, y1 - stroke / 2, size / 10),
                       stroke), solid(WHITE), box, opacity)


def ease_out_back(t):
    s = 1.70158
    t -= 1.0
    return t * t * ((s + 1) * t + s) + 1.0


def ease_out(t):
    return 1.0 - (1.0 - t) ** 3


# ---- the images ----------------------------------------------------------------------------------
def background():
    c = Canvas(450, 491)
    stars = [(40, 92, 1.1, 0.5), (92, 58, 0.8, 0.4), (395, 110, 1.0, 0.45), (355, 180, 0.7, 0.35),
             (70, 230, 0.8, 0.3), (418, 260, 1.1, 0.4), (120, 150, 0.6, 0.3), (300, 72, 0.7, 0.35)]
    night_panel(c, 14, glow_at=(221, 196, 170), stars=stars)
    picture_icon(c, 40, 45, 24)
    return c


def message_box_background():
    c = Canvas(381, 183)
    night_panel(c, 12, glow_at=(58, 66, 90), stars=[(330, 30, 0.9, 0.4), (250, 20, 0.7, 0.3)])
    picture_icon(c, 58, 66, 44)
    return c


def pill_button(width, height, state, filled):
    c = Canvas(width, height)
    r = height / 2
    body = sd_round_rect(0.5, 0.5, width - 0.5, height - 0.5, r - 0.5)
    if filled:
        shade = [(0.0, 1.0), (0.18, 1.0), (-0.16, 1.0)][state]
        lo = mix(RED_DARK, WHITE if shade[0] > 0 else (0, 0, 0), abs(shade[0]))
        hi = mix(RED_LIGHT, WHITE if shade[0] > 0 else (0, 0, 0), abs(shade[0]))
        c.shape(body, diagonal(0, 0, width, height, lo, hi))
        # A soft sheen on the upper half.
        c.shape(sd_intersect(body, lambda x, y: y - height * 0.5), vertical(0, height * 0.5, WHITE, WHITE, 0.10))
    else:
        fill = [0.06, 0.13, 0.03][state]
        rim = [0.45, 0.75, 0.35][state]
        c.shape(body, solid(WHITE, fill))
        c.shape(sd_outline(sd_round_rect(1, 1, width - 1, height - 1, r - 1), 1.2), solid((0xAA, 0xAA, 0xAA), rim))
    return c


def program_icon(size):
    """The program's icon: the product's mark on a small night tile."""
    c = Canvas(size, size)
    radius = size * 0.22
    body = sd_round_rect(0, 0, size, size, radius)
    c.shape(body, vertical(0, size, NIGHT_TOP, NIGHT_BOTTOM))
    c.shape(sd_intersect(body, sd_circle(size * 0.5, size * 0.45, size * 0.5)),
            radial(size * 0.5, size * 0.45, size * 0.5, GLOW, 0.35))
    picture_icon(c, size / 2, size / 2, size * 0.68)
    return c


def ico(canvases):
    """An icon file: PNG for 256 px (as Windows expects it), 32-bpp DIBs with an AND mask below."""
    images = []
    for c in canvases:
        if c.pw >= 256:
            images.append(c.png())
            continue
        rows = []
        for y in reversed(range(c.ph)):  # bottom-up
            row = bytearray()
            for x in range(c.pw):
                row += c.straight(y * c.pw + x, "bgra")
            rows.append(bytes(row))
        mask_row = ((c.pw + 31) // 32) * 4
        header = struct.pack("<IiiHHIIiiII", 40, c.pw, c.ph * 2, 1, 32, 0, 0, 0, 0, 0, 0)
        images.append(header + b"".join(rows) + b"\x00" * (mask_row * c.ph))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for c, data in zip(canvases, images):
        out += struct.pack("<BBBBHHII", c.pw % 256, c.ph % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def check_box(state, checked):
    c = Canvas(16, 16)
    box = sd_round_rect(1.5, 1.5, 14.5, 14.5, 3)
    if checked:
        base = [mix(RED_DARK, RED_LIGHT, 0.4), RED_LIGHT, RED_DARK, (0x77, 0x77, 0x80)][state]
        c.shape(box, solid(base))
        tick = [(4.4, 8.3), (7.0, 10.8), (11.8, 5.3)]
        for (ax, ay), (bx, by) in zip(tick, tick[1:]):
            c.shape(sd_segment(ax, ay, bx, by, 1.9), solid(WHITE, 0.55 if state == 3 else 1.0))
    else:
        rim = [0.65, 0.95, 0.95, 0.3][state]
        fill = [0.04, 0.10, 0.18, 0.0][state]
        c.shape(box, solid(WHITE, fill))
        c.shape(sd_outline(sd_round_rect(2, 2, 14, 14, 2.6), 1.2), solid(WHITE, rim))
    return c


def title_button(state, glyph):
    c = Canvas(21, 18)
    if state > 0:
        c.shape(sd_round_rect(0, 0, 21, 18, 4), solid(WHITE, 0.16 if state == 1 else 0.08))
    alpha = [0.75, 1.0, 0.6][state]
    if glyph == "close":
        c.shape(sd_segment(6.5, 5.0, 14.5, 13.0, 1.5), solid(WHITE, alpha))
        c.shape(sd_segment(14.5, 5.0, 6.5, 13.0, 1.5), solid(WHITE, alpha))
    else:
        c.shape(sd_segment(6.0, 9.0, 15.0, 9.0, 1.5), solid(WHITE, alpha))
    return c


def progress_track():
    c = Canvas(309, 6)
    c.shape(sd_round_rect(0, 0, 309, 6, 3), solid(WHITE, 0.16))
    return c


def start_frame(t):
    """t: 0..1. The mark pops in and its sun rises."""
    c = Canvas(110, 110)
    grow = ease_out_back(clamp01(t / 0.7))
    c.shape(sd_circle(55, 55, 50), radial(55, 55, 50, GLOW, 0.45 * clamp01(t * 1.5)))
    picture_icon(c, 55, 55, max(1.0, 64 * grow), progress=clamp01(t * 1.4), sun_rise=ease_out(clamp01((t - 0.3) / 0.7)),
                 opacity=clamp01(t * 3))
    return c


def progress_frame(i, count):
    """One step of the loop: a red comet circles the mark."""
    c = Canvas(154, 154)
    cx = cy = 77
    c.shape(sd_circle(cx, cy, 70), radial(cx, cy, 70, GLOW, 0.30))
    c.shape(sd_ring(cx, cy, 60, 5), solid(WHITE, 0.10), (10, 10, 144, 144))
    head = 2 * math.pi * i / count - math.pi / 2
    tail = 1.6 * math.pi

    def comet(x, y):
        behind = (head - math.atan2(y - cy, x - cx)) % (2 * math.pi)
        fade = 1.0 - behind / tail
        if fade <= 0:
            return (0, 0, 0, 0.0)
        return mix(RED_DARK, RED_LIGHT, fade) + (fade ** 1.5,)
    c.shape(sd_ring(cx, cy, 60, 5), comet, (10, 10, 144, 144))
    hx, hy = cx + 60 * math.cos(head), cy + 60 * math.sin(head)
    c.shape(sd_circle(hx, hy, 4.2), solid(RED_LIGHT), (hx - 6, hy - 6, hx + 6, hy + 6))
    c.shape(sd_circle(hx, hy, 1.8), solid(WHITE, 0.9), (hx - 3, hy - 3, hx + 3, hy + 3))
    breathe = 0.5 + 0.5 * math.cos(2 * math.pi * i / count)
    picture_icon(c, cx, cy, 64, sun_rise=0.75 + 0.25 * breathe)
    return c


def finish_frame(t):
    """t: 0..1. A red disc grows, then a white tick is drawn across it."""
    c = Canvas(110, 110)
    grow = ease_out_back(clamp01(t / 0.5))
    c.shape(sd_circle(55, 55, 52), radial(55, 55, 52, GLOW, 0.5 * clamp01(t * 2)))
    if grow > 0.02:
        r = 38 * grow
        c.shape(sd_circle(55, 55, r), diagonal(55 - r, 55 - r, 55 + r, 55 + r, RED_LIGHT, RED_DARK))
        c.shape(sd_ring(55, 55, r + 5, 1.4), solid(WHITE, 0.25 * clamp01(t * 2)))
    draw = ease_out(clamp01((t - 0.45) / 0.55))
    points = [(38.0, 56.0), (50.0, 67.0), (73.0, 43.0)]
    lengths = [math.dist(points[0], points[1]), math.dist(points[1], points[2])]
    left = draw * sum(lengths)
    for (a, b), length in zip(zip(points, points[1:]), lengths):
        if left <= 0:
            break
        part = min(1.0, left / length)
        bx, by = lerp(a[0], b[0], part), lerp(a[1], b[1], part)
        c.shape(sd_segment(a[0], a[1], bx, by, 6.0), solid(WHITE), (30, 35, 80, 75))
        left -= length
    return c


def images():
    """(file name, canvas factory) for every image the windows place."""
    yield "237_button.png", lambda: strip([pill_button(157, 45, s, True) for s in range(3)])
    yield "241_button_secondary.png", lambda: strip([pill_button(118, 33, s, False) for s in range(3)])
    # The message box's buttons are smaller than the main window's; each face is drawn at its size.
    yield "242_button_dialog.png", lambda: strip([pill_button(118, 33, s, True) for s in range(3)])
    yield "244_message_box.png", message_box_background
    yield "247_progress_track.png", progress_track
    yield "262_check_box.png", lambda: strip([check_box(s, c) for c in (False, True) for s in range(4)])
    yield "263_progress_animation.png", lambda: strip([progress_frame(i, 50) for i in range(50)])
    yield "265_finish_animation.png", lambda: strip([finish_frame(i / 15) for i in range(16)])
    yield "266_finish_idle.png", lambda: finish_frame(1.0)
    yield "267_start_animation.png", lambda: strip([start_frame(i / 19) for i in range(20)])
    yield "268_start_idle.png", lambda: start_frame(1.0)
    yield "301_close.png", lambda: strip([title_button(s, "close") for s in range(3)])
    yield "302_minimize.png", lambda: strip([title_button(s, "minimize") for s in range(3)])
    yield "305_background.png", background


PROGRAM_ICON = "program.ico"


def double_name(name):
    """The 200 % file of an image: 237_button.png -> 237_button@2x.png."""
    stem, ext = os.path.splitext(name)
    return stem + "@2x" + ext


def main():
    global SCALE
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    only = set(sys.argv[2:])
    for name, make in images():
        for scale, file_name in ((1, name), (2, double_name(name))):
            if only and file_name not in only:
                continue
            SCALE = scale
            # The 200 % files filter their rows (a fifth smaller in the executable); the 100 % ones
            # keep the plain rows they were first written with, byte for byte.
            with open(os.path.join(out, file_name), "wb") as f:
                f.write(make().png(filtered=scale > 1))
            print(file_name)
    SCALE = 1
    if not only or PROGRAM_ICON in only:
        with open(os.path.join(out, PROGRAM_ICON), "wb") as f:
            f.write(ico([program_icon(size) for size in (16, 32, 48, 256)]))
        print(PROGRAM_ICON)


if __name__ == "__main__":
    main()
