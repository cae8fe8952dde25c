/*
 * Turns program strings into text fit for the user: tool tips that show markup literally, readable
 * words from control names, and captions without their accelerator marks.
 */
#include "platform/qt/QtText.h"

#include <QTextDocument>
#include <cctype>

namespace qn::qt {

QString PlainTip(const QString& text) {
  if (text.isEmpty() || !Qt::mightBeRichText(text)) return text;
  return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}

// Drops at most one prefix, and only before a capital, then puts a space between a lower-case
// letter and a capital: "cmdSaveAs" gives "Save As", while "cmdsave" stays whole.
QString Humanize(const std::string& name) {
  static const char* prefixes[] = {"frame", "cmd", "lbl", "txt", "lst", "cbo", "cb", "mnu", "img"};
  std::string rest = name;
  for (const char* p : prefixes) {
    std::string_view pv(p);
    if (rest.size() > pv.size() && rest.compare(0, pv.size(), pv) == 0 &&
        std::isupper(static_cast<unsigned char>(rest[pv.size()]))) {
      rest = rest.substr(pv.size());
      break;
    }
  }
  std::string out;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (i > 0 && std::isupper(static_cast<unsigned char>(rest[i])) &&
        std::islower(static_cast<unsigned char>(rest[i - 1])))
      out += ' ';
    out += rest[i];
  }
  return Q(out);
}

// "Save && E&xit" gives "Save & Exit"; a lone & at the very end is kept.
QString WithoutAccelerator(const std::string& caption) {
  QString s = Q(caption);
  QString out;
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s[i] == '&' && i + 1 < s.size()) {
      out += s[++i];
      continue;
    }
    out += s[i];
  }
  return out;
}

}  // namespace qn::qt
