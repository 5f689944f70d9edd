/*
 * Constructs and compares Variant values. Factories set the type tag and one storage slot, dates
 * are relabelled as UTC, decimal texts are normalized on entry, and the text form is delegated to
 * CStr.
 */
#include "core/variant.h"

#include <cmath>

#include "core/conversiones.h"
#include "core/errores.h"

// setTimeSpec relabels the same wall-clock time as UTC without shifting it.
Variant::Variant(const QDateTime& f) : tipo_(TipoVariant::Fecha), f_(f) { f_.setTimeSpec(Qt::UTC); }

Variant::Variant(const QDate& f) : tipo_(TipoVariant::Fecha), f_(f.startOfDay(Qt::UTC)) {}

Variant Variant::nulo() {
  Variant v;
  v.tipo_ = TipoVariant::Nulo;
  return v;
}

Variant Variant::entero(int16_t n) {
  Variant v;
  v.tipo_ = TipoVariant::Entero;
  v.i_ = n;
  return v;
}

Variant Variant::moneda(int64_t diezmilesimas) {
  Variant v;
  v.tipo_ = TipoVariant::Moneda;
  v.i_ = diezmilesimas;
  return v;
}

// Scaled to ten-thousandths with half-to-even rounding: 1.23456 gives 12346. Non-finite values and
// those too large for int64 raise 6 before the cast.
Variant Variant::monedaDesde(double d) {
  const double escalado = std::nearbyint(d * 10000.0);
  if (!std::isfinite(escalado) || std::fabs(escalado) > 9.2e18) errores::lanzar(errores::kDesbordamiento);
  return moneda(static_cast<int64_t>(escalado));
}

Variant Variant::decimal(const QString& texto) {
  Variant v;
  v.tipo_ = TipoVariant::Decimal;
  v.s_ = vb::normalizarDecimal(texto);
  return v;
}

bool Variant::esNumero() const {
  switch (tipo_) {
    case TipoVariant::Entero:
    case TipoVariant::Largo:
    case TipoVariant::Simple:
    case TipoVariant::Doble:
    case TipoVariant::Moneda:
    case TipoVariant::Decimal: return true;
    default: return false;
  }
}

QString Variant::aTexto() const { return vb::CStr(*this); }

// Equality requires the same type, so integer 1 and double 1 differ; decimals compare as
// normalized text, so "1.50" and "1.5" are equal.
bool Variant::operator==(const Variant& o) const {
  if (tipo_ != o.tipo_) return false;
  switch (tipo_) {
    case TipoVariant::Vacio:
    case TipoVariant::Nulo: return true;
    case TipoVariant::Booleano:
    case TipoVariant::Entero:
    case TipoVariant::Largo:
    case TipoVariant::Moneda: return i_ == o.i_;
    case TipoVariant::Simple:
    case TipoVariant::Doble: return d_ == o.d_;
    case TipoVariant::Decimal:
    case TipoVariant::Texto: return s_ == o.s_;
    case TipoVariant::Fecha: return f_ == o.f_;
  }
  return false;
}
