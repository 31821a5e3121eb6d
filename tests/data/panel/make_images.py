# Writes the test skin's control images (RGBA PNG, no dependencies).
import zlib, struct, math
def png(path, w, h, px):  # px(x,y) -> (r,g,b,a)
    raw = b''.join(b'\0' + b''.join(bytes(px(x, y)) for x in range(w)) for y in range(h))
    def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    open(path, 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) +
                           chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))
# knob_med: 11 frames of 24 x 24, a grey disc with a dark pointer from -135 to +135 degrees.
def knob(x, y):
    f, yy = divmod(y, 24)
    cx = cy = 11.5
    d = math.hypot(x - cx, yy - cy)
    if d > 11: return (0, 0, 0, 0)
    a = math.radians(-135 + 27 * f) - math.pi / 2
    px, py = math.cos(a), math.sin(a)
    t = (x - cx) * px + (yy - cy) * py
    n = abs(-(x - cx) * py + (yy - cy) * px)
    if 2 < t < 10 and n < 1.5: return (20, 20, 20, 255)
    g = 170 - int(d * 4)
    return (g, g, g + 10, 255)
png('knob_med.png', 24, 24 * 11, knob)
# vslider_med: a 16 x 60 track, the 16 x 8 handle below it.
def vslider(x, y):
    if y < 60:
        return (60, 60, 60, 255) if 6 <= x < 10 else (0, 0, 0, 0)
    return (230, 120, 20, 255) if y not in (60, 67) else (120, 60, 0, 255)
png('vslider_med.png', 16, 68, vslider)
# led: off and on frames of 12 x 12.
def led(x, y):
    f, yy = divmod(y, 12)
    if math.hypot(x - 5.5, yy - 5.5) > 5.5: return (0, 0, 0, 0)
    return (255, 40, 40, 255) if f else (90, 10, 10, 255)
png('led.png', 12, 24, led)
# bar_graph1: lit frame, then unlit frame, 8 x 40 each.
def bar(x, y):
    f, yy = divmod(y, 40)
    if yy % 4 == 0: return (30, 30, 30, 255)
    return (40, 80, 40, 255) if f else (40, 230, 40, 255)
png('bar_graph1.png', 8, 80, bar)
