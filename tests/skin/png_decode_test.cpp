// PNG decoding gives the same pixels on every target: images of every
// colour type, bit depth, filter and interlacing are written here from
// known samples and must decode to the pixels the samples mean. The same
// test runs on Linux (libpng) and under wine64 (the stb decoder); on Linux
// it also decodes every image with both decoders and compares them.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "skin/image_decode.h"
#include "skin/png_info.h"
#include "tools/patchwriter/png_encoder.h"

namespace mv::test {
namespace {

// One image format to generate: PNG colour type, bits per sample, Adam7 interlacing or not, and
// whether a tRNS chunk marks transparency.
struct PngSpec {
  int colour_type;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
  int depth;
  bool interlaced;
  bool trns;
};

// Samples per pixel for a colour type; grey (0) and palette (3) both fall to the default of one.
int channels_of(int colour_type) {
  switch (colour_type) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
  }
}

// Appends the value most significant byte first, the byte order PNG uses for lengths, sizes and
// checksums.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Writes one chunk as length, four-byte type, body, then a CRC taken over the type and body only,
// so the CRC starts at `start`, after the length.
void chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& body) {
  put32(out, static_cast<std::uint32_t>(body.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  put32(out, png_crc32(out.data() + start, out.size() - start));
}

// Samples: w x h x channels values of `depth` bits, made from a formula.
std::uint32_t sample(int x, int y, int c, int depth) {
  // Folding into 0..max keeps every sample legal for the depth; e.g. depth 4 at (2, 1, channel 0)
  // gives 74 + 101 + 0 + 14 = 189, and 189 % 16 = 13.
  const std::uint32_t max = (1u << depth) - 1;
  return static_cast<std::uint32_t>(x * 37 + y * 101 + c * 53 + x * y * 7) % (max + 1);
}

// Paeth predictor: picks whichever of left (a), up (b) and up-left (c) is nearest to a + b - c,
// preferring a, then b, on ties; e.g. a=10, b=20, c=15 gives p=15 and picks c.
int paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Scan lines of a (sub-)image, each with a filter byte cycling 0 ... 4.
void scan_lines(std::vector<std::uint8_t>& raw, const PngSpec& s, const std::vector<std::pair<int, int>>& pixels_of_rows,
                int row_width, int rows, int& filter) {
  const int ch = channels_of(s.colour_type);
  const int bits_per_pixel = ch * s.depth;
  // Rows are padded to whole bytes; e.g. 13 one-bit grey pixels take 13 bits, so 2 bytes.
  const std::size_t row_bytes = (static_cast<std::size_t>(row_width) * static_cast<std::size_t>(bits_per_pixel) + 7) / 8;
  // Below 8 bits per pixel the filters look back one whole byte, so bpp is at least 1.
  const int bpp = std::max(1, bits_per_pixel / 8);
  // Each call starts with an all-zero previous row, which gives each interlace pass its own fresh
  // start as PNG requires.
  std::vector<std::uint8_t> prev(row_bytes, 0);
  for (int r = 0; r < rows; ++r) {
    std::vector<std::uint8_t> line(row_bytes, 0);
    int bit = 0;
    for (int i = 0; i < row_width; ++i) {
      const auto [x, y] = pixels_of_rows[static_cast<std::size_t>(r * row_width + i)];
      for (int c = 0; c < ch; ++c) {
        const std::uint32_t v = sample(x, y, c, s.depth);
        if (s.depth == 16) {
          // Sixteen-bit samples are stored big-endian in two bytes.
          line[static_cast<std::size_t>(bit / 8)] = static_cast<std::uint8_t>(v >> 8);
          line[static_cast<std::size_t>(bit / 8 + 1)] = static_cast<std::uint8_t>(v);
        } else {
          // Sub-16-bit samples are packed from the high bit down; e.g. depth 2 at bit 2 shifts
          // left by 8 - 2 - 2 = 4.
          line[static_cast<std::size_t>(bit / 8)] |= static_cast<std::uint8_t>(v << (8 - s.depth - bit % 8));
        }
        bit += s.depth;
      }
    }
    // `filter` is shared by reference across calls, so the cycle of filter types 0 to 4 runs on
    // through every interlace pass.
    const int f = filter++ % 5;
    raw.push_back(static_cast<std::uint8_t>(f));
    for (std::size_t k = 0; k < row_bytes; ++k) {
      const int a = k >= static_cast<std::size_t>(bpp) ? line[k - static_cast<std::size_t>(bpp)] : 0;
      const int b = prev[k];
      const int c = k >= static_cast<std::size_t>(bpp) ? prev[k - static_cast<std::size_t>(bpp)] : 0;
      // Filter 3 averages with floor division; a and c count as 0 left of the first pixel.
      const int predictor = f == 0 ? 0 : f == 1 ? a : f == 2 ? b : f == 3 ? (a + b) / 2 : paeth(a, b, c);
      // The uint8_t cast makes the subtraction wrap modulo 256, as PNG filtering expects.
      raw.push_back(static_cast<std::uint8_t>(line[k] - predictor));
    }
    prev = line;
  }
}

std::vector<std::uint8_t> make_png(const PngSpec& s, int w, int h) {
  std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> ihdr;
  put32(ihdr, static_cast<std::uint32_t>(w));
  put32(ihdr, static_cast<std::uint32_t>(h));
  // After width and height: depth, colour type, compression 0, filter method 0, then the interlace
  // flag.
  ihdr.insert(ihdr.end(), {static_cast<std::uint8_t>(s.depth), static_cast<std::uint8_t>(s.colour_type), 0, 0,
                           static_cast<std::uint8_t>(s.interlaced ? 1 : 0)});
  chunk(out, "IHDR", ihdr);
  if (s.colour_type == 3) {
    std::vector<std::uint8_t> plte;
    // One RGB entry per possible index, derived from the index so expected_pixel can rebuild it.
    for (int i = 0; i < (1 << s.depth); ++i)
      plte.insert(plte.end(), {static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 13)});
    chunk(out, "PLTE", plte);
  }
  if (s.trns) {
    std::vector<std::uint8_t> t;
    if (s.colour_type == 3) {
      // Only the first half of the palette plus one gets an alpha; later entries have none listed
      // and stay opaque, which expected_pixel mirrors.
      for (int i = 0; i < (1 << s.depth) / 2 + 1; ++i) t.push_back(static_cast<std::uint8_t>(i * 40));
    } else {
      // The colour of pixel (1, 0) is the transparent one.
      for (int c = 0; c < channels_of(s.colour_type); ++c) {
        // The grey or RGB tRNS colour is written as two bytes per channel even for depths below
        // 16.
        const std::uint32_t v = sample(1, 0, c, s.depth);
        t.push_back(static_cast<std::uint8_t>(v >> 8));
        t.push_back(static_cast<std::uint8_t>(v));
      }
    }
    chunk(out, "tRNS", t);
  }
  std::vector<std::uint8_t> raw;
  int filter = 0;
  if (!s.interlaced) {
    std::vector<std::pair<int, int>> order;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) order.emplace_back(x, y);
    scan_lines(raw, s, order, w, h, filter);
  } else {
    // Adam7 pass origins and strides.
    const int start_x[7] = {0, 4, 0, 2, 0, 1, 0}, start_y[7] = {0, 0, 4, 0, 2, 0, 1};
    const int step_x[7] = {8, 8, 4, 4, 2, 2, 1}, step_y[7] = {8, 8, 8, 4, 4, 2, 2};
    for (int p = 0; p < 7; ++p) {
      std::vector<std::pair<int, int>> order;
      int cols = 0, rows = 0;
      for (int y = start_y[p]; y < h; y += step_y[p]) ++rows;
      for (int x = start_x[p]; x < w; x += step_x[p]) ++cols;
      // A pass with no columns or no rows has no scan lines and adds nothing to the data.
      if (!cols || !rows) continue;
      for (int y = start_y[p]; y < h; y += step_y[p])
        for (int x = start_x[p]; x < w; x += step_x[p]) order.emplace_back(x, y);
      scan_lines(raw, s, order, cols, rows, filter);
    }
  }
  // zlib: stored blocks.
  std::vector<std::uint8_t> z{0x78, 0x01};
  // Stored deflate blocks hold at most 65535 bytes each; the do-while emits at least one block,
  // even for empty data.
  std::size_t pos = 0;
  do {
    const std::size_t n = std::min<std::size_t>(raw.size() - pos, 65535);
    // The first header byte sets the final-block bit on the last block only; the block type is 0,
    // stored.
    z.push_back(pos + n == raw.size() ? 1 : 0);
    // LEN then its complement NLEN, each little-endian as deflate requires.
    z.insert(z.end(), {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(~n),
                       static_cast<std::uint8_t>(~n >> 8)});
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos), raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
    pos += n;
  } while (pos < raw.size());
  // Adler-32 of the uncompressed filtered data closes the zlib stream, written big-endian.
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t c : raw) a = (a + c) % 65521, b = (b + a) % 65521;
  put32(z, (b << 16) | a);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", {});
  return out;
}

// The pixel (0xTTRRGGBB) that the samples at (x, y) mean.
std::uint32_t expected_pixel(const PngSpec& s, int x, int y) {
  auto eight = [&](std::uint32_t v) -> std::uint32_t {
    if (s.depth == 16) return v >> 8;
    if (s.depth == 8) return v;
    // Scales low depths onto 0..255; e.g. depth 2 value 2 gives 2 * 255 / 3 = 170.
    return v * 255 / ((1u << s.depth) - 1);
  };
  std::uint32_t r, g, b, alpha = 255;
  const int ch = channels_of(s.colour_type);
  std::array<std::uint32_t, 4> raw{};
  for (int c = 0; c < ch; ++c) raw[static_cast<std::size_t>(c)] = sample(x, y, c, s.depth);
  if (s.colour_type == 3) {
    const std::uint32_t i = raw[0];
    r = i * 7 & 0xFF, g = (255 - i) & 0xFF, b = i * 13 & 0xFF;
    if (s.trns && static_cast<int>(i) < (1 << s.depth) / 2 + 1) alpha = i * 40 & 0xFF;
  } else if (s.colour_type == 0 || s.colour_type == 4) {
    r = g = b = eight(raw[0]);
    if (s.colour_type == 4) alpha = eight(raw[1]);
  } else {
    r = eight(raw[0]), g = eight(raw[1]), b = eight(raw[2]);
    if (s.colour_type == 6) alpha = eight(raw[3]);
  }
  if (s.trns && s.colour_type != 3) {
    bool same = true;
    // Any pixel whose samples all equal those of pixel (1, 0) becomes fully transparent, not only
    // that pixel.
    for (int c = 0; c < ch; ++c) same = same && raw[static_cast<std::size_t>(c)] == sample(1, 0, c, s.depth);
    if (same) alpha = 0;
  }
  // The top byte holds 255 minus alpha, so opaque pixels have 0 there and fully transparent ones
  // 0xFF.
  return ((255 - alpha) << 24) | (r << 16) | (g << 8) | b;
}

// 26 specs per interlace setting, 52 in all: grey at every depth, palette up to 8 bits, and RGB,
// grey + alpha and RGBA only at 8 and 16 bits, with tRNS only where it exists for the colour type.
std::vector<PngSpec> all_specs() {
  std::vector<PngSpec> specs;
  for (bool interlaced : {false, true}) {
    for (int d : {1, 2, 4, 8, 16}) {
      specs.push_back({0, d, interlaced, false});
      specs.push_back({0, d, interlaced, true});
      if (d <= 8) {
        specs.push_back({3, d, interlaced, false});
        specs.push_back({3, d, interlaced, true});
      }
    }
    for (int d : {8, 16}) {
      specs.push_back({2, d, interlaced, false});
      specs.push_back({2, d, interlaced, true});
      specs.push_back({4, d, interlaced, false});
      specs.push_back({6, d, interlaced, false});
    }
  }
  return specs;
}

std::string describe(const PngSpec& s) {
  return "colour type " + std::to_string(s.colour_type) + ", " + std::to_string(s.depth) + " bits" +
         (s.interlaced ? ", interlaced" : "") + (s.trns ? ", tRNS" : "");
}

TEST(PngDecode, EveryFormatGivesThePixelsItsSamplesMean) {
  const int w = 13, h = 11;  // odd sizes: partial bytes and Adam7 passes
  for (const PngSpec& s : all_specs()) {
    const std::vector<std::uint8_t> png = make_png(s, w, h);
    DecodedImage image;
    std::string error;
    ASSERT_TRUE(decode_png(png.data(), png.size(), image, &error)) << describe(s) << ": " << error;
    ASSERT_EQ(image.width, w);
    ASSERT_EQ(image.height, h);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::uint32_t want = expected_pixel(s, x, y), got = image.pixels[static_cast<std::size_t>(y * w + x)];
        // At most three failures are reported per format, though every mismatch is counted.
        if (want != got && wrong++ < 3)
          ADD_FAILURE() << describe(s) << " at " << x << "," << y << ": " << std::hex << got << " instead of " << want;
      }
  }
}

TEST(PngDecode, DamagedAndOversizedImagesAreRefused) {
  // A valid two-pixel image that the cases below damage one way each.
  const std::vector<std::uint8_t> good = encode_png({0x00112233u, 0x00445566u}, 2, 1);
  DecodedImage image;
  ASSERT_TRUE(decode_png(good.data(), good.size(), image));
  auto refused = [&](std::vector<std::uint8_t> bytes, const char* why) {
    DecodedImage out;
    std::string error;
    EXPECT_FALSE(decode_png(bytes.data(), bytes.size(), out, &error)) << why;
    // A refusal must also leave no pixels and give a reason.
    EXPECT_TRUE(out.pixels.empty()) << why;
    EXPECT_FALSE(error.empty()) << why;
  };
  refused({}, "empty");
  // IEND with its empty body is 12 bytes: length, type and CRC.
  refused(std::vector<std::uint8_t>(good.begin(), good.end() - 12), "no end chunk");
  auto flipped = good;
  flipped[flipped.size() - 20] ^= 0x40;  // inside the image data
  refused(flipped, "checksum");
  // 30000 x 30000 would need 3.6 GB: refused before anything is allocated.
  auto huge = good;
  // Width and height sit at offsets 16 and 20, after the 8-byte signature and the IHDR length and
  // type.
  huge[16] = 0, huge[17] = 0, huge[18] = 0x75, huge[19] = 0x30;
  huge[20] = 0, huge[21] = 0, huge[22] = 0x75, huge[23] = 0x30;
  // Recomputes the IHDR CRC over its type and 13-byte body, so only the size is wrong and not the
  // checksum.
  const std::uint32_t crc = png_crc32(&huge[12], 17);
  huge[29] = static_cast<std::uint8_t>(crc >> 24), huge[30] = static_cast<std::uint8_t>(crc >> 16);
  huge[31] = static_cast<std::uint8_t>(crc >> 8), huge[32] = static_cast<std::uint8_t>(crc);
  refused(huge, "huge");
}

#if !defined(_WIN32)
// The Windows decoder built here too: both give the same pixels, for the
// formats above and for every image of the fuzzing corpus.
TEST(PngDecode, LibpngAndStbAgree) {
  std::vector<std::vector<std::uint8_t>> images;
  // A different size from the first test, so other partial bytes and pass shapes are compared.
  for (const PngSpec& s : all_specs()) images.push_back(make_png(s, 9, 17));
  const std::filesystem::path corpus = std::filesystem::path(MV_SOURCE_DIR) / "tests" / "fuzz" / "corpus" / "png";
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::ifstream f(entry.path(), std::ios::binary);
    images.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  // The corpus must have added at least one file.
  ASSERT_GT(images.size(), all_specs().size());
  int decoded = 0;
  for (const auto& png : images) {
    DecodedImage a, b;
    const bool ok_a = decode_png_libpng(png.data(), png.size(), a, nullptr);
    const bool ok_b = decode_png_stb(png.data(), png.size(), b, nullptr);
    // The two decoders must agree on whether an image is accepted; pixels are compared only when
    // both accept it.
    EXPECT_EQ(ok_a, ok_b);
    if (ok_a && ok_b) {
      ++decoded;
      EXPECT_EQ(a.width, b.width);
      EXPECT_EQ(a.height, b.height);
      EXPECT_EQ(a.pixels, b.pixels);
    }
  }
  // Decoding more images than were generated proves that at least one corpus image went through
  // both decoders.
  EXPECT_GT(decoded, static_cast<int>(all_specs().size()));
}
#endif

}  // namespace
}  // namespace mv::test
