#include "platform/qt/Icons.h"

#include <QApplication>
#include <QFile>
#include <QPalette>
#include <QHash>
#include <QString>

// The pictures live in a static library: their registration must be pulled in.
static void InitResources() { Q_INIT_RESOURCE(icons); }

namespace qn::qt {

namespace {

QString PathFor(std::string_view key, bool disabled, bool tool = false) {
  QString name = QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
  static const bool registered = (InitResources(), true);
  (void)registered;
  if (name.isEmpty() || name.contains('/')) return {};
  QString path = QString(":/qn/icons/") + (tool ? "tool-" : "") + name + (disabled ? "-disabled" : "") + ".svg";
  return QFile::exists(path) ? path : QString();
}

// Icons are cached by key: a list of a million rows asks for the same few.
QIcon Cached(std::string_view key, bool disabled) {
  static QHash<QString, QIcon> cache;
  QString id = QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())) +
               (disabled ? "/d" : "/n");
  auto it = cache.constFind(id);
  if (it != cache.constEnd()) return *it;
  QIcon icon;
  if (QString path = PathFor(key, disabled); !path.isEmpty()) icon = QIcon(path);
  cache.insert(id, icon);
  return icon;
}

}  // namespace

QIcon IconFor(std::string_view key) { return Cached(key, false); }

QIcon DisabledIconFor(std::string_view key) { return Cached(key, true); }

QIcon ToolIcon(std::string_view normal_key, std::string_view disabled_key) {
  // A tool has a picture of its own ("tool-"), else the list's one; on a
  // dark palette its light version ("-dark") where it has one, whose lines
  // stay visible there.
  QString normal;
  if (QApplication::palette().color(QPalette::Window).lightness() < 128)
    normal = PathFor(std::string(normal_key) + "-dark", false, true);
  if (normal.isEmpty()) normal = PathFor(normal_key, false, true);
  if (normal.isEmpty()) normal = PathFor(normal_key, false);
  if (normal.isEmpty()) return {};
  QIcon icon(normal);  // the scalable engine: sharp at any device pixel ratio
  QString disabled = PathFor(disabled_key.empty() ? normal_key : disabled_key, true, true);
  if (!disabled.isEmpty()) icon.addFile(disabled, QSize(), QIcon::Disabled);
  return icon;
}

}  // namespace qn::qt
