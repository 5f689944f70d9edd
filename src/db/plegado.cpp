#include "db/plegado.h"

namespace db {

QString plegarTexto(const QString& s) {
  QString r = s;
  for (QChar& c : r) {
    const char16_t u = c.unicode();
    if (u < u'a') continue;
    if (u <= u'z') c = QChar(static_cast<char16_t>(u - 0x20));
    else if (u >= 0xE0 && u <= 0xFE && u != 0xF7) c = QChar(static_cast<char16_t>(u - 0x20));
    else if (u == 0x0161 || u == 0x0153 || u == 0x017E) c = QChar(static_cast<char16_t>(u - 1));
    else if (u == 0x00FF) c = QChar(0x0178);
  }
  return r;
}

QString formaComparacion(const QString& s) {
  qsizetype n = s.size();
  while (n > 0 && s.at(n - 1) == QLatin1Char(' ')) --n;
  return plegarTexto(n == s.size() ? s : s.left(n));
}

QString claveTextoSql(const QString& operandoSql) {
  QString r = QStringLiteral("hex(upper(rtrim(") + operandoSql + QStringLiteral(")))");
  for (const auto& p : kPasosClave)
    r = QStringLiteral("replace(") + r + QStringLiteral(",'") + QLatin1String(p.de) + QStringLiteral("','") + QLatin1String(p.a) +
        QStringLiteral("')");
  return r;
}

}  // namespace db
