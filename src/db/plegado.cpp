/*
 * Implements the byte-level letter folding and the SQL text of the matching lookup key.
 */
#include "db/plegado.h"

namespace db {

void plegarUtf8(const unsigned char* p, int n, unsigned char* r) {
  for (int i = 0; i < n; ++i) {
    const unsigned char c = p[i];
    r[i] = c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 0x20) : c;
    // Only the lead bytes 0xC3 and 0xC5 start the two-byte letters folded here; a lead byte at the
    // very end is copied alone.
    if ((c != 0xC3 && c != 0xC5) || i + 1 >= n) continue;
    const unsigned char d = p[++i];
    r[i] = d;
    if (c == 0xC3) {
      if (d >= 0xA0 && d <= 0xBE && d != 0xB7) r[i] = static_cast<unsigned char>(d - 0x20);  // à..þ but ÷
      else if (d == 0xBF) r[i - 1] = 0xC5, r[i] = 0xB8;                                       // ÿ -> Ÿ
    } else if (d == 0xA1 || d == 0x93 || d == 0xBE) {
      r[i] = static_cast<unsigned char>(d - 1);  // š œ ž -> Š Œ Ž
    }
  }
}

QString claveTextoSql(const QString& operandoSql) {
  // rtrim and upper handle spaces and A-Z; each kPasosClave step then rewrites hex digits.
  QString r = QStringLiteral("hex(upper(rtrim(") + operandoSql + QStringLiteral(")))");
  for (const auto& p : kPasosClave)
    r = QStringLiteral("replace(") + r + QStringLiteral(",'") + QLatin1String(p.de) + QStringLiteral("','") + QLatin1String(p.a) +
        QStringLiteral("')");
  return r;
}

}  // namespace db
