// The font a form is drawn in. The forms are laid out in twips for their
// declared face and size (8.25 pt, whose dialog base unit is 6 pixels wide at
// 96 dpi); the face is rarely installed, so the window uses a face with the
// same metrics where there is one (Liberation Sans, Arimo, Arial), else the
// desktop's sans face, at the declared size, made smaller until its average
// letter is no wider than the declared font's. Text then fits the places it
// was designed for. A desktop font larger than the default scales the size
// as it scales the layout (LayoutScale, Twips.h).
#pragma once

#include <QFont>

namespace qn::controls {
struct Font;
}

namespace qn::qt {

// The font for a declared size in points; bold and italic as declared.
QFont FormFont(double points, bool bold = false, bool italic = false);
QFont FormFont(const controls::Font& declared);
// The dialog base unit of a font (average width of the Latin letters, rounded
// as the forms' designer measures it), in pixels.
int BaseUnit(const QFont& font);

}  // namespace qn::qt
