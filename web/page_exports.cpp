// SPDX-License-Identifier: MIT
// The functions the page's script calls (web/page.js). Texts cross as UTF-16 code units with a length,
// unit for unit, so that any name the browser gives survives. Each event returns 1 when its command ran to
// its end and 0 when it was abandoned (the error box then has a text); the script then reads the labels
// whose bits web_changed_labels gives and the error box's text.
#include "web/page_session.h"

#include <emscripten/emscripten.h>

#include <memory>
#include <optional>
#include <string>

namespace {

PageSession &Session() {
  static PageSession session;
  return session;
}

std::optional<std::u16string> Chosen(const char16_t *text, int length) {
  if (length < 0)
    return std::nullopt;
  return std::u16string(text, static_cast<size_t>(length));
}

// The last text handed to the script, kept until the next one.
std::u16string handedOut;

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int web_start() {
  Session();
  return 1;
}

EMSCRIPTEN_KEEPALIVE int web_field_changed(int field, const char16_t *text, int length) {
  if (field < 1 || field > 6)
    return 0;
  return Session().FieldChanged(static_cast<EditId>(field),
                                std::u16string_view(text, static_cast<size_t>(length)));
}

// length -1: the dialog was cancelled.
EMSCRIPTEN_KEEPALIVE int web_select_grid(const char16_t *path, int length) {
  return Session().SelectGridClicked(Chosen(path, length));
}

EMSCRIPTEN_KEEPALIVE int web_select_point_file(const char16_t *path, int length) {
  return Session().SelectPointFileClicked(Chosen(path, length));
}

EMSCRIPTEN_KEEPALIVE int web_output_to_file(const char16_t *path, int length) {
  return Session().OutputToFileClicked(Chosen(path, length));
}

EMSCRIPTEN_KEEPALIVE unsigned web_changed_labels() {
  return Session().Window().TakeChangedLabels();
}

// A label's text: its units at web_text(), web_text_length() of them.
EMSCRIPTEN_KEEPALIVE void web_take_label(int label) {
  handedOut = label >= 1 && label <= 20 ? Session().Window().Text(static_cast<LabelId>(label)) : u"";
}

// The error box's text since the last call; returns 0 when none was shown.
EMSCRIPTEN_KEEPALIVE int web_take_error() {
  std::optional<std::u16string> error = Session().Window().TakeError();
  handedOut = error ? *error : u"";
  return error.has_value();
}

EMSCRIPTEN_KEEPALIVE const char16_t *web_text() {
  return handedOut.data();
}

EMSCRIPTEN_KEEPALIVE int web_text_length() {
  return static_cast<int>(handedOut.size());
}
}
