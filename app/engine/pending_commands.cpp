// Placeholders for the commands that are still being built, so that the window and the console front end
// link in the meantime. Each is removed when its command lands.
#include "app/failure.h"
#include "grid/gridfile.h"

void Button1Click(AppState &, Window &) {
  throw Failure("Select grid is not available yet");
}
