#include "platform/qt/Fonts.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QStringList>
#include <cmath>

#include "platform/controls/Declaration.h"
#include "platform/qt/Twips.h"

namespace qn::qt {

namespace {
// The declared font: 8.25 pt (11 pixels at 96 dpi) has a 6-pixel base unit.
constexpr double kDesignedPoints = 8.25;
constexpr double kDesignedUnit = 6;
}  // namespace

int BaseUnit(const QFont& font) {
  const double extent =
      QFontMetricsF(font).horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  return static_cast<int>((extent / 26 + 1) / 2);
}

QFont FormFont(double points, bool bold, bool italic) {
  if (!(points > 0 && points < 200)) points = kDesignedPoints;
  QFont font = QApplication::font();
  QStringList families{"Liberation Sans", "Arimo", "Arial"};
  families << font.families();
  if (!families.contains(font.family())) families << font.family();
  font.setFamilies(families);
  font.setBold(bold);
  font.setItalic(italic);
  // A desktop font larger than the default scales the layout and the text alike.
  const double scale = LayoutScale();
  const int designed_px = std::max(1, static_cast<int>(std::lround(points * scale * 96.0 / 72.0)));
  const int designed_unit =
      std::max(1, static_cast<int>(std::lround(kDesignedUnit * scale * points / kDesignedPoints)));
  // Never below three quarters of the declared size: a little wider text is
  // better than unreadable text (labels elide what still does not fit).
  const int floor_px = std::max(1, designed_px * 3 / 4);
  int px = designed_px;
  font.setPixelSize(px);
  while (px > floor_px && BaseUnit(font) > designed_unit) font.setPixelSize(--px);
  return font;
}

QFont FormFont(const controls::Font& declared) {
  return FormFont(declared.Size, declared.Bold, declared.Italic);
}

}  // namespace qn::qt
