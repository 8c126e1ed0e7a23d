// SPDX-License-Identifier: MIT
// What a command may ask of the window: set a label's text, read a field's text, run a file dialog, show
// the error box. The Qt window implements it for the desktop, the console front end for scripts, and
// tests implement it with a scripted fake. Commands never see anything else of the window.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Labels keep their designer names; the value is the number in the name.
enum class LabelId {
  Label1 = 1,
  Label2,
  Label3,
  Label4,
  Label5,
  Label6,
  Label7,
  Label8,
  Label9,
  Label10,
  Label11,
  Label12,
  Label13,
  Label14,
  Label15,
  Label16,
  Label17,
  Label18,
  Label19,
  Label20
};

// The six position fields: Edit1/3/5 latitude degrees, minutes, seconds; Edit2/4/6 longitude.
enum class EditId { Edit1 = 1, Edit2, Edit3, Edit4, Edit5, Edit6 };

enum class DialogId { OpenDialog1, OpenDialog2, SaveDialog1 };

class Window {
public:
  virtual ~Window() = default;

  virtual void SetText(LabelId label, std::u16string_view text) = 0;
  virtual std::u16string FieldText(EditId field) const = 0;

  // Sets the dialog's file name, shows it modally and returns the chosen path, or nothing when the user
  // cancels.
  virtual std::optional<std::u16string> RunDialog(DialogId dialog, std::u16string_view fileName) = 0;

  // Shows the modal error box with the given text (already ending in its full stop) and waits for OK.
  virtual void ShowError(std::u16string_view text) = 0;
};
