// SPDX-License-Identifier: MIT
// DrawPicture: the parts of the picture (picture_draw.h) in their order, and the PNG; the points of a
// point file as Select point file reads them.
#include "import/picture.h"

#include "base/failure.h"
#include "batch/pointfile.h"
#include "grid/interpolate.h"
#include "import/picture_draw.h"
#include "state/command.h"
#include "textio/codepage.h"
#include "textio/extended.h"

#include <cairo.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

using namespace picture_parts;

namespace {

// One deleter for both cairo handle types: unique_ptr calls the overload that matches the pointer
// it holds, so each is released on every way out, a thrown Failure included.
struct CairoDeleter {
  void operator()(cairo_surface_t *surface) const { cairo_surface_destroy(surface); }
  void operator()(cairo_t *cr) const { cairo_destroy(cr); }
};

// Cairo hands over the encoded PNG in pieces, in file order; closure is the std::string given to
// cairo_surface_write_to_png_stream, and each piece is added at its end.
cairo_status_t AppendPng(void *closure, const unsigned char *data, unsigned int length) {
  static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// A window whose one dialog answer is the point file, and which keeps the error box's and the status
// label's texts.
class PointWindow : public Window {
public:
  explicit PointWindow(std::u16string path) : path_(std::move(path)) {}
  void SetText(LabelId label, std::u16string_view text) override {
    // Texts for other labels are dropped; a later text for this label replaces the earlier one.
    if (label == LabelId::Label18)
      status = std::u16string(text);
  }
  std::u16string FieldText(EditId) const override { return {}; }
  std::optional<std::u16string> RunDialog(DialogId, std::u16string_view) override {
    // The path is given out once: the exchange leaves nullopt behind, so a second dialog gets no
    // answer instead of the same file again.
    return std::exchange(path_, std::nullopt);
  }
  void ShowError(std::u16string_view text) override { error = std::u16string(text); }

  std::u16string status, error;

private:
  std::optional<std::u16string> path_;
};

} // namespace

Picture DrawPicture(const AppState &state, std::string_view name, const std::vector<PicturePoint> &points,
                    bool hasPoints, int maxWidth) {
  // Scanned once and shared, so that the nodes, the colour bar, its scale, the title and the
  // legend all rest on the same range and counts.
  const Heights heights = ScanHeights(state);
  Picture picture;
  PictureLayout &layout = picture.layout;
  layout = PlanPicture(state.GridArea, state.nlat, state.nlon, points, maxWidth);

  std::unique_ptr<cairo_surface_t, CairoDeleter> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, layout.width, layout.height));
  // Cairo reports a failed creation through the status of the object it returns, not through a
  // null pointer.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    throw Failure(std::string("cannot draw the picture: ") +
                  cairo_status_to_string(cairo_surface_status(surface.get())));
  std::unique_ptr<cairo_t, CairoDeleter> context(cairo_create(surface.get()));
  cairo_t *cr = context.get();
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  // DrawNodes is given the surface and not the context, so the white background must have reached
  // the surface first.
  cairo_surface_flush(surface.get());

  const std::vector<uint32_t> colours = MapColours();
  // Later steps paint over earlier ones: the graticule lies on the nodes and the markers on both.
  // The fonts must be set before the first label, and DrawPoints must precede DrawLegend, which
  // prints its counts.
  DrawNodes(surface.get(), layout, state, heights, colours);
  SetUpFonts(cr);
  DrawGraticule(cr, layout);
  DrawFrames(cr, layout);
  picture.counts = DrawPoints(cr, layout, points);
  FillColourBar(surface.get(), layout, heights, colours);
  DrawBarScale(cr, layout, heights);
  DrawTitle(cr, layout, name, state, heights);
  DrawLegend(cr, layout, heights, hasPoints, picture.counts);

  // A cairo context keeps its first error and ignores drawing after it, so one check here covers
  // all the drawing calls above.
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS)
    throw Failure(std::string("cannot draw the picture: ") + cairo_status_to_string(cairo_status(cr)));
  cairo_surface_flush(surface.get());
  const cairo_status_t written = cairo_surface_write_to_png_stream(surface.get(), AppendPng, &picture.png);
  if (written != CAIRO_STATUS_SUCCESS)
    throw Failure(std::string("cannot encode the picture: ") + cairo_status_to_string(written));
  return picture;
}

std::vector<PicturePoint> ReadPicturePoints(AppState &state, const std::string &path) {
  // The point file goes through the same handler as the button, with this window standing in for
  // the user; the points end up in state.PointList, replacing what state held.
  PointWindow window(DecodeText(path));
  RunCommand(window, [&] { Button2Click(state, window); });
  if (!window.error.empty())
    throw Failure("cannot read the point file " + path + ": " + EncodeText(window.error));
  // Reached when no error box was shown: the status label's text, if there is one, then gives the
  // reason.
  if (!state.PointsValid)
    throw Failure(
        path + ": " +
        (window.status.empty() ? std::string("not a valid point file") : EncodeText(window.status)));
  const GridAreaRecord &area = state.GridArea;
  const float lat1 = ToSingle(area.lat1), lat2 = ToSingle(area.lat2);
  const float lon1 = ToSingle(area.lon1), lon2 = ToSingle(area.lon2);
  const PointListRecord &list = state.PointList;
  std::vector<PicturePoint> points;
  points.reserve(static_cast<std::size_t>(list.pointCount));
  // The list counts from 1, so pointCount itself is a valid index; with 0 points the result is
  // empty.
  for (int32_t i = 1; i <= list.pointCount; ++i) {
    PicturePoint point{list.pointLat[i], list.pointLon[i], false, EncodeText(list.pointName[i])};
    // For a name of spaces only, find_first_not_of gives npos and the whole name is erased; the
    // third point is then called "point 3".
    point.name.erase(0, point.name.find_first_not_of(' ')); // names shorter than 10 are right-aligned
    if (point.name.empty())
      point.name = "point " + std::to_string(i);
    try {
      // The comparison is strict: a height of exactly -900000000 makes the point an outside one.
      point.inside = InterpolateGrid(state.GridValues, state.nlat, state.nlon, lat1, lat2, lon1, lon2,
                                     point.lat, point.lon) > kPictureOutsideHeight;
    } catch (const Failure &) {
      point.inside = false; // no height for it: Output to file would stop there
    }
    points.push_back(point);
  }
  return points;
}
