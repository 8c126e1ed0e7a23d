// SPDX-License-Identifier: MIT
// The main window Form1 of class TForm1: a thin Qt layer that lays out the controls over the background
// picture and gives the commands the Window interface. It holds the AppState; the state and every rule of
// the commands live in the engine, so nothing here needs testing beyond the look and the wiring.
//
// Not for: any command logic. Every handler only forwards to its command through RunCommand.
#pragma once

#include "base/window.h"
#include "state/appstate.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QFileDialog;
class QLineEdit;
class QMessageBox;
class QPushButton;

// The application title: the window's caption and the error box's caption.
inline constexpr char kApplicationTitle[] = "Grid Interpolation";
// Where the background picture is stored (a Qt resource).
inline constexpr char kBackgroundResource[] = ":/resources/background.jpg";
inline constexpr char kIconResource[] = ":/resources/icon.png";

// The client area at start, in pixels.
inline constexpr int kClientWidth = 878;
inline constexpr int kClientHeight = 585;

// The font family the controls ask for, and the one used in its place: "MS Sans Serif" where the system
// has it, else DejaVu Sans, else the system's general font. Pixel heights stay the same either way.
QString DefaultFontFamily();
// The window's font at a character height in pixels, regular or bold.
QFont WindowFont(int pixels, bool bold);

// Texts cross between the engine and Qt unit for unit: lone surrogates (bytes that were not UTF-8 in a
// file name) survive both ways.
QString ToQString(std::u16string_view text);
std::u16string ToU16(const QString &text);

// A label that sizes itself to its text, growing to the right from its left edge. An empty text measures
// as one space, so an empty label with a background still shows as a thin strip.
class AutoSizeLabel : public QLabel {
public:
  using QLabel::QLabel;
  void SetCaption(const QString &text);
};

// A rectangle: white fill inside a one-pixel black outline.
class ShapeRect : public QWidget {
public:
  using QWidget::QWidget;

protected:
  void paintEvent(QPaintEvent *event) override;
};

class TForm1 : public QWidget, public Window {
  Q_OBJECT

public:
  // backgroundPath: the JPEG to show behind the controls (tests pass a missing or damaged one). A picture
  // that cannot be decoded leaves the window on its button-face colour.
  explicit TForm1(const QString &backgroundPath = QString::fromLatin1(kBackgroundResource),
                  QWidget *parent = nullptr);
  ~TForm1() override;

  // Window: what the commands may ask.
  void SetText(LabelId label, std::u16string_view text) override;
  std::u16string FieldText(EditId field) const override;
  std::optional<std::u16string> RunDialog(DialogId dialog, std::u16string_view fileName) override;
  void ShowError(std::u16string_view text) override;

  AppState &state() { return *state_; }
  AutoSizeLabel *label(LabelId id) const { return labels_[static_cast<int>(id) - 1]; }
  QLineEdit *edit(EditId id) const { return edits_[static_cast<int>(id) - 1]; }
  QPushButton *button(int number) const { return buttons_[number - 1]; }
  // The dialog, created with its settings on first use (building three file dialogs would slow start-up).
  QFileDialog *dialog(DialogId id);
  // Whether the background picture was decoded.
  bool HasBackground() const { return hasBackground_; }

  // Moves the window so that it is centred on its screen, frame included: once more when the window
  // manager's frame first shows, if that comes later.
  void CentreOnScreen();

protected:
  // Shows the prepared dialog modally and returns the chosen path, or nothing on Cancel. fileName is the
  // name the command put into the dialog. Tests override this to answer without blocking.
  virtual std::optional<QString> ExecDialog(QFileDialog &dialog, const QString &fileName);
  // Shows the prepared error box modally until OK. Tests override this to record the box.
  virtual void ExecErrorBox(QMessageBox &box);

  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  bool event(QEvent *event) override;

private:
  enum class Back { Transparent, Own };
  // The label with its initial text from the catalogue.
  AutoSizeLabel *AddLabel(LabelId id, int left, int top, Back back, QColor background, QColor ink, int pixels,
                          bool bold);
  ShapeRect *AddShape(const char *name, int left, int top, int width, int height);
  QPushButton *AddButton(int number, int left, int top, const char *text);
  QLineEdit *AddEdit(EditId id, int left, int top, int width);
  template <class Command> void Run(Command command);
  void Centre();

  std::unique_ptr<AppState> state_;
  std::array<AutoSizeLabel *, 20> labels_{};
  std::array<QLineEdit *, 6> edits_{};
  std::array<QPushButton *, 3> buttons_{};
  std::array<QFileDialog *, 3> dialogs_{};
  QWidget *splitter_ = nullptr;
  bool hasBackground_ = false;
  bool noDropShown_ = false;
  bool centreFrame_ = false; // centre again when the frame first shows
};
