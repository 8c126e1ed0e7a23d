// SPDX-License-Identifier: MIT
// Decoding the background with libjpeg: size, channel order, and refusal of damaged data.
#include "app/jpegimage.h"
#include "app/mainwindow.h"

#include <QFile>
#include <QTest>

class JpegImageTest : public QObject {
  Q_OBJECT

  QByteArray bytes_;

private slots:
  void initTestCase() {
    QFile file(QString::fromLatin1(kBackgroundResource));
    QVERIFY(file.open(QIODevice::ReadOnly));
    bytes_ = file.readAll();
  }

  void decodesTheBackground() {
    const QImage image = DecodeJpeg(bytes_);
    QCOMPARE(image.size(), QSize(890, 593));
    QCOMPARE(image.format(), QImage::Format_RGB32);
    // Channels in their places: the sky at the top left is blue, the wooded hills green, the lake blue,
    // and every pixel opaque.
    const QColor sky = image.pixelColor(20, 10), woods = image.pixelColor(200, 250),
                 lake = image.pixelColor(400, 560);
    QVERIFY2(sky.blue() > sky.red() + 40, qPrintable(sky.name()));
    QVERIFY2(woods.green() > woods.red() + 15 && woods.green() > woods.blue() + 10, qPrintable(woods.name()));
    QVERIFY2(lake.blue() > lake.red() + 20, qPrintable(lake.name()));
    for (int y = 0; y < image.height(); y += 37)
      for (int x = 0; x < image.width(); x += 41)
        QCOMPARE(qAlpha(image.pixel(x, y)), 255);
    QCOMPARE(LoadJpeg(QString::fromLatin1(kBackgroundResource)), image);
  }

  void refusesDamagedData_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("start of image only") << QByteArray("\xFF\xD8", 2);
    QTest::newRow("text") << QByteArray("not a picture at all");
    QTest::newRow("header without scan") << bytes_.left(600);
    QTest::newRow("truncated scan") << bytes_.left(bytes_.size() - 2000);
    QTest::newRow("end of image missing") << bytes_.left(bytes_.size() - 2);
  }
  void refusesDamagedData() {
    QFETCH(QByteArray, bytes);
    QVERIFY(DecodeJpeg(bytes).isNull());
  }

  void missingFile() { QVERIFY(LoadJpeg(QStringLiteral("no/such/picture.jpg")).isNull()); }
};

QTEST_MAIN(JpegImageTest)
#include "jpegimage_test.moc"
