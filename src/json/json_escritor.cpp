// The JSON writer: query rows to the list of objects sent to the server, every value a string,
// and the escaping of texts by their Windows-1252 code.
#include "core/conversiones.h"
#include "json/c_string_builder.h"
#include "json/json.h"

namespace {

// Appends to a QString with the builder's calls, so that one escaper serves both.
struct AnexoTexto {
  QString& s;
  void Append(QStringView v) { s.append(v); }
  void Append(QLatin1StringView v) { s.append(v); }
  void Append(QChar c) { s.append(c); }
};

// "\u" and the code as four upper-case hexadecimal digits.
template <class Destino>
void escribirCodigo(Destino& sb, int codigo) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  const char16_t t[6] = {u'\\', u'u', kHex[(codigo >> 12) & 15], kHex[(codigo >> 8) & 15], kHex[(codigo >> 4) & 15],
                         kHex[codigo & 15]};
  sb.Append(QStringView(t, 6));
}

template <class Destino>
void escaparEn(Destino& sb, QStringView texto, bool conApostrofos = false) {
  const QChar* d = texto.data();
  const qsizetype n = texto.size();
  qsizetype inicio = 0;  // start of the pending run of characters written as they are
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t u = d[i].unicode();
    if (u >= 32 && u <= 127 && u != u'"' && (u != u'\'' || conApostrofos) && u != u'\\' && u != u'&' && u != u'{' && u != u'}')
      continue;
    const int codigo = vb::codigoAnsi(d[i]);
    // A character outside the code page has code 63 ("?") and is written as it is; the wire
    // encoding turns it into "?".
    if (codigo == 63 && u != u'?') continue;
    if (i > inicio) sb.Append(QStringView(d + inicio, i - inicio));
    inicio = i + 1;
    switch (codigo) {
      case 8: sb.Append(QLatin1StringView("\\b")); break;
      case 9: sb.Append(QLatin1StringView("\\t")); break;
      case 10: sb.Append(QLatin1StringView("\\n")); break;
      case 12: sb.Append(QLatin1StringView("\\f")); break;
      case 13: sb.Append(QLatin1StringView("\\r")); break;
      case 34: sb.Append(QLatin1StringView("\\\"")); break;
      case 39: sb.Append(QChar(u' ')); break;
      case 92: sb.Append(QLatin1StringView("\\\\")); break;
      default: escribirCodigo(sb, codigo); break;  // & { } controls and codes above 127
    }
  }
  if (n > inicio) sb.Append(QStringView(d + inicio, n - inicio));
}

}  // namespace

QString escaparTextoJSON(const QString& texto) {
  cStringBuilder sb;
  escaparEn(sb, texto);
  return sb.toString();
}

QString escaparTextoJSONIntacto(const QString& texto) {
  cStringBuilder sb;
  escaparEn(sb, texto, true);
  return sb.toString();
}

void agregarTextoJSONIntacto(QString& destino, QStringView texto) {
  AnexoTexto a{destino};
  escaparEn(a, texto, true);
}

QString recordsetAJSON(FuenteFilas& rs) {
  if (rs.eof() || rs.bof()) return QStringLiteral("null");
  const int campos = rs.fieldCount();
  QStringList nombres;
  for (int i = 0; i < campos; ++i) nombres.append(rs.fieldName(i));
  cStringBuilder sb;
  sb.Append(QChar(u'['));
  bool primera = true;
  while (!rs.eof()) {
    if (!primera) sb.Append(QLatin1StringView(",\r\n"));
    primera = false;
    sb.Append(QChar(u'{'));
    for (int i = 0; i < campos; ++i) {
      if (i > 0) sb.Append(QChar(u','));
      sb.Append(QChar(u'"'));
      sb.Append(nombres[i]);
      sb.Append(QLatin1StringView("\":\""));
      const Variant v = rs.fieldValue(i);
      if (!v.esNulo()) {
        QString t = vb::CStr(v);
        // Backslashes are dropped from values, not escaped.
        if (t.contains(QLatin1Char('\\'))) t.remove(QLatin1Char('\\'));
        escaparEn(sb, t);
      }
      sb.Append(QChar(u'"'));
    }
    sb.Append(QChar(u'}'));
    rs.moveNext();
  }
  sb.Append(QChar(u']'));
  return sb.toString();
}
