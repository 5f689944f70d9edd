// The tolerant JSON reader: one pass over the text with a shared position, collecting error
// lines in the module's error text instead of failing. A failure inside a container ends only
// that container; the enclosing reader goes on from where the failure happened.
#include <QSet>
#include <algorithm>
#include <array>
#include <QVarLengthArray>
#include <new>

#include "core/conversiones.h"
#include "core/errores.h"
#include "json/c_string_builder.h"
#include "json/json.h"

namespace {

QString erroresJSON;

// Error lines quote the rest of the text; past this many characters of error text further
// lines are dropped, so a long text full of faults cannot exhaust memory.
constexpr int32_t kTopeErrores = 1 << 20;

constexpr qsizetype kMiembrosSinIndice = 64;

constexpr char16_t kCR = u'\r';
constexpr char16_t kLF = u'\n';

bool esCaracterNumero(char16_t c) {
  return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.' || c == u'e' || c == u'E';
}

// Characters that end a run of plain key characters.
bool esEspecialClave(char16_t c) {
  return c == u'"' || c == u'\'' || c == u':' || c == kCR || c == kLF || c == u'\t' || c == u' ';
}

int valorHex(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

class LectorJSON {
 public:
  explicit LectorJSON(const QString& texto) : texto_(texto), s_(texto.constData()), n_(texto.size()) {}

  JsonValor leer() {
    saltarBlancos();
    if (p_ < n_ && s_[p_] == u'{') {
      profundidad_ = 1;
      return leerObjeto();
    }
    if (p_ < n_ && s_[p_] == u'[') {
      profundidad_ = 1;
      return leerArreglo();
    }
    errores_.setTheString(QStringLiteral("Invalid JSON"));
    return JsonValor();
  }

  QString errores() const { return errores_.toString(); }
  void anotarExcepcion(const QString& descripcion) {
    errores_.Append(QLatin1StringView("Unexpected error: "));
    errores_.AppendNL(descripcion);
  }

 private:
  // Blanks, "(" and ")", and comments: "//" to the end of the line, "/*" to "*/".
  void saltarBlancos() {
    bool pendiente = false, enComentario = false, enBloque = false;
    while (p_ < n_) {
      const char16_t c = s_[p_].unicode();
      if (enBloque) {
        // Inside a block comment only "*" directly followed by "/" ends it.
        if (c == u'/' && pendiente) pendiente = enComentario = enBloque = false;
        else pendiente = c == u'*';
        ++p_;
      } else if (enComentario) {
        if (c == kCR || c == kLF) pendiente = enComentario = false;
        ++p_;
      } else if (c == kCR || c == kLF) {
        pendiente = false;
        ++p_;
      } else if (c == u'\t' || c == u' ' || c == u'(' || c == u')') {
        ++p_;
      } else if (c == u'/') {
        if (pendiente) {
          enComentario = true;
          pendiente = false;
        } else {
          pendiente = true;
        }
        ++p_;
      } else if (c == u'*') {
        if (pendiente) {
          enComentario = enBloque = true;
          pendiente = false;
        } else {
          pendiente = true;
        }
        ++p_;
      } else {
        return;
      }
    }
  }

  bool admiteErrores() const { return errores_.Length() < kTopeErrores; }
  QString posicion() const { return QString::number(p_ + 1); }
  QStringView resto() const { return QStringView(s_ + p_, n_ - p_); }
  QStringView siguientes20() const { return resto().left(20); }
  QStringView ultimos20() const { return QStringView(texto_).right(20); }

  void anotar(std::initializer_list<QStringView> partes) {
    if (!admiteErrores()) return;
    for (QStringView p : partes) errores_.Append(p);
    errores_.Append(QLatin1StringView("\r\n"));
  }

  JsonValor leerObjeto() {
    saltarBlancos();
    if (p_ >= n_ || s_[p_] != u'{') {
      anotar({u"Invalid Object at position ", posicion(), u" : ", resto()});
      return JsonValor::objeto();
    }
    ++p_;
    QList<JsonValor::Miembro> miembros;
    miembros.reserve(miembrosUltimoObjeto_);
    // Duplicate keys: small objects compare key hashes first; large ones keep a set, so that an
    // object of many members is not read in quadratic time.
    QVarLengthArray<size_t, kMiembrosSinIndice> hashes;
    QSet<QString> indice;
    while (!abortado_) {
      saltarBlancos();
      if (p_ < n_ && s_[p_] == u'}') {
        ++p_;
        break;
      }
      if (p_ < n_ && s_[p_] == u',') {
        ++p_;
        saltarBlancos();
      } else if (p_ >= n_) {
        anotar({u"Missing '}': ", ultimos20()});
        break;
      }
      QString clave = leerNombreMiembro();
      JsonValor valor;
      QString fallo;
      if (!leerValor(valor, fallo)) {
        anotar({fallo, u": ", clave});
        break;
      }
      bool repetida = false;
      if (miembros.size() < kMiembrosSinIndice) {
        const size_t h = qHash(clave);
        for (qsizetype i = 0; i < hashes.size() && !repetida; ++i)
          repetida = hashes[i] == h && miembros[i].first == clave;
        if (!repetida) hashes.append(h);
      } else {
        if (indice.isEmpty())
          for (const auto& m : miembros) indice.insert(m.first);
        repetida = indice.contains(clave);
        if (!repetida) indice.insert(clave);
      }
      if (repetida) {
        anotar({u"Duplicate key", u": ", clave});
        break;
      }
      miembros.append(JsonValor::Miembro(std::move(clave), std::move(valor)));
    }
    miembrosUltimoObjeto_ = std::min<qsizetype>(miembros.size(), kMiembrosSinIndice);
    return JsonValor::objeto(std::move(miembros));
  }

  JsonValor leerArreglo() {
    saltarBlancos();
    if (p_ >= n_ || s_[p_] != u'[') {
      anotar({u"Invalid Array at position ", posicion(), u" : ", siguientes20()});
      return JsonValor::arreglo();
    }
    ++p_;
    QList<JsonValor> elementos;
    while (!abortado_) {
      saltarBlancos();
      if (p_ < n_ && s_[p_] == u']') {
        ++p_;
        break;
      }
      if (p_ < n_ && s_[p_] == u',') {
        ++p_;
        saltarBlancos();
      } else if (p_ >= n_) {
        anotar({u"Missing ']': ", ultimos20()});
        break;
      }
      const qsizetype antes = p_;
      JsonValor valor;
      QString fallo;
      if (!leerValor(valor, fallo)) {
        anotar({fallo, u": ", siguientes20()});
        break;
      }
      elementos.append(std::move(valor));
      // A bad true/false/null leaves the position where it was (its error is already
      // noted); reading on would find it again forever.
      if (p_ == antes && p_ < n_) break;
    }
    return JsonValor::arreglo(std::move(elementos));
  }

  // False when the value could not be read; `fallo` then describes why.
  bool leerValor(JsonValor& valor, QString& fallo) {
    saltarBlancos();
    const char16_t c = p_ < n_ ? s_[p_].unicode() : 0;
    switch (c) {
      case u'{':
      case u'[':
        if (profundidad_ >= kProfundidadMaximaJSON) {
          anotar({u"Nesting deeper than ", QString::number(kProfundidadMaximaJSON), u" levels at position ", posicion()});
          abortado_ = true;
          p_ = n_;
          return true;
        }
        ++profundidad_;
        valor = c == u'{' ? leerObjeto() : leerArreglo();
        --profundidad_;
        return true;
      case u'"':
      case u'\'': valor = JsonValor::texto(leerTexto()); return true;
      case u't':
      case u'f': valor = leerBooleano(); return true;
      case u'n': valor = leerNulo(); return true;
      default: return leerNumero(valor, fallo);
    }
  }

  void vaciar(cStringBuilder& sb) { sb.Remove(0, sb.Length()); }

  QString leerTexto() {
    const QChar cierre = s_[p_++];
    vaciar(sb_);
    while (p_ < n_) {
      qsizetype i = p_;
      while (i < n_ && s_[i] != cierre && s_[i] != u'\\') ++i;
      if (i > p_) sb_.Append(QStringView(s_ + p_, i - p_));
      p_ = i;
      if (p_ >= n_) break;
      if (s_[p_] == cierre) {
        ++p_;
        break;
      }
      // A backslash: look at what follows it.
      ++p_;
      if (p_ >= n_) break;
      const char16_t e = s_[p_].unicode();
      ++p_;
      switch (e) {
        case u'b': sb_.Append(QChar(8)); break;
        case u'f': sb_.Append(QChar(12)); break;
        case u'n': sb_.Append(QChar(kLF)); break;
        case u'r': sb_.Append(QChar(kCR)); break;
        case u't': sb_.Append(QChar(9)); break;
        case u'u': {
          // Up to four hex digits; the four characters are passed over in any case.
          unsigned codigo = 0;
          for (qsizetype k = 0; k < 4 && p_ + k < n_; ++k) {
            const int v = valorHex(s_[p_ + k].unicode());
            if (v < 0) break;
            codigo = codigo * 16 + static_cast<unsigned>(v);
          }
          // \u0080 to \u009F name the Windows-1252 characters of those codes, as the
          // writer escapes them; they never stand for C1 control characters.
          sb_.Append(codigo >= 0x80 && codigo < 0xA0 ? vb::caracterAnsi(static_cast<unsigned char>(codigo))
                                                     : QChar(static_cast<char16_t>(codigo)));
          p_ = std::min(p_ + 4, n_);
          break;
        }
        default: sb_.Append(QChar(e)); break;  // \" \\ \/ \' and any other: the character itself
      }
    }
    return sb_.toString();
  }

  bool leerNumero(JsonValor& valor, QString& fallo) {
    const qsizetype inicio = p_;
    while (p_ < n_ && esCaracterNumero(s_[p_].unicode())) ++p_;
    if (p_ >= n_) {
      valor = JsonValor();
      return true;
    }
    if (p_ == inicio) {
      fallo = QStringLiteral("Invalid value at position ") + posicion();
      return false;
    }
    const QString numero(s_ + inicio, p_ - inicio);
    try {
      valor = JsonValor::numero(numero);
    } catch (const ErrorVB& e) {
      fallo = (e.numero() == errores::kDesbordamiento ? QStringLiteral("Number out of range ")
                                                      : QStringLiteral("Invalid number ")) +
              numero;
      return false;
    }
    return true;
  }

  bool sigue(QStringView palabra) const { return resto().startsWith(palabra); }

  JsonValor leerBooleano() {
    if (sigue(u"true")) {
      p_ += 4;
      return JsonValor::booleano(true);
    }
    if (sigue(u"false")) {
      p_ += 5;
      return JsonValor::booleano(false);
    }
    anotar({u"Invalid Boolean at position ", posicion(), u" : ", resto()});
    return JsonValor::booleano(false);
  }

  JsonValor leerNulo() {
    if (sigue(u"null")) {
      p_ += 4;
      return JsonValor::nulo();
    }
    anotar({u"Invalid null value at position ", posicion(), u" : ", resto()});
    return JsonValor();
  }

  // Quoted (either quote) or bare; blanks are dropped everywhere, so keys never hold them.
  QString leerNombreMiembro() {
    saltarBlancos();
    vaciar(sb_);
    bool dobles = false, simples = false;
    while (p_ < n_) {
      qsizetype i = p_;
      while (i < n_ && !esEspecialClave(s_[i].unicode())) ++i;
      if (i > p_) {
        sb_.Append(QStringView(s_ + p_, i - p_));
        p_ = i;
        continue;
      }
      const char16_t c = s_[p_].unicode();
      if (c == u'"' || c == u'\'') {
        ++p_;
        bool& bandera = c == u'"' ? dobles : simples;
        bandera = !bandera;
        if (!bandera) {
          saltarBlancos();
          if (p_ >= n_ || s_[p_] != u':') {
            const QString clave = sb_.toString();
            anotar({u"Invalid Key at position ", posicion(), u" : ", clave});
            return clave;
          }
        }
      } else if (c == u':') {
        ++p_;
        if (!dobles && !simples) break;
        sb_.Append(QChar(c));
      } else {
        ++p_;
      }
    }
    return internar(sb_.vista());
  }

  // Records repeat the same keys: a small cache lets them share one text instead of
  // allocating each again.
  QString internar(QStringView clave) {
    QString& guardada = clavesRecientes_[qHash(clave) % clavesRecientes_.size()];
    if (guardada != clave) guardada = clave.toString();
    return guardada;
  }

  const QString& texto_;
  const QChar* s_;
  qsizetype n_;
  qsizetype p_ = 0;
  int profundidad_ = 0;
  bool abortado_ = false;
  cStringBuilder errores_;
  cStringBuilder sb_;
  qsizetype miembrosUltimoObjeto_ = 0;
  std::array<QString, 512> clavesRecientes_;
};

}  // namespace

JsonValor leerJSON(const QString& texto) {
  LectorJSON lector(texto);
  JsonValor resultado;
  try {
    resultado = lector.leer();
  } catch (const ErrorVB& e) {
    lector.anotarExcepcion(e.descripcion());
  } catch (const std::bad_alloc&) {
    lector.anotarExcepcion(QStringLiteral("Out of memory"));
  }
  erroresJSON = lector.errores();
  return resultado;
}

QString getErroresJSON() { return erroresJSON; }
