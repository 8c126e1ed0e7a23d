// SPDX-License-Identifier: MIT
// The functions the page's script calls (web/page.js). Texts cross as UTF-16 code units with a length,
// unit for unit, so that any name the browser gives survives. Each event returns 1 when its command ran to
// its end and 0 when it was abandoned (the error box then has a text); the script then reads the labels
// whose bits web_changed_labels gives and the error box's text. With a model open, an event may also
// return 2: it wants bytes of the model's file (web_model_wanted), which the script hands in
// (web_model_put) before it raises the same event again. Offsets and sizes in the file cross as doubles,
// exact up to 2^53.
#include "web/page_session.h"

#include <emscripten/emscripten.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
// The chunks of the model's file the last round wanted, as the script reads them.
std::vector<double> wantedChunks;

int Outcome(PageOutcome outcome) {
  return static_cast<int>(outcome);
}

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int web_start() {
  Session();
  return 1;
}

EMSCRIPTEN_KEEPALIVE int web_field_changed(int field, const char16_t *text, int length) {
  if (field < 1 || field > 6)
    return 0;
  return Outcome(Session().FieldChanged(static_cast<EditId>(field),
                                        std::u16string_view(text, static_cast<size_t>(length))));
}

// length -1: the dialog was cancelled.
EMSCRIPTEN_KEEPALIVE int web_select_grid(const char16_t *path, int length) {
  return Outcome(Session().SelectGridClicked(Chosen(path, length)));
}

EMSCRIPTEN_KEEPALIVE int web_select_point_file(const char16_t *path, int length) {
  return Outcome(Session().SelectPointFileClicked(Chosen(path, length)));
}

EMSCRIPTEN_KEEPALIVE int web_output_to_file(const char16_t *path, int length) {
  return Outcome(Session().OutputToFileClicked(Chosen(path, length)));
}

// Open a geoid model, step 1: a file of size bytes was chosen. Its first bytes may be handed in next.
EMSCRIPTEN_KEEPALIVE void web_model_chosen(double size) {
  Session().ModelChosen(size >= 0 && size <= 9007199254740992.0 ? static_cast<uint64_t>(size) : 0);
}

// Step 2, raised again after each round that wanted bytes: the file, named name[0, length), becomes the grid.
EMSCRIPTEN_KEEPALIVE int web_open_model(const char16_t *name, int length) {
  return Outcome(Session().OpenModelClicked(std::u16string_view(name, static_cast<size_t>(length))));
}

// The script could not read what the open of the chosen model wanted: the grid stays what it was.
EMSCRIPTEN_KEEPALIVE void web_model_open_abandoned() {
  Session().ModelOpenAbandoned();
}

// The bytes a chunk of the model's file holds.
EMSCRIPTEN_KEEPALIVE int web_model_chunk_size() {
  return static_cast<int>(PageModelBytes::kChunk);
}

// The chunks the last round wanted: their count, their numbers (doubles) at web_model_wanted_list(); -1
// when it wanted the whole file (a grid file) in the in-memory folder.
EMSCRIPTEN_KEEPALIVE int web_model_wanted() {
  wantedChunks.clear();
  PageModelBytes *bytes = Session().ModelBytes();
  if (!bytes)
    return 0;
  if (bytes->WantsWhole())
    return -1;
  for (const uint64_t chunk : bytes->Wanted())
    wantedChunks.push_back(static_cast<double>(chunk));
  return static_cast<int>(wantedChunks.size());
}

EMSCRIPTEN_KEEPALIVE const double *web_model_wanted_list() {
  return wantedChunks.data();
}

// count bytes of the file from offset (a multiple of the chunk size), at bytes; with onlyWanted, only the
// chunks the last round wanted are kept.
EMSCRIPTEN_KEEPALIVE void web_model_put(double offset, const unsigned char *bytes, int count,
                                        int onlyWanted) {
  if (PageModelBytes *model = Session().ModelBytes(); model && offset >= 0 && count >= 0)
    model->Put(static_cast<uint64_t>(offset), bytes, static_cast<std::size_t>(count), onlyWanted != 0);
}

// The whole file is now in the in-memory folder under the model's name.
EMSCRIPTEN_KEEPALIVE void web_model_whole() {
  if (PageModelBytes *model = Session().ModelBytes())
    model->PutWhole();
}

// Bytes of the model's file the engine holds.
EMSCRIPTEN_KEEPALIVE double web_model_held() {
  PageModelBytes *model = Session().ModelBytes();
  return model ? static_cast<double>(model->HeldBytes()) : 0;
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
