// SPDX-License-Identifier: MIT
#include "app/mainwindow.h"

#include "app/jpegimage.h"
#include "base/texts.h"
#include "batch/pointfile.h"
#include "batch/resultfile.h"
#include "entry/entry.h"
#include "grid/gridfile.h"
#include "state/command.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>

namespace {

const QColor kYellow(255, 255, 0);
const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);
const QColor kNavy(0, 0, 128);
const QColor kRed(255, 0, 0);

// The name box of Qt's own file dialog; none where the platform shows a native dialog instead.
QLineEdit *NameBox(QFileDialog &dialog) {
  return dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
}

// The platform's standard file dialog with two mends to Qt's own (widget-based) one. Its completion list, a
// window of its own, closes before the dialog does: Enter on a typed path while the list shows would leave
// it floating over the main window, catching the next click, and the next opening came up with "*.*"
// unselected, so that a typed path was appended to it. And every time the dialog is shown, the name the
// command put into the name box is selected, so that typing replaces it whatever the focus did before. (No
// Q_OBJECT: a subclass with a meta-object of its own would lose the native dialog.)
class FileDialog : public QFileDialog {
public:
  using QFileDialog::QFileDialog;

  void done(int result) override {
    if (QLineEdit *box = NameBox(*this))
      if (QCompleter *completer = box->completer(); completer && completer->popup())
        completer->popup()->hide();
    QFileDialog::done(result);
  }

protected:
  void showEvent(QShowEvent *event) override {
    QFileDialog::showEvent(event);
    if (QLineEdit *box = NameBox(*this))
      box->selectAll();
  }
};

// A push button that Return and Enter press as Space does (down while the key is held, clicked when it is
// released), as users of desktop programs expect; a plain button in a window that is not a dialog takes
// only Space.
class FormButton : public QPushButton {
public:
  using QPushButton::QPushButton;

protected:
  void keyPressEvent(QKeyEvent *event) override {
    if (IsEnter(*event)) {
      QKeyEvent space = AsSpace(*event);
      QPushButton::keyPressEvent(&space);
      event->setAccepted(space.isAccepted());
      return;
    }
    QPushButton::keyPressEvent(event);
  }
  void keyReleaseEvent(QKeyEvent *event) override {
    if (IsEnter(*event)) {
      QKeyEvent space = AsSpace(*event);
      QPushButton::keyReleaseEvent(&space);
      event->setAccepted(space.isAccepted());
      return;
    }
    QPushButton::keyReleaseEvent(event);
  }

private:
  static bool IsEnter(const QKeyEvent &event) {
    return (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) &&
           (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  }
  static QKeyEvent AsSpace(const QKeyEvent &event) {
    return QKeyEvent(event.type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), event.isAutoRepeat());
  }
};

// The width a window manager's title bar takes to show caption in full: the caption in a bold font a
// quarter larger than the application's (title bars often use a larger font than the windows under
// them), beside room for the window's icon and three buttons, each taken as twice the font's height.
// Without it the error box sizes itself to its message only, and under a window manager a short message
// left the caption cut ("Grid Int... olation").
int CaptionWidth(const QString &caption) {
  QFont font = QApplication::font();
  font.setBold(true);
  if (font.pointSizeF() > 0)
    font.setPointSizeF(font.pointSizeF() * 1.25);
  else
    font.setPixelSize(font.pixelSize() * 5 / 4);
  const QFontMetrics metrics(font);
  return metrics.horizontalAdvance(caption) + 4 * 2 * metrics.height();
}

// The system's colours of these names.
QColor ButtonFace() {
  return QApplication::palette().color(QPalette::Button);
}
QColor WindowText() {
  return QApplication::palette().color(QPalette::WindowText);
}

} // namespace

QFont WindowFont(int pixels, bool bold) {
  QFont font(DefaultFontFamily());
  font.setPixelSize(pixels);
  font.setWeight(bold ? QFont::Bold : QFont::Normal);
  // The fallback sans serif runs wider than MS Sans Serif, its bold even more so; narrowed, its texts
  // take about the designed widths and the captions do not run into the controls beside them.
  if (font.family() != QLatin1String("MS Sans Serif"))
    font.setStretch(bold ? 84 : 90);
  return font;
}

QString DefaultFontFamily() {
  static const QString family = [] {
    const QStringList families = QFontDatabase::families();
    for (const char *wanted : {"MS Sans Serif", "DejaVu Sans"})
      if (families.contains(QString::fromLatin1(wanted), Qt::CaseInsensitive))
        return QString::fromLatin1(wanted);
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  }();
  return family;
}

QString ToQString(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar *>(text.data()), static_cast<qsizetype>(text.size()));
}

std::u16string ToU16(const QString &text) {
  return std::u16string(reinterpret_cast<const char16_t *>(text.utf16()), static_cast<size_t>(text.size()));
}

void AutoSizeLabel::SetCaption(const QString &text) {
  setText(text);
  const QFontMetrics metrics(font());
  resize(metrics.horizontalAdvance(text.isEmpty() ? QStringLiteral(" ") : text), metrics.height());
}

void ShapeRect::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), kBlack);
  painter.fillRect(rect().adjusted(1, 1, -1, -1), kWhite);
}

TForm1::TForm1(const QString &backgroundPath, QWidget *parent) : QWidget(parent), state_(CreateAppState()) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromLatin1(kApplicationTitle));
  setWindowIcon(QIcon(QString::fromLatin1(kIconResource)));
  resize(kClientWidth, kClientHeight);

  // The form's own font and colours: what the controls inherit unless they set their own.
  setFont(WindowFont(11, false));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, ButtonFace());
  palette.setColor(QPalette::WindowText, kYellow);
  setPalette(palette);
  setAutoFillBackground(true);

  // Controls from back to front: each one created is drawn over the ones before it.
  auto *image = new QLabel(this);
  image->setObjectName(QStringLiteral("Image1"));
  image->setGeometry(-8, 0, 890, 593);
  image->setAlignment(Qt::AlignCenter);
  const QImage picture = LoadJpeg(backgroundPath);
  hasBackground_ = !picture.isNull();
  if (hasBackground_)
    image->setPixmap(QPixmap::fromImage(picture));

  splitter_ = new QWidget(this);
  splitter_->setObjectName(QStringLiteral("Splitter1"));
  splitter_->setGeometry(0, 0, 3, height());
  splitter_->setCursor(Qt::SplitHCursor);
  QPalette splitterPalette = splitter_->palette();
  splitterPalette.setColor(QPalette::Window, ButtonFace());
  splitter_->setPalette(splitterPalette);
  splitter_->setAutoFillBackground(true);

  const Back clear = Back::Transparent, own = Back::Own;
  AddLabel(LabelId::Label7, 184, 80, own, kWhite, kBlack, 13, false);
  AddLabel(LabelId::Label3, 472, 88, clear, {}, kWhite, 13, true);
  AddLabel(LabelId::Label16, 520, 38, clear, {}, kNavy, 16, true);
  AddLabel(LabelId::Label1, 520, 64, clear, {}, kWhite, 13, true);
  AddLabel(LabelId::Label4, 568, 88, clear, {}, kWhite, 13, true);
  AddLabel(LabelId::Label2, 520, 110, clear, {}, kWhite, 13, true);
  AddLabel(LabelId::Label6, 720, 104, clear, {}, kWhite, 13, true);
  AddLabel(LabelId::Label5, 720, 64, clear, {}, kWhite, 13, true);
  AddLabel(LabelId::Label9, 160, 168, clear, {}, kYellow, 16, true);
  AddLabel(LabelId::Label13, 72, 232, clear, {}, kYellow, 15, true);
  AddLabel(LabelId::Label14, 72, 312, clear, {}, kYellow, 15, true);
  AddLabel(LabelId::Label15, 160, 384, own, kWhite, kRed, 16, true);
  AddLabel(LabelId::Label11, 592, 264, own, kWhite, kBlack, 13, false);
  AddLabel(LabelId::Label12, 592, 376, own, kWhite, kBlack, 13, false);
  AddShape("Shape1", 88, 144, 753, 5);
  AddShape("Shape2", 464, 176, 5, 273);
  AddLabel(LabelId::Label8, 184, 104, own, kYellow, WindowText(), 13, false);
  AddLabel(LabelId::Label10, 592, 168, clear, {}, kYellow, 16, true);
  AddLabel(LabelId::Label17, 592, 400, own, kYellow, WindowText(), 13, false);
  AddLabel(LabelId::Label18, 592, 288, own, kYellow, kBlack, 13, false);
  AddLabel(LabelId::Label19, 72, 388, clear, {}, kYellow, 15, true);
  AddLabel(LabelId::Label20, 176, 272, clear, {}, kYellow, 13, true);

  connect(AddButton(1, 184, 32, "Select grid"), &QPushButton::clicked, this,
          [this] { Run([this] { Button1Click(*state_, *this); }); });
  connect(AddButton(2, 592, 224, "Select point file"), &QPushButton::clicked, this,
          [this] { Run([this] { Button2Click(*state_, *this); }); });
  connect(AddButton(3, 592, 336, "Output to file"), &QPushButton::clicked, this,
          [this] { Run([this] { Button3Click(*state_, *this); }); });

  AddEdit(EditId::Edit1, 160, 224, 57);
  AddEdit(EditId::Edit2, 160, 304, 57);
  AddEdit(EditId::Edit3, 232, 224, 41);
  AddEdit(EditId::Edit4, 232, 304, 41);
  AddEdit(EditId::Edit5, 296, 224, 65);
  AddEdit(EditId::Edit6, 296, 304, 65);

  // Tab moves Button1, Button2, Button3, then the fields alternating between the two rows.
  QWidget *previous = buttons_[0];
  for (QWidget *next : {static_cast<QWidget *>(buttons_[1]), static_cast<QWidget *>(buttons_[2]),
                        static_cast<QWidget *>(edits_[0]), static_cast<QWidget *>(edits_[1]),
                        static_cast<QWidget *>(edits_[2]), static_cast<QWidget *>(edits_[3]),
                        static_cast<QWidget *>(edits_[4]), static_cast<QWidget *>(edits_[5])}) {
    setTabOrder(previous, next);
    previous = next;
  }

  // The creation event: every control exists now.
  initbool(*state_);
}

TForm1::~TForm1() {
  if (noDropShown_)
    QGuiApplication::restoreOverrideCursor();
}

AutoSizeLabel *TForm1::AddLabel(LabelId id, int left, int top, Back back, QColor background, QColor ink,
                                int pixels, bool bold) {
  auto *label = new AutoSizeLabel(this);
  label->setObjectName(QStringLiteral("Label%1").arg(static_cast<int>(id)));
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setMargin(0);
  label->setIndent(0);
  label->setFont(WindowFont(pixels, bold));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, ink);
  if (back == Back::Own) {
    palette.setColor(QPalette::Window, background);
    label->setAutoFillBackground(true);
  }
  label->setPalette(palette);
  label->move(left, top);
  label->SetCaption(ToQString(InitialText(id)));
  labels_[static_cast<int>(id) - 1] = label;
  return label;
}

ShapeRect *TForm1::AddShape(const char *name, int left, int top, int width, int height) {
  auto *shape = new ShapeRect(this);
  shape->setObjectName(QString::fromLatin1(name));
  shape->setGeometry(left, top, width, height);
  return shape;
}

QPushButton *TForm1::AddButton(int number, int left, int top, const char *text) {
  auto *button = new FormButton(QString::fromLatin1(text), this);
  button->setObjectName(QStringLiteral("Button%1").arg(number));
  button->setGeometry(left, top, 121, 33);
  button->setFont(WindowFont(13, false));
  button->setAutoDefault(false);
  buttons_[number - 1] = button;
  return button;
}

QLineEdit *TForm1::AddEdit(EditId id, int left, int top, int width) {
  auto *edit = new QLineEdit(this);
  edit->setObjectName(QStringLiteral("Edit%1").arg(static_cast<int>(id)));
  edit->setGeometry(left, top, width, 24);
  edit->setFont(WindowFont(13, false));
  // Every change of the text, typed or set, runs the field's change handler.
  connect(edit, &QLineEdit::textChanged, this,
          [this, change = ChangeHandler(id)] { Run([this, change] { change(*state_, *this); }); });
  edits_[static_cast<int>(id) - 1] = edit;
  return edit;
}

QFileDialog *TForm1::dialog(DialogId id) {
  QFileDialog *&dialog = dialogs_[static_cast<int>(id)];
  if (dialog)
    return dialog;
  static constexpr const char *kNames[] = {"OpenDialog1", "OpenDialog2", "SaveDialog1"};
  const bool save = id == DialogId::SaveDialog1;
  // The platform's standard dialog with default settings: no filter, no title, no default extension, no
  // start folder. The chosen file need not exist, and saving over a file asks nothing.
  dialog = new FileDialog(this);
  dialog->setObjectName(QString::fromLatin1(kNames[static_cast<int>(id)]));
  dialog->setWindowTitle(QString());
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog->setSizeGripEnabled(true);
  return dialog;
}

template <class Command> void TForm1::Run(Command command) {
  RunCommand(*this, command);
}

void TForm1::SetText(LabelId id, std::u16string_view text) {
  label(id)->SetCaption(ToQString(text));
}

std::u16string TForm1::FieldText(EditId id) const {
  return ToU16(edit(id)->text());
}

std::optional<std::u16string> TForm1::RunDialog(DialogId id, std::u16string_view fileName) {
  QFileDialog &chooser = *dialog(id);
  const QString name = ToQString(fileName);
  chooser.selectFile(name);
  const std::optional<QString> chosen = ExecDialog(chooser, name);
  if (!chosen)
    return std::nullopt;
  return ToU16(*chosen);
}

std::optional<QString> TForm1::ExecDialog(QFileDialog &chooser, const QString &) {
  if (chooser.exec() != QDialog::Accepted)
    return std::nullopt;
  const QStringList files = chooser.selectedFiles();
  return files.isEmpty() ? QString() : files.first();
}

void TForm1::ShowError(std::u16string_view text) {
  QMessageBox box(QMessageBox::Critical, QString::fromLatin1(kApplicationTitle), ToQString(text),
                  QMessageBox::Ok, this);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  // A row of the box's own width under everything, so that the box is never narrower than its caption.
  if (auto *grid = qobject_cast<QGridLayout *>(box.layout())) {
    const QMargins margins = grid->contentsMargins();
    const int width = CaptionWidth(box.windowTitle()) - margins.left() - margins.right();
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
  }
  ExecErrorBox(box);
}

void TForm1::ExecErrorBox(QMessageBox &box) {
  box.exec();
}

void TForm1::CentreOnScreen() {
  centreFrame_ = true;
  Centre();
}

void TForm1::Centre() {
  const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen)
    return;
  const QRect area = screen->availableGeometry();
  QRect frame = frameGeometry();
  frame.moveCenter(area.center());
  // On a screen lower than the window the title bar stays on the screen, where it can be grabbed.
  if (frame.top() < area.top())
    frame.moveTop(area.top());
  move(frame.topLeft());
}

bool TForm1::event(QEvent *event) {
  const bool handled = QWidget::event(event);
  // A window manager's frame is known only once the window is on the screen: centred before that, the
  // client area was centred and the framed window sat lower by half the title bar. Centre once more when
  // the frame first shows.
  if (centreFrame_ && (event->type() == QEvent::Move || event->type() == QEvent::Show) &&
      frameGeometry() != geometry()) {
    centreFrame_ = false;
    Centre();
  }
  return handled;
}

void TForm1::mousePressEvent(QMouseEvent *event) {
  // A press on bare window area starts a drag that nothing accepts: the no-drop pointer until release.
  if (event->button() == Qt::LeftButton && !childAt(event->position().toPoint()) && !noDropShown_) {
    QGuiApplication::setOverrideCursor(Qt::ForbiddenCursor);
    noDropShown_ = true;
  }
  QWidget::mousePressEvent(event);
}

void TForm1::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton && noDropShown_) {
    QGuiApplication::restoreOverrideCursor();
    noDropShown_ = false;
  }
  QWidget::mouseReleaseEvent(event);
}

void TForm1::resizeEvent(QResizeEvent *event) {
  // The splitter runs the full height; everything else keeps its place from the top-left corner.
  splitter_->resize(splitter_->width(), height());
  QWidget::resizeEvent(event);
}
