// Text between the controls (UTF-8 std::string) and Qt (QString), and the
// rule for every text that comes from outside (names, messages, patterns):
// it is shown as it is, never read as markup.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace qn::qt {

inline QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// A tool tip that shows text literally. Qt reads a tip that looks like markup
// as rich text (a name "<b>Tank</b>" would be bold, "<img src=...>" would
// load a file), so such a text is escaped into a rich tip of its own.
QString PlainTip(const QString& text);

// "cmdClearFilter" -> "Clear Filter": a readable name for a control nobody
// captioned.
QString Humanize(const std::string& name);
// A caption without its accelerator marks ("&Open" -> "Open").
QString WithoutAccelerator(const std::string& caption);

}  // namespace qn::qt
