// SPDX-License-Identifier: MIT
// What the window draws: the window grabbed into an image and compared pixel for pixel with the decoded
// background where nothing covers it, with the painted boxes and dividers where they stand. Tolerances
// appear only where the font in use decides the extent of a text.
#include "window/test_form.h"

#include "app/jpegimage.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QRgb kWhite = qRgb(255, 255, 255), kBlack = qRgb(0, 0, 0), kYellow = qRgb(255, 255, 0);

QRgb ButtonFace() {
  return QApplication::palette().color(QPalette::Button).rgb();
}

QImage Grab(TForm1 &form) {
  return form.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The background picture's pixel behind window position (x, y): Image1 stands at (-8, 0) with the picture
// filling it exactly.
QRgb Behind(const QImage &picture, int x, int y) {
  return picture.pixel(x + 8, y);
}

// Counts the pixels of rect in shot for which test(x, y, colour) holds.
template <class Test> int Count(const QImage &shot, const QRect &rect, Test test) {
  int n = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x)
      n += test(x, y, shot.pixel(x, y)) ? 1 : 0;
  return n;
}

QRect Geometry(const TForm1 &form, const char *name) {
  return form.findChild<QWidget *>(QString::fromLatin1(name))->geometry();
}

} // namespace

class RenderTest : public QObject {
  Q_OBJECT

  QImage picture_;

private slots:
  void initTestCase() {
    picture_ = LoadJpeg(QString::fromLatin1(kBackgroundResource));
    QCOMPARE(picture_.size(), QSize(890, 593));
  }

  void clientSize() {
    TestForm form;
    QCOMPARE(Grab(form).size(), QSize(878, 585));
  }

  void backgroundShowsWhereNothingCoversIt() {
    TestForm form;
    const QImage shot = Grab(form);
    // Every pixel outside the controls (the splitter and the picture itself aside) is the picture's.
    QRegion covered;
    for (QWidget *child : form.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
      if (!child->isWindow() && child->objectName() != "Image1" && child->objectName() != "Splitter1")
        covered += child->geometry();
    const QRect client(3, 0, 875, 585);
    const int bare = Count(shot, client, [&](int x, int y, QRgb c) {
      return !covered.contains(QPoint(x, y)) && c != Behind(picture_, x, y);
    });
    QCOMPARE(bare, 0);
  }

  void transparentLabelsShowThePictureAroundTheirText_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRgb>("ink");
    for (const char *name : {"Label3", "Label1", "Label4", "Label2", "Label6", "Label5"})
      QTest::newRow(name) << name << kWhite;
    for (const char *name : {"Label9", "Label13", "Label14", "Label10", "Label19", "Label20"})
      QTest::newRow(name) << name << kYellow;
    QTest::newRow("Label16") << "Label16" << qRgb(0, 0, 128);
  }
  void transparentLabelsShowThePictureAroundTheirText() {
    QFETCH(QString, name);
    QFETCH(QRgb, ink);
    TestForm form;
    const QImage shot = Grab(form);
    const QRect rect = Geometry(form, qPrintable(name));
    const int total = rect.width() * rect.height();
    const int picture = Count(shot, rect, [&](int x, int y, QRgb c) { return c == Behind(picture_, x, y); });
    const int inked = Count(shot, rect, [&](int, int, QRgb c) { return c == ink; });
    // Most of the box is the picture; the text's solid strokes are the label's colour.
    QVERIFY2(picture > total / 2, qPrintable(QStringLiteral("%1 of %2").arg(picture).arg(total)));
    QVERIFY2(inked > total / 40, qPrintable(QStringLiteral("%1 of %2").arg(inked).arg(total)));
  }

  void ownBackgroundsArePainted() {
    TestForm form;
    const QImage shot = Grab(form);
    // Label15 holds only spaces: a solid white box.
    const QRect value = Geometry(form, "Label15");
    QCOMPARE(Count(shot, value, [](int, int, QRgb c) { return c != kWhite; }), 0);
    // The path labels: white boxes with black text; their top row is clear of any glyph.
    for (const char *name : {"Label7", "Label11", "Label12"}) {
      const QRect rect = Geometry(form, name);
      const QRect topRow(rect.left(), rect.top(), rect.width(), 1);
      QCOMPARE(Count(shot, topRow, [](int, int, QRgb c) { return c != kWhite; }), 0);
      const int white = Count(shot, rect, [](int, int, QRgb c) { return c == kWhite; });
      const int black = Count(shot, rect, [](int, int, QRgb c) { return c == kBlack; });
      QVERIFY2(white > rect.width() * rect.height() / 2, name);
      QVERIFY2(black > 0, name);
    }
    // The empty status labels: thin yellow strips.
    for (const char *name : {"Label8", "Label17", "Label18"}) {
      const QRect rect = Geometry(form, name);
      QVERIFY2(rect.width() <= 4, name);
      QCOMPARE(Count(shot, rect, [](int, int, QRgb c) { return c != kYellow; }), 0);
    }
  }

  void dividersAreWhiteWithABlackOutline() {
    TestForm form;
    const QImage shot = Grab(form);
    for (QRect rect : {QRect(88, 144, 753, 5), QRect(464, 176, 5, 273)}) {
      const QRect inside = rect.adjusted(1, 1, -1, -1);
      QCOMPARE(Count(shot, inside, [](int, int, QRgb c) { return c != kWhite; }), 0);
      QCOMPARE(Count(shot, rect, [&](int x, int y, QRgb c) { return !inside.contains(x, y) && c != kBlack; }),
               0);
      // Just outside, the picture again.
      const QRect ring = rect.adjusted(-1, -1, 1, 1);
      QCOMPARE(Count(shot, ring,
                     [&](int x, int y, QRgb c) {
                       return !rect.contains(x, y) && !form.childAt(x, y)->objectName().startsWith("Label") &&
                              c != Behind(picture_, x, y);
                     }),
               0);
    }
  }

  void splitterCoversThePicturesLeftEdge() {
    TestForm form;
    const QImage shot = Grab(form);
    QCOMPARE(Count(shot, QRect(0, 0, 3, 585), [](int, int, QRgb c) { return c != ButtonFace(); }), 0);
    QVERIFY(shot.pixel(3, 300) == Behind(picture_, 3, 300));
  }

  void bareAreaBeyondThePictureIsButtonFace() {
    TestForm form;
    form.show();
    form.resize(1000, 700);
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QImage shot = Grab(form);
    QCOMPARE(shot.size(), QSize(1000, 700));
    QCOMPARE(Count(shot, QRect(882, 0, 118, 700), [](int, int, QRgb c) { return c != ButtonFace(); }), 0);
    QCOMPARE(Count(shot, QRect(0, 593, 1000, 107), [](int, int, QRgb c) { return c != ButtonFace(); }), 0);
  }

  void unusableBackgroundLeavesButtonFace_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("exists");
    QFile file(QString::fromLatin1(kBackgroundResource));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("not a jpeg") << QByteArray("GIF89a, or anything else") << true;
    QTest::newRow("header only") << good.left(600) << true;
    QTest::newRow("cut in half") << good.left(good.size() / 2) << true;
  }
  void unusableBackgroundLeavesButtonFace() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, exists);
    QTemporaryDir dir;
    const QString path = dir.filePath("background.jpg");
    if (exists) {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(bytes);
    }
    TestForm form(path);
    QVERIFY(!form.HasBackground());
    const QImage shot = Grab(form);
    QCOMPARE(shot.size(), QSize(878, 585));
    // Nothing drawn where only the picture would be; the controls are all there.
    QCOMPARE(Count(shot, QRect(10, 450, 50, 130), [](int, int, QRgb c) { return c != ButtonFace(); }), 0);
    QCOMPARE(Count(shot, Geometry(form, "Label15"), [](int, int, QRgb c) { return c != kWhite; }), 0);
  }
};

QTEST_MAIN(RenderTest)
#include "render_test.moc"
