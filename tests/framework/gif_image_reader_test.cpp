#include "framework/gif_image_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace gif_image_reader_test {

namespace {

namespace fs = std::filesystem;

// The images were written by tests/fixtures/gif/make_gif_fixtures.py.
std::string Fixture(const std::string& name) { return (fs::path(FLUMO_FIXTURES) / "gif" / name).string(); }

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string WriteTemp(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const fs::path path = fs::temp_directory_path() / ("flumo_gif_test_" + name);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

struct Decoded {
  int width = 0;
  int height = 0;
  Matrix raster;
};

// Reads the screen size, decodes into a raster of that size, as the grid reader does.
Decoded DecodeFile(const std::string& path) {
  Decoded d;
  GifImageReader reader(path);
  reader.ReadScreenSize(d.width, d.height);
  d.raster = Matrix(1, d.height, d.width);
  reader.Decode(d.raster);
  return d;
}

std::string DecodeError(const std::string& path) {
  try {
    DecodeFile(path);
  } catch (const std::string& text) {
    return text;
  }
  return "no error";
}

// Same generator as the fixture script: x = (x * 1103515245 + 12345) mod 2^31, draw = x >> 16.
std::vector<int> RandomPixels(std::uint64_t seed, int count, int colours) {
  std::vector<int> pixels;
  for (int k = 0; k < count; ++k) {
    seed = (seed * 1103515245u + 12345u) % (1u << 31);
    pixels.push_back(static_cast<int>((seed >> 16) % static_cast<std::uint64_t>(colours)));
  }
  return pixels;
}

// Row-major pixels of a width-wide image as a function of (row, column), both from 1.
std::function<int(int, int)> FromList(std::vector<int> pixels, int width) {
  return [pixels = std::move(pixels), width](int r, int c) { return pixels[(r - 1) * width + (c - 1)]; };
}

// The screen indices the fixture script wrote for name ("<name>.expected": "W H", then the rows).
std::function<int(int, int)> FromExpected(const std::string& name) {
  std::ifstream in(Fixture(name + ".expected"));
  int width = 0;
  int height = 0;
  in >> width >> height;
  std::vector<int> pixels(static_cast<std::size_t>(width) * height, -1);
  for (int& p : pixels) in >> p;
  return FromList(std::move(pixels), width);
}

struct DecodeCase {
  std::string file;
  int width;
  int height;
  std::function<int(int, int)> index;  // expected palette index of (row, column)
};

TEST(GifImageReaderDecode, DecodesEveryPixelOfTheTestImages) {
  // The classic 10 x 10 four-colour sample image of the format.
  const std::vector<std::string> sample_rows = {"1111122222", "1111122222", "1111122222", "1110000222", "1110000222",
                                                "2220000111", "2220000111", "2222211111", "2222211111", "2222211111"};
  auto sample = [sample_rows](int r, int c) { return sample_rows[r - 1][c - 1] - '0'; };

  const std::vector<DecodeCase> cases = {
      {"sample_4colour_89a.gif", 10, 10, sample},
      // Codes widen to 12 bits and the table fills up three times, each followed by a clear code.
      {"random256_87a.gif", 100, 80, FromList(RandomPixels(1, 100 * 80, 256), 100)},
      // All four extension types, a local colour table and 7-byte sub-blocks; an interlaced image whose
      // rows come back in picture order.
      {"pattern16_89a_extensions.gif", 37, 23, [](int r, int c) { return (r + 2 * c) % 16; }},
      {"pattern16_89a_extensions.gif", 37, 23, FromExpected("pattern16_89a_extensions.gif")},
      // The encoder keeps a full table for 300 codes before each clear code.
      {"deferred_clear_89a.gif", 120, 100, FromList(RandomPixels(7, 120 * 100, 256), 120)},
      // Minimum code size 2: clear code 4, end code 5.
      {"two_colour_87a.gif", 16, 8, FromList(RandomPixels(3, 16 * 8, 2), 16)},
      // A second image (10 x 2 of colour 3 at (3, 2)) is not read: the first one is the picture.
      {"two_images_89a.gif", 16, 6, FromList(RandomPixels(5, 16 * 6, 4), 16)},
      {"two_images_89a.gif", 16, 6, FromExpected("two_images_89a.gif")},
      // A 5 x 3 image at left 4, top 3 of a 12 x 9 screen whose background index is 2.
      {"offset_image_89a.gif", 12, 9, FromExpected("offset_image_89a.gif")},
      // An interlaced 7 x 10 image at left 2, top 1 of a 10 x 12 screen, followed by a second image.
      {"interlaced_offset_89a.gif", 10, 12, FromExpected("interlaced_offset_89a.gif")},
      // An end code mid-block: the stray byte after it is skipped, the next sub-block goes on.
      {"end_code_mid_block_89a.gif", 4, 1, FromList({1, 2, 0, 0}, 4)},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.file);
    const Decoded d = DecodeFile(Fixture(tc.file));
    ASSERT_EQ(d.width, tc.width);
    ASSERT_EQ(d.height, tc.height);
    int mismatches = 0;
    for (int r = 1; r <= tc.height; ++r) {
      for (int c = 1; c <= tc.width; ++c) {
        const int index = tc.index(r, c);
        const double expected = index == 255 ? -9999.0 : index;
        if (d.raster[r][c] != expected && ++mismatches <= 5) {
          ADD_FAILURE() << "row " << r << ", column " << c << ": " << d.raster[r][c] << " instead of " << expected;
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}

TEST(GifImageReaderDecode, PaletteIndex255IsNoData) {
  const std::vector<int> pixels = RandomPixels(1, 100 * 80, 256);
  const Decoded d = DecodeFile(Fixture("random256_87a.gif"));
  int no_data = 0;
  for (int k = 0; k < 100 * 80; ++k) {
    if (pixels[k] == 255) {
      EXPECT_EQ(d.raster[k / 100 + 1][k % 100 + 1], -9999.0);
      ++no_data;
    }
  }
  EXPECT_GT(no_data, 0);
}

struct ErrorCase {
  std::string name;
  std::function<void(std::vector<std::uint8_t>&)> edit;  // applied to the bytes of the 10 x 10 sample
  std::string text;
};

// Offsets in the sample: screen size 6..9, graphic control extension 25..32 (length byte 27,
// terminator 32), image descriptor 33..42 (width 38, height 40), minimum code size 43, trailer 68.
TEST(GifImageReaderDecode, FormatErrorsThrowTheirText) {
  auto set = [](std::size_t at, std::uint8_t value) {
    return [at, value](std::vector<std::uint8_t>& b) { b.at(at) = value; };
  };
  auto cut = [](std::size_t size) { return [size](std::vector<std::uint8_t>& b) { b.resize(size); }; };
  const std::string eof = "unexpected end of file after ";
  auto edits = [](std::vector<std::function<void(std::vector<std::uint8_t>&)>> list) {
    return [list](std::vector<std::uint8_t>& b) {
      for (const auto& edit : list) edit(b);
    };
  };
  const std::vector<ErrorCase> cases = {
      // The first image is the picture: what follows it is not read.
      {"zero_block", set(68, 0x00), "no error"},
      {"other_block", set(68, 0xAB), "no error"},
      {"bad_signature", set(4, '8'), "no GIF87a or GIF89a signature"},
      {"no_signature", set(0, 'g'), "no GIF87a or GIF89a signature"},
      // A header claiming a 65535 x 4096 screen and nothing after it fails before any raster exists.
      {"huge_screen_header_only", edits({set(6, 0xFF), set(7, 0xFF), set(8, 0x00), set(9, 0x10), cut(13)}),
       eof + "13 bytes"},
      {"no_image", set(33, 0x3B), "no image before the trailer"},
      // A 4000 x 4000 screen around the 10 x 10 image: found by fuzzing, it allocated 128 MB.
      {"screen_far_beyond_its_image", edits({set(6, 0xA0), set(7, 0x0F), set(8, 0xA0), set(9, 0x0F)}),
       "logical screen of 4000 x 4000 pixels far larger than its image of 10 x 10 pixels"},
      // 22 bytes of codes of at least 3 bits cannot hold 4000 x 4000 pixels.
      {"image_larger_than_its_data",
       edits({set(6, 0xA0), set(7, 0x0F), set(8, 0xA0), set(9, 0x0F), set(38, 0xA0), set(39, 0x0F), set(40, 0xA0),
              set(41, 0x0F)}),
       "image data of 22 bytes cannot hold the 4000 x 4000 pixels of the image"},
      {"unknown_label", set(26, 0x77), "invalid extension type ID \"0x77\" found"},
      {"open_graphic_control", set(32, 0x2C),
       "Graphics COntrol extension found, but block end not found as 0x00 after 4 bytes"},
      {"cut_in_header", cut(10), eof + "10 bytes"},
      {"cut_in_colour_table", cut(20), eof + "20 bytes"},
      {"cut_in_extension", cut(30), eof + "30 bytes"},
      {"cut_in_descriptor", cut(40), eof + "40 bytes"},
      {"cut_in_data", cut(50), eof + "50 bytes"},
      {"no_trailer", cut(68), "no error"},
      {"empty_screen", set(6, 0), "empty logical screen of 0 x 10 pixels"},
      {"empty_image", set(40, 0), "empty image of 10 x 0 pixels"},
      {"image_wider_than_screen", set(38, 11),
       "image of 11 x 10 pixels larger than the logical screen of 10 x 10 pixels"},
      {"code_size_1", set(43, 1), "invalid LZW minimum code size 1"},
      {"code_size_12", set(43, 12), "invalid LZW minimum code size 12"},
  };
  const std::vector<std::uint8_t> sample = ReadBytes(Fixture("sample_4colour_89a.gif"));
  ASSERT_EQ(sample.size(), 69u);
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    std::vector<std::uint8_t> bytes = sample;
    tc.edit(bytes);
    EXPECT_EQ(DecodeError(WriteTemp(tc.name + ".gif", bytes)), tc.text);
  }
  EXPECT_EQ(DecodeError(Fixture("code_beyond_table.gif")), "LZW code 7 beyond the code table of 6 entries");
  EXPECT_EQ(DecodeError(Fixture("first_code_not_root.gif")), "LZW code 6 without a preceding root code");
  EXPECT_EQ(DecodeError(Fixture("no_such_file.gif")), "cannot open file");
}

// Untrusted input: every single-byte corruption of small images either decodes or throws a text
// (the sanitizer build catches any overrun on the way).
TEST(GifImageReaderDecode, CorruptBytesNeverCrash) {
  for (const std::string file : {"sample_4colour_89a.gif", "two_colour_87a.gif", "end_code_mid_block_89a.gif"}) {
    const std::vector<std::uint8_t> original = ReadBytes(Fixture(file));
    for (std::size_t at = 0; at < original.size(); ++at) {
      for (const int value : {0x00, 0xFF, (original[at] + 1) & 0xFF}) {
        std::vector<std::uint8_t> bytes = original;
        bytes[at] = static_cast<std::uint8_t>(value);
        const std::string path = WriteTemp("corrupt.gif", bytes);
        EXPECT_NO_THROW(DecodeError(path)) << file << " byte " << at << " = " << value;
      }
    }
  }
}

TEST(GifImageReaderDecode, RasterSmallerThanTheScreenIsRefused) {
  GifImageReader reader(Fixture("sample_4colour_89a.gif"));
  Matrix raster(1, 9, 10);
  try {
    reader.Decode(raster);
    FAIL() << "no error";
  } catch (const std::string& text) {
    EXPECT_EQ(text, "raster smaller than the logical screen of 10 x 10 pixels");
  }
}

// A 4 x 3 image with its lower-left corner at (100, 200) and 10-unit pixels; row 1 is the north row.
// Pixel centres: x = 105, 115, 125, 135; y = 225 (row 1), 215 (row 2), 205 (row 3).
Matrix TestImage() {
  Matrix raster(1, 3, 4);
  const double values[3][4] = {{10, 20, 30, 40}, {50, 60, 70, 80}, {90, 100, 110, 120}};
  for (int r = 1; r <= 3; ++r) {
    for (int c = 1; c <= 4; ++c) raster[r][c] = values[r - 1][c - 1];
  }
  return raster;
}

// The resampled value at one point (x, y), through a 1 x 1 target grid with its cell there.
double ResampleAt(const Matrix& raster, double x, double y) {
  Matrix target(1, 1, 1);
  GifImageReader::ResampleToGrid(raster, 4, 3, 100, 200, 10, x, y, 5, target, 1, 1, nullptr);
  return target[1][1];
}

TEST(GifImageReaderResample, BilinearOverAGrid) {
  const Matrix raster = TestImage();
  // Model grid: 3 x 3 cells of 5 units from (105, 205); row 3 is the south row at y = 205.
  Matrix target(1, 3, 3);
  GifImageReader::ResampleToGrid(raster, 4, 3, 100, 200, 10, 105, 205, 5, target, 3, 3, nullptr);
  const double expected[3][3] = {{50, 55, 60}, {70, 75, 80}, {90, 95, 100}};
  for (int r = 1; r <= 3; ++r) {
    for (int c = 1; c <= 3; ++c) EXPECT_NEAR(target[r][c], expected[r - 1][c - 1], 1e-12) << r << "," << c;
  }
}

TEST(GifImageReaderResample, PointsInsideAndOutsideTheImage) {
  const Matrix raster = TestImage();
  struct Point {
    double x, y, value;
  };
  const std::vector<Point> points = {
      {105, 205, 90},  // a pixel centre
      // dx = 0.7, dy = 0.6 between rows 2 and 1, columns 1 and 2
      {112, 221, 0.3 * 0.4 * 50 + 0.7 * 0.4 * 60 + 0.3 * 0.6 * 10 + 0.7 * 0.6 * 20},
      {90, 190, 90},   // south-west of the image: the corner pixel continues
      {150, 215, 80},  // east: the edge column continues
      {135, 240, 40},  // north: the edge row continues
      {60, 260, 10},   // far north-west
  };
  for (const auto& p : points) EXPECT_NEAR(ResampleAt(raster, p.x, p.y), p.value, 1e-12) << p.x << "," << p.y;
}

TEST(GifImageReaderResample, NoDataPixelSpoilsItsFourNeighbourhoods) {
  Matrix raster = TestImage();
  raster[2][3] = -9999;
  EXPECT_EQ(ResampleAt(raster, 125, 215), -9999);  // on the no-data pixel's centre
  EXPECT_EQ(ResampleAt(raster, 115, 215), -9999);  // weight 0 on it, but among the four pixels
  EXPECT_EQ(ResampleAt(raster, 120, 220), -9999);  // row 2 as the lower of the two rows
  EXPECT_EQ(ResampleAt(raster, 120, 210), -9999);  // row 2 as the upper of the two rows
  EXPECT_NEAR(ResampleAt(raster, 110, 210), 75, 1e-12);
  EXPECT_NEAR(ResampleAt(raster, 135, 205), 120, 1e-12);
}

TEST(GifImageReaderResample, MaskNoDataIsCopied) {
  const Matrix raster = TestImage();
  Matrix mask(1, 3, 3);
  mask.Fill(1);
  mask[1][1] = -9999;
  mask[2][2] = -10000;
  Matrix target(1, 3, 3);
  GifImageReader::ResampleToGrid(raster, 4, 3, 100, 200, 10, 105, 205, 5, target, 3, 3, &mask);
  EXPECT_EQ(target[1][1], -9999);
  EXPECT_EQ(target[2][2], -10000);
  EXPECT_NEAR(target[1][2], 55, 1e-12);
  EXPECT_NEAR(target[3][3], 100, 1e-12);
}

TEST(GifImageReaderResample, MissingImageGeometryThrows) {
  const Matrix raster = TestImage();
  Matrix target(1, 1, 1);
  try {
    GifImageReader::ResampleToGrid(raster, 4, 3, 0, 0, 0, 105, 205, 5, target, 1, 1, nullptr);
    FAIL() << "no error";
  } catch (const std::string& text) {
    EXPECT_EQ(text, "no image geometry (pixel size 0)");
  }
}

TEST(GifImageReaderMap, TwoExponentialBranches) {
  const double f1 = 2, x1 = 0.01, f2 = 3, x2 = 0.02;
  struct Case {
    double in, out;
  };
  const std::vector<Case> cases = {
      {0, 0},
      {1, f1 * std::exp(x1 * 1)},
      {100, f1 * std::exp(x1 * 100)},  // at the threshold
      {100.5, f2 * std::exp(x2 * 100.5)},
      {250, f2 * std::exp(x2 * 250)},
      {250.5, -9999},
      {-9999, -9999},
      {-10000, -10000},
  };
  Matrix target(1, 2, static_cast<long>(cases.size()));
  for (std::size_t k = 0; k < cases.size(); ++k) target[1][k + 1] = cases[k].in;
  target[2][1] = 7;  // row 2 is beyond nrows = 1 and keeps its value
  GifImageReader::MapPixelValues(target, static_cast<int>(cases.size()), 1, f1, x1, f2, x2, 100);
  for (std::size_t k = 0; k < cases.size(); ++k) EXPECT_DOUBLE_EQ(target[1][k + 1], cases[k].out) << cases[k].in;
  EXPECT_EQ(target[2][1], 7);
}

}  // namespace

}  // namespace gif_image_reader_test
