// The errors the controls raise on top of the standard ones.
#pragma once

#include "platform/Error.h"

namespace qn::controls::errors {

// Builds the control errors as values, each pairing a fixed number with its message; nothing is
// thrown here, so the caller writes the throw. PropertyReadOnly and TextReadOnly share number 383,
// so code that tells errors apart by number sees them as one.
inline Error ElementNotFound() { return Error(35601, "Element not found"); }
inline Error KeyNotUnique() { return Error(35602, "Key is not unique in collection"); }
inline Error IndexOutOfBounds() { return Error(35600, "Index out of bounds"); }
inline Error InvalidPropertyValue() { return Error(380, "Invalid property value"); }
inline Error InvalidPropertyArrayIndex() { return Error(381, "Invalid property array index"); }
inline Error PropertyReadOnly() { return Error(383, "Property is read-only"); }
inline Error TextReadOnly() { return Error(383, "'Text' property is read-only"); }
inline Error AlreadyShown() { return Error(400, "Form already displayed; can't show modally"); }

}  // namespace qn::controls::errors
