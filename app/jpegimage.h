// SPDX-License-Identifier: MIT
// Decodes a JPEG picture into a QImage with libjpeg's decompression API, so the window's background does
// not depend on Qt's image plug-ins being installed.
//
// Not for: writing pictures, or any format but baseline and progressive JPEG in grey, RGB or YCbCr.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// The picture in the bytes as a QImage of Format_RGB32, or a null QImage when the bytes are not a complete,
// undamaged JPEG (libjpeg reports an error, or warns about corrupt or truncated data). Never throws.
QImage DecodeJpeg(const QByteArray &bytes);

// Reads the file (a path or a ":/" resource) and decodes it as DecodeJpeg does; a missing or unreadable
// file gives a null QImage.
QImage LoadJpeg(const QString &path);

// The libjpeg the program runs with, for --version: the version its message table reports, the library
// file it was loaded from, and the libjpeg-turbo release the program was built against, e.g.
// "libjpeg 6b (libjpeg.so.62.3.0; built with libjpeg-turbo 2.1.5)".
QString JpegLibraryVersion();
