#include "framework/gif_image_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

namespace {

constexpr std::uint8_t kTrailer = 0x3B;
constexpr std::uint8_t kExtensionIntroducer = 0x21;
constexpr std::uint8_t kImageSeparator = 0x2C;
constexpr std::uint8_t kPlainTextLabel = 0x01;
constexpr std::uint8_t kGraphicControlLabel = 0xF9;
constexpr std::uint8_t kCommentLabel = 0xFE;
constexpr std::uint8_t kApplicationLabel = 0xFF;
constexpr std::uint8_t kColourTableFlag = 0x80;
constexpr std::uint8_t kInterlaceFlag = 0x40;
constexpr std::uint8_t kNoDataIndex = 255;

// Codes are at most 12 bits wide, so the table never holds more entries.
constexpr int kMaxCodes = 4096;
constexpr int kMaxCodeWidth = 12;
constexpr double kNoData = -9999.0;
// Background pixels a screen may hold beyond four times its image (8 MB of raster).
constexpr double kMaxBackgroundPixels = 1048576;

int Unsigned16(const std::uint8_t* bytes) { return bytes[0] | (bytes[1] << 8); }

// Size in bytes of the colour table announced by a screen or image flags byte.
std::size_t ColourTableBytes(std::uint8_t flags) { return 3u * (std::size_t{1} << ((flags & 0x07) + 1)); }

std::string InvalidBlockText(std::uint8_t id) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(id));
  return std::string("invalid extension type ID \"0x") + hex + "\" found";
}

std::string SizeText(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

std::string NumberText(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

// Throws when a matrix cannot hold rows 1..rows and columns 1..columns.
void CheckMatrix(const Matrix& m, int columns, int rows, const char* what) {
  if (columns < 1 || rows < 1) return;
  if (m.Empty() || m.FirstRow() > 1 || m.LastRow() < rows || m.LastColumn() < columns) {
    throw std::string(what) + " grid smaller than " + std::to_string(columns) + " columns and " + std::to_string(rows) +
        " rows";
  }
}

}  // namespace

GifImageReader::GifImageReader(const std::string& file_name) : file_name_(file_name) {}

GifImageReader::~GifImageReader() = default;

void GifImageReader::ReadScreenSize(int& width, int& height) {
  LoadFile();
  // The caller allocates the raster of the screen size next: the signature, the first image and
  // the presence of its data are checked before, so that a header of a few bytes cannot make it
  // allocate gigabytes.
  ReadHeader();
  SkipToFirstImage();
  ReadImageDescriptor();
  CheckImageData();
  width = screen_width_;
  height = screen_height_;
}

void GifImageReader::LoadFile() {
  std::ifstream in(file_name_, std::ios::binary);
  if (!in) throw std::string("cannot open file");
  file_bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  position_ = 0;
}

void GifImageReader::SkipToFirstImage() {
  if (screen_flags_ & kColourTableFlag) SkipBytes(ColourTableBytes(screen_flags_));
  for (std::uint8_t block = NextByte(); block != kImageSeparator; block = NextByte()) {
    if (block == kTrailer) throw std::string("no image before the trailer");
    if (block != kExtensionIntroducer) throw InvalidBlockText(block);
    const std::uint8_t label = NextByte();
    if (label == kPlainTextLabel || label == kCommentLabel || label == kApplicationLabel) {
      SkipSubBlocks();
    } else if (label == kGraphicControlLabel) {
      const std::uint8_t length = NextByte();
      SkipBytes(length);
      if (NextByte() != 0) {
        throw "Graphics COntrol extension found, but block end not found as 0x00 after " + std::to_string(length) +
            " bytes";
      }
    } else {
      throw InvalidBlockText(label);
    }
  }
}

void GifImageReader::ReadImageDescriptor() {
  std::array<std::uint8_t, 9> descriptor{};
  ReadBytes(descriptor.data(), descriptor.size());
  image_left_ = Unsigned16(&descriptor[0]);
  image_top_ = Unsigned16(&descriptor[2]);
  image_width_ = Unsigned16(&descriptor[4]);
  image_height_ = Unsigned16(&descriptor[6]);
  image_flags_ = descriptor[8];
  if (image_width_ == 0 || image_height_ == 0) {
    throw "empty image of " + SizeText(image_width_, image_height_) + " pixels";
  }
  if (image_width_ > screen_width_ || image_height_ > screen_height_) {
    throw "image of " + SizeText(image_width_, image_height_) + " pixels larger than the logical screen of " +
        SizeText(screen_width_, screen_height_) + " pixels";
  }
  if (image_flags_ & kColourTableFlag) SkipBytes(ColourTableBytes(image_flags_));
}

void GifImageReader::CheckImageData() {
  const std::size_t data_start = position_;
  const int min_code_size = NextByte();
  if (min_code_size < 2 || min_code_size > 8) {
    throw "invalid LZW minimum code size " + std::to_string(min_code_size);
  }
  std::size_t data_bytes = 0;
  for (std::uint8_t length = NextByte(); length != 0; length = NextByte()) {
    SkipBytes(length);
    data_bytes += length;
  }
  // Every code takes at least min_code_size + 1 bits, and the i-th code of the data stands for at
  // most min(i, kMaxCodes) pixels (each table entry is one pixel longer than an earlier string).
  const double codes = std::floor(static_cast<double>(data_bytes) * 8 / (min_code_size + 1));
  const double growing = std::min(codes, static_cast<double>(kMaxCodes));
  const double most_pixels = growing * (growing + 1) / 2 + (codes - growing) * kMaxCodes;
  const double image_pixels = static_cast<double>(image_width_) * image_height_;
  if (image_pixels > most_pixels) {
    throw "image data of " + std::to_string(data_bytes) + " bytes cannot hold the " +
        SizeText(image_width_, image_height_) + " pixels of the image";
  }
  // The screen outside the image is background only: a screen far beyond its image would make the
  // caller allocate a raster of gigabytes for a file of a few bytes.
  if (static_cast<double>(screen_width_) * screen_height_ > 4 * image_pixels + kMaxBackgroundPixels) {
    throw "logical screen of " + SizeText(screen_width_, screen_height_) + " pixels far larger than its image of " +
        SizeText(image_width_, image_height_) + " pixels";
  }
  position_ = data_start;
}

void GifImageReader::Decode(Matrix& raster) {
  if (file_bytes_.empty()) {
    LoadFile();
    ReadHeader();
    SkipToFirstImage();
    ReadImageDescriptor();
  }
  if (raster.Empty() || raster.FirstRow() > 1 || raster.LastRow() < screen_height_ ||
      raster.LastColumn() < screen_width_) {
    throw "raster smaller than the logical screen of " + SizeText(screen_width_, screen_height_) + " pixels";
  }
  // The screen outside the image shows the background colour.
  const double background = background_index_ == kNoDataIndex ? kNoData : static_cast<double>(background_index_);
  for (int r = 1; r <= screen_height_; ++r) std::fill(raster[r] + 1, raster[r] + screen_width_ + 1, background);
  raster_ = &raster;
  // Only the first image is taken; the blocks after it are not read.
  DecodeImage();
  raster_ = nullptr;
  file_bytes_.clear();
  file_bytes_.shrink_to_fit();
}

void GifImageReader::ReadHeader() {
  ReadBytes(signature_.data(), signature_.size());
  static constexpr std::array<std::uint8_t, 6> kGif87a = {'G', 'I', 'F', '8', '7', 'a'};
  static constexpr std::array<std::uint8_t, 6> kGif89a = {'G', 'I', 'F', '8', '9', 'a'};
  if (signature_ != kGif87a && signature_ != kGif89a) throw std::string("no GIF87a or GIF89a signature");
  std::array<std::uint8_t, 7> screen{};
  ReadBytes(screen.data(), screen.size());
  screen_width_ = Unsigned16(&screen[0]);
  screen_height_ = Unsigned16(&screen[2]);
  screen_flags_ = screen[4];
  background_index_ = screen[5];
  aspect_ratio_ = screen[6];
  if (screen_width_ == 0 || screen_height_ == 0) {
    throw "empty logical screen of " + SizeText(screen_width_, screen_height_) + " pixels";
  }
}

void GifImageReader::DecodeImage() {
  // Image rows in file order: one pass for a plain image, four for an interlaced one (every 8th
  // row from row 0, every 8th from 4, every 4th from 2, every 2nd from 1).
  image_rows_.clear();
  if (image_flags_ & kInterlaceFlag) {
    for (const auto& [first, step] : {std::pair{0, 8}, std::pair{4, 8}, std::pair{2, 4}, std::pair{1, 2}}) {
      for (int row = first; row < image_height_; row += step) image_rows_.push_back(row);
    }
  } else {
    for (int row = 0; row < image_height_; ++row) image_rows_.push_back(row);
  }
  output_row_ = 0;
  output_column_ = 0;
  DecodeImageData();
}

void GifImageReader::DecodeImageData() {
  const int min_code_size = NextByte();
  if (min_code_size < 2 || min_code_size > 8) {
    throw "invalid LZW minimum code size " + std::to_string(min_code_size);
  }
  clear_code_ = 1 << min_code_size;
  end_code_ = clear_code_ + 1;
  initial_code_width_ = min_code_size + 1;
  InitCodeTable(clear_code_ + 2);
  previous_code_ = -1;
  bit_buffer_ = 0;
  bit_count_ = 0;

  for (std::uint8_t length = NextByte(); length != 0; length = NextByte()) {
    ReadBytes(sub_block_.data(), length);
    for (std::size_t k = 0; k < length; ++k) {
      bit_buffer_ |= static_cast<std::uint64_t>(sub_block_[k]) << bit_count_;
      bit_count_ += 8;
      while (bit_count_ >= code_width_) {
        current_code_ = static_cast<int>(bit_buffer_ & code_mask_);
        bit_buffer_ >>= code_width_;
        bit_count_ -= code_width_;
        DecodeCode(current_code_);
        if (current_code_ == end_code_) break;
      }
      // The end code empties the bit buffer and skips the rest of its sub-block.
      if (current_code_ == end_code_) {
        bit_buffer_ = 0;
        bit_count_ = 0;
        break;
      }
    }
    current_code_ = -1;
  }
}

void GifImageReader::DecodeCode(int code) {
  if (code == clear_code_) {
    InitCodeTable(clear_code_ + 2);
    return;
  }
  if (first_code_ && code < clear_code_) {
    OutputCode(code);
    first_code_ = false;
    previous_code_ = code;
    return;
  }
  if (code == end_code_) return;
  if (first_code_) throw "LZW code " + std::to_string(code) + " without a preceding root code";

  const int table_size = static_cast<int>(code_table_.size());
  if (code < table_size) {
    OutputCode(code);
    AddCode(previous_code_, FirstCharacter(code));
  } else if (code == table_size) {
    // The code stands for the previous string followed by its own first character.
    AddCode(previous_code_, FirstCharacter(previous_code_));
    OutputCode(code);
  } else {
    throw "LZW code " + std::to_string(code) + " beyond the code table of " + std::to_string(table_size) + " entries";
  }
  previous_code_ = code;
}

void GifImageReader::InitCodeTable(int root_count) {
  code_table_.clear();
  code_table_.reserve(kMaxCodes);
  for (int code = 0; code < root_count; ++code) {
    code_table_.push_back({-1, static_cast<std::uint8_t>(code & 0xFF)});
  }
  code_width_ = initial_code_width_;
  code_mask_ = (1u << code_width_) - 1;
  growth_threshold_ = static_cast<int>(code_mask_);
  first_code_ = true;
}

void GifImageReader::AddCode(int prefix, std::uint8_t suffix) {
  // A full table stays as it is until the next clear code.
  if (static_cast<int>(code_table_.size()) >= kMaxCodes) return;
  code_table_.push_back({prefix, suffix});
  if (static_cast<int>(code_table_.size()) > growth_threshold_ && code_width_ < kMaxCodeWidth) {
    ++code_width_;
    code_mask_ = 2 * code_mask_ + 1;
    growth_threshold_ = 2 * growth_threshold_ + 1;
  }
}

std::uint8_t GifImageReader::FirstCharacter(int code) const {
  while (code_table_[code].prefix != -1) code = code_table_[code].prefix;
  return code_table_[code].suffix;
}

void GifImageReader::OutputCode(int code) {
  pixel_string_.clear();
  for (int c = code; c != -1; c = code_table_[c].prefix) pixel_string_.push_back(code_table_[c].suffix);
  Matrix& raster = *raster_;
  const int rows = static_cast<int>(image_rows_.size());
  for (auto pixel = pixel_string_.rbegin(); pixel != pixel_string_.rend(); ++pixel) {
    if (output_row_ >= rows) return;  // pixels beyond the image are dropped
    // Screen position of the pixel (rows and columns from 1); the part of an image that reaches
    // beyond the screen is cut off.
    const int row = image_top_ + image_rows_[static_cast<std::size_t>(output_row_)] + 1;
    const int column = image_left_ + output_column_ + 1;
    if (row <= screen_height_ && column <= screen_width_) {
      raster[row][column] = *pixel == kNoDataIndex ? kNoData : static_cast<double>(*pixel);
    }
    if (++output_column_ >= image_width_) {
      output_column_ = 0;
      ++output_row_;
    }
  }
}

std::uint8_t GifImageReader::NextByte() {
  if (position_ >= file_bytes_.size()) {
    throw "unexpected end of file after " + std::to_string(file_bytes_.size()) + " bytes";
  }
  return file_bytes_[position_++];
}

void GifImageReader::ReadBytes(std::uint8_t* target, std::size_t count) {
  if (file_bytes_.size() - position_ < count) {
    throw "unexpected end of file after " + std::to_string(file_bytes_.size()) + " bytes";
  }
  std::copy_n(file_bytes_.begin() + static_cast<std::ptrdiff_t>(position_), count, target);
  position_ += count;
}

void GifImageReader::SkipBytes(std::size_t count) {
  if (file_bytes_.size() - position_ < count) {
    throw "unexpected end of file after " + std::to_string(file_bytes_.size()) + " bytes";
  }
  position_ += count;
}

void GifImageReader::SkipSubBlocks() {
  for (std::uint8_t length = NextByte(); length != 0; length = NextByte()) SkipBytes(length);
}

void GifImageReader::ResampleToGrid(const Matrix& raster, int width, int height, double x_origin, double y_origin,
                                    double pixel_size, double x_grid, double y_grid, double cell_size, Matrix& target,
                                    int ncols, int nrows, const Matrix* mask) {
  if (!(pixel_size > 0.0) || !std::isfinite(pixel_size)) {
    throw "no image geometry (pixel size " + NumberText(pixel_size) + ")";
  }
  if (!std::isfinite(x_origin) || !std::isfinite(y_origin) || !std::isfinite(x_grid) || !std::isfinite(y_grid) ||
      !std::isfinite(cell_size)) {
    throw std::string("image or grid coordinates not finite");
  }
  if (width < 1 || height < 1) throw "empty raster of " + SizeText(width, height) + " pixels";
  CheckMatrix(raster, width, height, "image");
  CheckMatrix(target, ncols, nrows, "target");
  if (mask) CheckMatrix(*mask, ncols, nrows, "mask");

  const double w = width;
  const double h = height;
  for (int r = nrows; r >= 1; --r) {
    const double y = y_grid + (nrows - r) * cell_size;
    const double i = h - std::floor((y - (y_origin + pixel_size / 2)) / pixel_size);
    const int i1 = static_cast<int>(std::clamp(i, 1.0, h));
    const int i2 = static_cast<int>(std::clamp(i - 1, 1.0, h));
    const double yc = y_origin + (height - i1 + 0.5) * pixel_size;
    const double dy = (y - yc) / pixel_size;
    const double* row1 = raster[i1];
    const double* row2 = raster[i2];
    double* out = target[r];
    const double* mask_row = mask ? (*mask)[r] : nullptr;
    for (int c = 1; c <= ncols; ++c) {
      if (mask_row && mask_row[c] <= kNoData) {
        out[c] = mask_row[c];
        continue;
      }
      const double x = x_grid + (c - 1) * cell_size;
      const double j = 1 + std::floor((x - (x_origin + pixel_size / 2)) / pixel_size);
      const int j1 = static_cast<int>(std::clamp(j, 1.0, w));
      const int j2 = static_cast<int>(std::clamp(j + 1, 1.0, w));
      const double v11 = row1[j1], v12 = row1[j2], v21 = row2[j1], v22 = row2[j2];
      if (v11 <= kNoData || v12 <= kNoData || v21 <= kNoData || v22 <= kNoData) {
        out[c] = kNoData;
        continue;
      }
      const double xc = x_origin + (j1 - 1 + 0.5) * pixel_size;
      const double dx = (x - xc) / pixel_size;
      out[c] = (1 - dx) * (1 - dy) * v11 + dx * (1 - dy) * v12 + (1 - dx) * dy * v21 + dx * dy * v22;
    }
  }
}

void GifImageReader::MapPixelValues(Matrix& target, int ncols, int nrows, double f1, double x1, double f2, double x2,
                                    int threshold) {
  CheckMatrix(target, ncols, nrows, "target");
  for (int r = 1; r <= nrows; ++r) {
    double* row = target[r];
    for (int c = 1; c <= ncols; ++c) {
      const double v = row[c];
      if (v <= kNoData) continue;
      if (v == 0.0) {
        row[c] = 0.0;
      } else if (v <= threshold) {
        row[c] = f1 * std::exp(x1 * v);
      } else if (v <= 250.0) {
        row[c] = f2 * std::exp(x2 * v);
      } else {
        row[c] = kNoData;
      }
    }
  }
}
