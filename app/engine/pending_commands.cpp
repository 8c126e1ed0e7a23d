// Placeholders for the commands that are still being built, so that the window and the console front end
// link in the meantime. Each is removed when its command lands.
#include "app/failure.h"
#include "batch/pointfile.h"
#include "batch/resultfile.h"
#include "entry/entry.h"
#include "grid/gridfile.h"

void Button2Click(AppState &, Window &) {
  throw Failure("Select point file is not available yet");
}
void Button3Click(AppState &, Window &) {
  throw Failure("Output to file is not available yet");
}
void EditChange(AppState &, Window &, EditId) {}
