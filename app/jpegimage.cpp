#include "app/jpegimage.h"

#include <QFile>

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace {

// libjpeg reports errors by calling error_exit, which must not return. It jumps back to DecodeJpeg;
// warnings (corrupt data that libjpeg would paper over) are counted and make the decode fail too.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

[[noreturn]] void OnError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorManager *>(info->err)->jump, 1);
}

void OnMessage(j_common_ptr info, int level) {
  if (level < 0)
    ++info->err->num_warnings; // a warning: corrupt data
}

// Runs the decompression into image, which must already be null. Returns false on any error or warning.
// Kept free of objects with destructors, because an error jumps out of it.
bool Decompress(jpeg_decompress_struct &info, const QByteArray &bytes, QImage &image) {
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.constData()),
               static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
    return false;
  // Four bytes per pixel in QImage::Format_RGB32's memory order (B, G, R, 0xff on little-endian x86).
  info.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&info);
  image =
      QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height), QImage::Format_RGB32);
  if (image.isNull())
    return false;
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = image.scanLine(static_cast<int>(info.output_scanline));
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  return info.err->num_warnings == 0;
}

} // namespace

QImage DecodeJpeg(const QByteArray &bytes) {
  if (bytes.isEmpty())
    return QImage();
  jpeg_decompress_struct info;
  ErrorManager errors;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnError;
  errors.base.emit_message = OnMessage;
  QImage image;
  volatile bool ok = false;
  if (setjmp(errors.jump) == 0) {
    jpeg_create_decompress(&info);
    ok = Decompress(info, bytes, image);
  }
  jpeg_destroy_decompress(&info);
  if (!ok)
    return QImage();
  return image;
}

QImage LoadJpeg(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return QImage();
  return DecodeJpeg(file.readAll());
}
