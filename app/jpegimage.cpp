// SPDX-License-Identifier: MIT
#include "app/jpegimage.h"

#include "base/platform.h"

#include <QFile>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <link.h>
// jpeglib.h needs FILE and size_t declared first; jerror.h names the messages of its table.
#include <jpeglib.h>

#include <jerror.h>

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

namespace {

// dl_iterate_phdr callback: keeps the path of the first loaded object whose file name starts "libjpeg.so".
int FindJpegLibrary(dl_phdr_info *object, std::size_t, void *found) {
  const QString path = QString::fromLocal8Bit(object->dlpi_name);
  if (!path.section(QLatin1Char('/'), -1).startsWith(QLatin1String("libjpeg.so")))
    return 0;
  *static_cast<QString *>(found) = path;
  return 1;
}

} // namespace

QString JpegLibraryVersion() {
  jpeg_error_mgr messages;
  jpeg_std_error(&messages);
  QString text = QStringLiteral("libjpeg ") + QString::fromLatin1(messages.jpeg_message_table[JMSG_VERSION])
                                                  .simplified()
                                                  .section(QLatin1Char(' '), 0, 0);
  QString path;
  dl_iterate_phdr(FindJpegLibrary, &path);
  QString details;
  if (!path.isEmpty()) {
    // The loaded name is the soname link; its target names the exact release of the library file.
    const std::string real = platform::RealPath(path.toLocal8Bit().toStdString());
    if (!real.empty())
      path = QString::fromLocal8Bit(real.c_str());
    details = path.section(QLatin1Char('/'), -1) + QStringLiteral("; ");
  }
#ifdef LIBJPEG_TURBO_VERSION
#define GRIDINTERP_STRINGIFY2(x) #x
#define GRIDINTERP_STRINGIFY(x) GRIDINTERP_STRINGIFY2(x)
  details += QStringLiteral("built with libjpeg-turbo " GRIDINTERP_STRINGIFY(LIBJPEG_TURBO_VERSION));
#else
  details += QStringLiteral("built with libjpeg API %1").arg(JPEG_LIB_VERSION);
#endif
  return text + QStringLiteral(" (") + details + QLatin1Char(')');
}
