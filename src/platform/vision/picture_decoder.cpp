#include "platform/vision/picture_decoder.hpp"

#include <leptonica/allheaders.h>
#include <libexif/exif-data.h>
#include <libheif/heif.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "support/cloexec_files.hpp"

namespace pavisk {

namespace {

// leptonica reports every unreadable file on stderr; the caller reports.
void quietLeptonica() {
  static std::once_flag once;
  std::call_once(once, [] { setMsgSeverity(L_SEVERITY_NONE); });
}

bool isRegularFile(const std::filesystem::path& file) {
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void checkSize(long long width, long long height, std::size_t maxPixels) {
  if (width <= 0 || height <= 0)
    throw PictureDecodeError::unreadable();
  if (static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height) > maxPixels)
    throw PictureDecodeError::tooLarge();
}

// --- HEIC ----------------------------------------------------------------

bool isHeif(const std::filesystem::path& file) {
  std::array<char, 64> head{};
  InputFile in(file);
  in.read(head.data(), head.size());
  const auto count = static_cast<int>(in.gcount());
  return count >= 12 && heif_check_filetype(reinterpret_cast<const std::uint8_t*>(head.data()),
                                            count) == heif_filetype_yes_supported;
}

struct HeifContextFreer {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HeifHandleFreer {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct HeifImageFreer {
  void operator()(heif_image* image) const { heif_image_release(image); }
};
struct HeifOptionsFreer {
  void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

using HeifImagePtr = std::unique_ptr<heif_image, HeifImageFreer>;

// The primary picture of the HEIC decoded in the colour space and chroma
// asked for; the decoder applies the file's rotation and mirroring itself.
HeifImagePtr decodeHeifImage(const std::filesystem::path& file, std::size_t maxPixels,
                             heif_colorspace colorspace, heif_chroma chroma) {
  std::unique_ptr<heif_context, HeifContextFreer> context(heif_context_alloc());
  if (!context ||
      heif_context_read_from_file(context.get(), file.c_str(), nullptr).code != heif_error_Ok)
    throw PictureDecodeError::unreadable();
  heif_image_handle* rawHandle = nullptr;
  if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok)
    throw PictureDecodeError::unreadable();
  std::unique_ptr<heif_image_handle, HeifHandleFreer> handle(rawHandle);
  checkSize(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()),
            maxPixels);
  std::unique_ptr<heif_decoding_options, HeifOptionsFreer> options(heif_decoding_options_alloc());
  if (!options)
    throw PictureDecodeError::unreadable();
  options->convert_hdr_to_8bit = 1;
  heif_image* rawImage = nullptr;
  if (heif_decode_image(handle.get(), &rawImage, colorspace, chroma, options.get()).code !=
      heif_error_Ok)
    throw PictureDecodeError::unreadable();
  return HeifImagePtr(rawImage);
}

Picture decodeHeif(const std::filesystem::path& file, std::size_t maxPixels) {
  // The luma plane is the grey picture.
  const HeifImagePtr image =
      decodeHeifImage(file, maxPixels, heif_colorspace_YCbCr, heif_chroma_420);
  int stride = 0;
  const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_Y, &stride);
  const int width = heif_image_get_width(image.get(), heif_channel_Y);
  const int height = heif_image_get_height(image.get(), heif_channel_Y);
  if (plane == nullptr || heif_image_get_bits_per_pixel_range(image.get(), heif_channel_Y) != 8)
    throw PictureDecodeError::unreadable();
  checkSize(width, height, maxPixels);

  Picture picture{width, height, {}};
  picture.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y)
    std::memcpy(picture.pixels.data() + static_cast<std::size_t>(y) * width,
                plane + static_cast<std::size_t>(y) * stride, static_cast<std::size_t>(width));
  return picture;
}

// --- everything leptonica reads ------------------------------------------

struct PixFreer {
  void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixFreer>;

struct ExifFreer {
  void operator()(ExifData* data) const { exif_data_unref(data); }
};

// What a JPEG's EXIF says of it: how it is turned, and whether a camera
// took it.
struct ExifFacts {
  int orientation = 1;  // 1 to 8, 1 when it has none
  bool fromCamera = false;
};

ExifFacts exifFacts(const std::filesystem::path& file) {
  ExifFacts facts;
  std::unique_ptr<ExifData, ExifFreer> data(exif_data_new_from_file(file.c_str()));
  if (!data)
    return facts;
  ExifEntry* entry = exif_data_get_entry(data.get(), EXIF_TAG_ORIENTATION);
  if (entry != nullptr && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 &&
      entry->data != nullptr) {
    const int value = exif_get_short(entry->data, exif_data_get_byte_order(data.get()));
    facts.orientation = value >= 1 && value <= 8 ? value : 1;
  }
  for (const ExifTag tag : {EXIF_TAG_MAKE, EXIF_TAG_MODEL, EXIF_TAG_EXPOSURE_TIME, EXIF_TAG_FNUMBER,
                            EXIF_TAG_FOCAL_LENGTH}) {
    const ExifEntry* camera = exif_data_get_entry(data.get(), tag);
    if (camera != nullptr && camera->size > 0 && camera->data != nullptr)
      facts.fromCamera = true;
  }
  return facts;
}

// Turns the stored picture the way its EXIF orientation says it is seen.
PixPtr upright(PixPtr pix, int orientation) {
  // 2, 4, 5 and 7 are mirrored: flip left to right, then rotate as 1, 3, 8
  // and 6 would.
  if (orientation == 2 || orientation == 4 || orientation == 5 || orientation == 7) {
    pix.reset(pixFlipLR(nullptr, pix.get()));
    if (!pix)
      throw PictureDecodeError::unreadable();
  }
  int quarterTurnsClockwise = 0;
  switch (orientation) {
    case 3:
    case 4:
      quarterTurnsClockwise = 2;
      break;
    case 6:
    case 7:
      quarterTurnsClockwise = 1;
      break;
    case 5:
    case 8:
      quarterTurnsClockwise = 3;
      break;
    default:
      break;
  }
  if (quarterTurnsClockwise != 0) {
    pix.reset(pixRotateOrth(pix.get(), quarterTurnsClockwise));
    if (!pix)
      throw PictureDecodeError::unreadable();
  }
  return pix;
}

// The file's format as leptonica reads its header, once the size it
// declares is known to be within bounds.
l_int32 checkedFormat(const std::filesystem::path& file, std::size_t maxPixels) {
  l_int32 format = IFF_UNKNOWN;
  l_int32 width = 0;
  l_int32 height = 0;
  if (pixReadHeader(file.c_str(), &format, &width, &height, nullptr, nullptr, nullptr) != 0 ||
      format == IFF_UNKNOWN)
    throw PictureDecodeError::unreadable();
  checkSize(width, height, maxPixels);
  return format;
}

// Transparent parts are seen against white, as the picture is shown. A
// picture opaque all over (most screenshots that carry an alpha channel)
// only loses the channel: blending it costs a fifth of reading it.
PixPtr againstWhite(PixPtr pix) {
  if (pixGetSpp(pix.get()) != 4)
    return pix;
  l_int32 opaque = 0;
  if (pixAlphaIsOpaque(pix.get(), &opaque) == 0 && opaque != 0) {
    pixSetSpp(pix.get(), 3);
    return pix;
  }
  pix.reset(pixRemoveAlpha(pix.get()));
  if (!pix)
    throw PictureDecodeError::unreadable();
  return pix;
}

// A line of a colour picture (red, green and blue in the high three bytes
// of each word) in grey: leptonica's luminance (its pixConvertTo8 of such a
// picture, to the last grey level), in a loop the compiler runs many pixels
// at a time, a tenth of leptonica's time.
void greyOfColourLine(const l_uint32* line, int width, std::uint8_t* out) {
  for (int x = 0; x < width; ++x) {
    const l_uint32 word = line[x];
    const float red = static_cast<float>((word >> L_RED_SHIFT) & 0xFF);
    const float green = static_cast<float>((word >> L_GREEN_SHIFT) & 0xFF);
    const float blue = static_cast<float>((word >> L_BLUE_SHIFT) & 0xFF);
    out[x] = static_cast<std::uint8_t>(static_cast<l_int32>(
        L_RED_WEIGHT * red + L_GREEN_WEIGHT * green + L_BLUE_WEIGHT * blue + 0.5));
  }
}

// A line of a grey picture: leptonica keeps four pixels to a word, the
// first in its highest byte.
void bytesOfGreyLine(const l_uint32* line, int width, std::uint8_t* out) {
  const int whole = width / 4;
  for (int i = 0; i < whole; ++i) {
    const std::uint32_t four = __builtin_bswap32(line[i]);
    std::memcpy(out + 4 * i, &four, sizeof four);
  }
  for (int x = 4 * whole; x < width; ++x)
    out[x] = static_cast<std::uint8_t>(GET_DATA_BYTE(line, x));
}

Picture decodeWithLeptonica(const std::filesystem::path& file, std::size_t maxPixels) {
  const l_int32 format = checkedFormat(file, maxPixels);

  PixPtr pix;
  if (format == IFF_JFIF_JPEG) {
    // Straight to grey: no colour planes are built. A truncated file gives
    // what it holds (the rest grey), as a viewer shows it.
    l_int32 warnings = 0;
    pix.reset(pixReadJpeg(file.c_str(), 0, 1, &warnings, L_JPEG_READ_LUMINANCE));
  } else {
    pix.reset(pixRead(file.c_str()));
  }
  if (!pix)
    throw PictureDecodeError::unreadable();
  checkSize(pixGetWidth(pix.get()), pixGetHeight(pix.get()), maxPixels);

  pix = againstWhite(std::move(pix));
  const bool colour = pixGetDepth(pix.get()) == 32 && pixGetColormap(pix.get()) == nullptr;
  if (!colour && (pixGetDepth(pix.get()) != 8 || pixGetColormap(pix.get()) != nullptr)) {
    pix.reset(pixConvertTo8(pix.get(), 0));
    if (!pix)
      throw PictureDecodeError::unreadable();
  }
  ExifFacts exif;
  if (format == IFF_JFIF_JPEG) {
    exif = exifFacts(file);
    pix = upright(std::move(pix), exif.orientation);
  }

  Picture picture{static_cast<int>(pixGetWidth(pix.get())),
                  static_cast<int>(pixGetHeight(pix.get())),
                  {},
                  exif.fromCamera};
  picture.pixels.resize(static_cast<std::size_t>(picture.width) *
                        static_cast<std::size_t>(picture.height));
  const l_uint32* data = pixGetData(pix.get());
  const l_int32 wordsPerLine = pixGetWpl(pix.get());
  for (int y = 0; y < picture.height; ++y) {
    const l_uint32* line = data + static_cast<std::size_t>(y) * wordsPerLine;
    std::uint8_t* out = picture.pixels.data() + static_cast<std::size_t>(y) * picture.width;
    if (colour)
      greyOfColourLine(line, picture.width, out);
    else
      bytesOfGreyLine(line, picture.width, out);
  }
  return picture;
}

// --- colour pictures for showing ---------------------------------------

// A colour HEIC as a 32-bit picture.
PixPtr colourHeif(const std::filesystem::path& file, std::size_t maxPixels) {
  const HeifImagePtr image =
      decodeHeifImage(file, maxPixels, heif_colorspace_RGB, heif_chroma_interleaved_RGB);
  int stride = 0;
  const std::uint8_t* plane =
      heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
  if (plane == nullptr)
    throw PictureDecodeError::unreadable();
  checkSize(width, height, maxPixels);
  PixPtr pix(pixCreate(width, height, 32));
  if (!pix)
    throw PictureDecodeError::unreadable();
  l_uint32* data = pixGetData(pix.get());
  const l_int32 wordsPerLine = pixGetWpl(pix.get());
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = plane + static_cast<std::size_t>(y) * stride;
    l_uint32* line = data + static_cast<std::size_t>(y) * wordsPerLine;
    for (int x = 0; x < width; ++x, in += 3)
      composeRGBPixel(in[0], in[1], in[2], &line[x]);
  }
  return pix;
}

// Any other picture in colour (or grey when it has no colour), upright.
PixPtr colourWithLeptonica(const std::filesystem::path& file, std::size_t maxPixels) {
  const l_int32 format = checkedFormat(file, maxPixels);
  PixPtr pix(pixRead(file.c_str()));
  if (!pix)
    throw PictureDecodeError::unreadable();
  checkSize(pixGetWidth(pix.get()), pixGetHeight(pix.get()), maxPixels);
  pix = againstWhite(std::move(pix));
  if (pixGetColormap(pix.get()) != nullptr ||
      (pixGetDepth(pix.get()) != 8 && pixGetDepth(pix.get()) != 32)) {
    pix.reset(pixConvertTo32(pix.get()));
    if (!pix)
      throw PictureDecodeError::unreadable();
  }
  if (format == IFF_JFIF_JPEG)
    pix = upright(std::move(pix), exifFacts(file).orientation);
  return pix;
}

}  // namespace

Picture decodePicture(const std::filesystem::path& file, std::size_t maxPixels) {
  quietLeptonica();
  // A pipe or a device would block the reader; only a plain file is a picture.
  if (!isRegularFile(file))
    throw PictureDecodeError::unreadable();
  if (isHeif(file))
    return decodeHeif(file, maxPixels);
  return decodeWithLeptonica(file, maxPixels);
}

std::string uprightJpeg(const std::filesystem::path& file, int maxSide, int quality,
                        std::size_t maxPixels) {
  quietLeptonica();
  if (!isRegularFile(file) || maxSide < 1)
    throw PictureDecodeError::unreadable();
  PixPtr pix = isHeif(file) ? colourHeif(file, maxPixels) : colourWithLeptonica(file, maxPixels);
  const int width = pixGetWidth(pix.get());
  const int height = pixGetHeight(pix.get());
  const int longer = std::max(width, height);
  if (longer > maxSide) {
    const double factor = static_cast<double>(maxSide) / longer;
    const int scaledWidth = std::max(1, static_cast<int>(std::lround(width * factor)));
    const int scaledHeight = std::max(1, static_cast<int>(std::lround(height * factor)));
    pix.reset(pixScaleToSize(pix.get(), scaledWidth, scaledHeight));
    if (!pix)
      throw PictureDecodeError::unreadable();
  }
  l_uint8* bytes = nullptr;
  size_t size = 0;
  if (pixWriteMemJpeg(&bytes, &size, pix.get(), quality, 0) != 0 || bytes == nullptr) {
    lept_free(bytes);
    throw PictureDecodeError::unreadable();
  }
  std::string jpeg(reinterpret_cast<const char*>(bytes), size);
  lept_free(bytes);
  return jpeg;
}

}  // namespace pavisk
