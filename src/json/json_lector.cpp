// The tolerant JSON reader: one pass over the text with a shared position, collecting error
// lines in the module's error text instead of failing. A failure inside a container ends only
// that container; the enclosing reader goes on from where the failure happened.
//
// The values go into one store (json_almacen.h): the items of the containers still open wait
// on a stack and move into the store, side by side, when their container closes; texts
// without escapes and canonical numbers stay places in the text read; keys are kept once
// each and numbered, so that members compare keys by number.
#include <QHash>
#include <QVarLengthArray>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <vector>

#include "core/conversiones.h"
#include "core/errores.h"
#include "json/c_string_builder.h"
#include "json/json.h"
#include "json/json_almacen.h"

namespace {

QString erroresJSON;

// Error lines quote the rest of the text; past this many characters of error text further
// lines are dropped, so a long text full of faults cannot exhaust memory.
constexpr int32_t kTopeErrores = 1 << 20;

constexpr qsizetype kMiembrosSinIndice = 64;

// Places in the store are 32-bit: a longer text (over 8 GB) is refused as memory exhausted.
constexpr quint64 kTopeTexto = std::numeric_limits<uint32_t>::max();

constexpr uint32_t kSinClave = std::numeric_limits<uint32_t>::max();

using Tipo = JsonValor::Tipo;

constexpr char16_t kCR = u'\r';
constexpr char16_t kLF = u'\n';

bool esCaracterNumero(char16_t c) {
  return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.' || c == u'e' || c == u'E';
}

// Characters that end a run of plain key characters.
bool esEspecialClave(char16_t c) {
  return c == u'"' || c == u'\'' || c == u':' || c == kCR || c == kLF || c == u'\t' || c == u' ';
}

// Keys are short: compared here rather than through the library's general comparison.
bool iguales(QStringView a, QStringView b) {
  return a.size() == b.size() &&
         (a.isEmpty() || std::memcmp(a.data(), b.data(), static_cast<size_t>(a.size()) * sizeof(QChar)) == 0);
}

int valorHex(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

class LectorJSON {
 public:
  explicit LectorJSON(const QString& texto) : texto_(texto) {}
  ~LectorJSON() {
    if (alm_) alm_->soltar();
  }
  LectorJSON(const LectorJSON&) = delete;
  LectorJSON& operator=(const LectorJSON&) = delete;

  // The top-level value, holding the store.
  JsonValor leer() {
    alm_ = new AlmacenJson(false);
    alm_->retener();
    alm_->items = AlmacenJson::itemsLibres();
    // The store keeps the text; characters it does not own (static or raw data) are copied.
    alm_->fuente = texto_.isEmpty() || texto_.data_ptr().isMutable()
                       ? texto_
                       : QString(texto_.constData(), texto_.size());
    if (static_cast<quint64>(alm_->fuente.size()) > kTopeTexto) throw std::bad_alloc();
    s_ = alm_->fuente.constData();
    n_ = alm_->fuente.size();
    return AlmacenJson::retenido(leerRaiz());
  }

  QString errores() const { return errores_.toString(); }
  void anotarExcepcion(const QString& descripcion) {
    errores_.Append(QLatin1StringView("Unexpected error: "));
    errores_.AppendNL(descripcion);
  }

 private:
  JsonValor leerRaiz() {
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

  // Blanks, "(" and ")", and comments: "//" to the end of the line, "/*" to "*/".
  void saltarBlancos() {
    bool pendiente = false, enComentario = false, enBloque = false;
    while (p_ < n_) {
      const char16_t c = s_[p_].unicode();
      if (enBloque) {
        // Inside a block comment only "*" directly followed by "/" ends it.
        if (c == u'/' && pendiente)
          pendiente = enComentario = enBloque = false;
        else
          pendiente = c == u'*';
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
  QStringView ultimos20() const { return QStringView(s_, n_).right(20); }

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
    const size_t base = pila_.size();
    // Duplicate keys: records repeat the keys of the object before them in the same order;
    // while an object follows those keys, which were distinct, no key can repeat. Otherwise
    // small objects compare their key numbers; large ones mark the numbers seen, so that an
    // object of many members is not read in quadratic time.
    const QVarLengthArray<uint32_t, kMiembrosSinIndice> previas(clavesPrevias_.begin(), clavesPrevias_.end());
    bool sigueLasPrevias = true;
    std::vector<bool> vistas;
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
      const size_t k = pila_.size() - base;
      const uint32_t previa = k < static_cast<size_t>(previas.size()) ? previas[k] : kSinClave;
      const uint32_t clave = leerNombreMiembro(previa);
      if (clave != previa) sigueLasPrevias = false;
      JsonValor valor;
      QString fallo;
      if (!leerValor(valor, fallo)) {
        anotar({fallo, u": ", alm_->claves.at(clave)});
        break;
      }
      bool repetida = false;
      if (sigueLasPrevias) {
      } else if (pila_.size() - base < kMiembrosSinIndice) {
        for (size_t i = base; i < pila_.size() && !repetida; ++i)
          repetida = AlmacenJson::clave(pila_[i]) == clave;
      } else {
        if (vistas.empty()) {
          vistas.resize(alm_->claves.size());
          for (size_t i = base; i < pila_.size(); ++i) vistas[AlmacenJson::clave(pila_[i])] = true;
        }
        if (clave >= vistas.size()) vistas.resize(alm_->claves.size());
        repetida = vistas[clave];
        vistas[clave] = true;
      }
      if (repetida) {
        anotar({u"Duplicate key", u": ", alm_->claves.at(clave)});
        break;
      }
      AlmacenJson::ponerClave(valor, clave);
      pila_.push_back(std::move(valor));
    }
    if (pila_.size() - base <= kMiembrosSinIndice) {
      clavesPrevias_.clear();
      for (size_t i = base; i < pila_.size(); ++i) clavesPrevias_.push_back(AlmacenJson::clave(pila_[i]));
    }
    return cerrar(Tipo::Objeto, base);
  }

  JsonValor leerArreglo() {
    saltarBlancos();
    if (p_ >= n_ || s_[p_] != u'[') {
      anotar({u"Invalid Array at position ", posicion(), u" : ", siguientes20()});
      return JsonValor::arreglo();
    }
    ++p_;
    const size_t base = pila_.size();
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
      pila_.push_back(std::move(valor));
      // A bad true/false/null leaves the position where it was (its error is already
      // noted); reading on would find it again forever.
      if (p_ == antes && p_ < n_) break;
    }
    return cerrar(Tipo::Arreglo, base);
  }

  // The items stacked from `base` on become the container's, side by side in the store.
  JsonValor cerrar(Tipo tipo, size_t base) {
    const size_t inicio = alm_->items.size();
    const size_t cuantos = pila_.size() - base;
    alm_->items.insert(alm_->items.end(),
                       std::make_move_iterator(pila_.begin() + static_cast<ptrdiff_t>(base)),
                       std::make_move_iterator(pila_.end()));
    pila_.erase(pila_.begin() + static_cast<ptrdiff_t>(base), pila_.end());
    return AlmacenJson::valor(tipo, alm_, static_cast<uint32_t>(inicio), static_cast<uint32_t>(cuantos));
  }

  // False when the value could not be read; `fallo` then describes why.
  bool leerValor(JsonValor& valor, QString& fallo) {
    saltarBlancos();
    const char16_t c = p_ < n_ ? s_[p_].unicode() : 0;
    switch (c) {
      case u'{':
      case u'[':
        if (profundidad_ >= kProfundidadMaximaJSON) {
          anotar({u"Nesting deeper than ", QString::number(kProfundidadMaximaJSON), u" levels at position ",
                  posicion()});
          abortado_ = true;
          p_ = n_;
          return true;
        }
        ++profundidad_;
        valor = c == u'{' ? leerObjeto() : leerArreglo();
        --profundidad_;
        return true;
      case u'"':
      case u'\'':
        valor = leerTexto();
        return true;
      case u't':
      case u'f':
        valor = leerBooleano();
        return true;
      case u'n':
        valor = leerNulo();
        return true;
      default:
        return leerNumero(valor, fallo);
    }
  }

  void vaciar(cStringBuilder& sb) { sb.Remove(0, sb.Length()); }

  // Empty texts need no store.
  static JsonValor textoVacio() { return AlmacenJson::valor(Tipo::Texto, nullptr, 0, 0); }

  // A text or number that differs from what the text read holds: kept in the store's own texts.
  JsonValor propio(Tipo tipo, qsizetype inicio) {
    const qsizetype largo = alm_->propios.size() - inicio;
    if (static_cast<quint64>(alm_->propios.size()) > kTopeTexto) throw std::bad_alloc();
    if (largo == 0) return textoVacio();
    return AlmacenJson::valor(tipo, alm_, static_cast<uint32_t>(inicio), static_cast<uint32_t>(largo), true);
  }

  JsonValor leerTexto() {
    const QChar cierre = s_[p_++];
    // Most texts have no escape: they stay where they are in the text read.
    qsizetype fin = p_;
    while (fin < n_ && s_[fin] != cierre && s_[fin] != u'\\') ++fin;
    if (fin < n_ && s_[fin] == cierre) {
      const qsizetype inicio = p_;
      p_ = fin + 1;
      if (fin == inicio) return textoVacio();
      return AlmacenJson::valor(Tipo::Texto, alm_, static_cast<uint32_t>(inicio),
                                static_cast<uint32_t>(fin - inicio));
    }
    QString& t = alm_->propios;
    const qsizetype inicio = t.size();
    while (p_ < n_) {
      qsizetype i = p_;
      while (i < n_ && s_[i] != cierre && s_[i] != u'\\') ++i;
      if (i > p_) t.append(QStringView(s_ + p_, i - p_));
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
        case u'b':
          t.append(QChar(8));
          break;
        case u'f':
          t.append(QChar(12));
          break;
        case u'n':
          t.append(QChar(kLF));
          break;
        case u'r':
          t.append(QChar(kCR));
          break;
        case u't':
          t.append(QChar(9));
          break;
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
          t.append(codigo >= 0x80 && codigo < 0xA0 ? vb::caracterAnsi(static_cast<unsigned char>(codigo))
                                                   : QChar(static_cast<char16_t>(codigo)));
          p_ = std::min(p_ + 4, n_);
          break;
        }
        default:
          t.append(QChar(e));
          break;  // \" \\ \/ \' and any other: the character itself
      }
    }
    return propio(Tipo::Texto, inicio);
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
    const QStringView leido(s_ + inicio, p_ - inicio);
    const QString numero = leido.toString();
    try {
      const QString canonico = vb::normalizarDecimal(numero);
      if (canonico == leido) {
        valor = AlmacenJson::valor(Tipo::Numero, alm_, static_cast<uint32_t>(inicio),
                                   static_cast<uint32_t>(leido.size()));
      } else {
        const qsizetype enPropios = alm_->propios.size();
        alm_->propios.append(canonico);
        valor = propio(Tipo::Numero, enPropios);
      }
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
  // Returns the key's number; `previa`, the number the key most likely has, is checked first.
  uint32_t leerNombreMiembro(uint32_t previa) {
    saltarBlancos();
    // The usual form, "key" and ":", read in one piece.
    if (p_ < n_ && s_[p_] == u'"') {
      qsizetype fin = p_ + 1;
      while (fin < n_ && !esEspecialClave(s_[fin].unicode())) ++fin;
      if (fin < n_ && s_[fin] == u'"') {
        const QStringView clave(s_ + p_ + 1, fin - p_ - 1);
        const qsizetype antes = p_;
        p_ = fin + 1;
        saltarBlancos();
        if (p_ < n_ && s_[p_] == u':') {
          ++p_;
          return numerar(clave, previa);
        }
        p_ = antes;
      }
    }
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
            return numerar(clave, previa);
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
    return numerar(sb_.vista(), previa);
  }

  // The key's number in the store, which keeps each key once.
  uint32_t numerar(QStringView clave, uint32_t previa) {
    if (previa != kSinClave && iguales(alm_->claves.at(previa), clave)) return previa;
    const auto it = numeroClave_.constFind(clave);
    if (it != numeroClave_.cend()) return *it;
    const auto numero = static_cast<uint32_t>(alm_->claves.size());
    alm_->claves.append(clave.isEmpty() ? QString() : clave.toString());
    // The view looks into the stored key, whose characters stay put while the list grows.
    numeroClave_.insert(QStringView(alm_->claves.constLast()), numero);
    return numero;
  }

  const QString& texto_;
  AlmacenJson* alm_ = nullptr;  // one reference held while reading
  const QChar* s_ = nullptr;
  qsizetype n_ = 0;
  qsizetype p_ = 0;
  int profundidad_ = 0;
  bool abortado_ = false;
  cStringBuilder errores_;
  cStringBuilder sb_;
  std::vector<JsonValor> pila_;  // the items of the containers being read
  QHash<QStringView, uint32_t> numeroClave_;
  // The keys of the last object read of up to kMiembrosSinIndice members, which the next
  // object usually repeats.
  std::vector<uint32_t> clavesPrevias_;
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
